#pragma once

// Where the shell's input lines come from: a terminal with line editing and
// a history file, or a plain stream (a script).

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolqsh {

class LineSource {
public:
    virtual ~LineSource() = default;
    // The next line with its line end, or std::nullopt at the end of the
    // input or after Ctrl-C (interrupted() tells which). `prompt` is shown
    // on a terminal.
    virtual std::optional<std::string> next(const std::string& prompt) = 0;
    // True when the last next() was cut short by Ctrl-C.
    bool interrupted() const { return interrupted_; }
    // The lines since the last call make a statement (or were abandoned):
    // a terminal's history takes them now, so that no way of ending loses them.
    virtual void endOfStatement() {}
    // Tab completion at a terminal: the names that begin with a prefix.
    using Completion = std::function<std::vector<std::string>(std::string_view prefix)>;
    virtual void completeWith(Completion) {}

protected:
    bool interrupted_ = false;
};

std::unique_ptr<LineSource> makeStreamSource(std::FILE* stream);

// libedit's readline with the history in `historyPath` (none when empty).
// The history file is written with mode 0600 after each statement.
std::unique_ptr<LineSource> makeTerminalSource(std::string historyPath);

// ~/.tolqsh_history, or empty without a home directory.
std::string defaultHistoryPath();

// Lines that may hold a secret (IDENTIFIED ..., PASSWORD ...) stay out of the history.
bool keepsOutOfHistory(std::string_view line);

} // namespace tolqsh
