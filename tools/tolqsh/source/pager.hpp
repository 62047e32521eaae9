#pragma once

// The pager of an interactive session, as the mariadb client runs it: each
// result is written through popen() of the pager command, which is closed
// (and waited for) once the result is written. A pager that cannot start or
// quits early loses the rest of that result, never the shell: SIGPIPE is
// ignored while a pager is open.

#include "output.hpp"

#include <csignal>
#include <cstdio>
#include <string>

namespace tolqsh {

// Forwards to `out`, or to the pager while one is open.
class PagedOutput final : public Output {
public:
    explicit PagedOutput(Output& out) : out_(out) {}
    ~PagedOutput() override { close(); }
    PagedOutput(const PagedOutput&) = delete;
    PagedOutput& operator=(const PagedOutput&) = delete;

    void write(std::string_view text) override;
    void flush() override;
    // As the mariadb client's, the summary line follows the pager on the terminal.
    void summary(std::string_view text) override {
        close();
        out_.write(text);
    }
    // `command` takes the text from now on; it is started at the first text, so
    // that a result without rows ("Empty set") starts no pager, as in the mariadb client.
    void open(const std::string& command) {
        close();
        command_ = command;
    }
    void close();

private:
    // Where popen() fails, the text stays with `out`.
    void start();

    Output& out_;
    std::string command_; // to be started; empty once started or when there is none
    std::FILE* pipe_ = nullptr;
    struct sigaction previousPipeAction_ {};
};

// Opens the pager for one result when `command` names one, closes it however the result ends.
class PagerScope {
public:
    PagerScope(PagedOutput& output, const std::string& command) : output_(output) {
        if (!command.empty()) output_.open(command);
    }
    ~PagerScope() { output_.close(); }
    PagerScope(const PagerScope&) = delete;
    PagerScope& operator=(const PagerScope&) = delete;

private:
    PagedOutput& output_;
};

} // namespace tolqsh
