#pragma once

// Where the shell's input lines come from: a terminal with line editing and
// a history file, or a plain stream (a script).

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolqsh {

class LineSource {
public:
    virtual ~LineSource() = default;
    // The next line with its line end, or std::nullopt at the end of the
    // input. `continuation`: a statement is still open (for the prompt).
    virtual std::optional<std::string> next(bool continuation) = 0;
};

std::unique_ptr<LineSource> makeStreamSource(std::FILE* stream);

// libedit's readline with the history in `historyPath` (none when empty).
// The history file is written with mode 0600 when the source is destroyed.
std::unique_ptr<LineSource> makeTerminalSource(std::string historyPath);

// ~/.tolqsh_history, or empty without a home directory.
std::string defaultHistoryPath();

// Lines that may hold a secret (IDENTIFIED ..., PASSWORD ...) stay out of the history.
bool keepsOutOfHistory(std::string_view line);

} // namespace tolqsh
