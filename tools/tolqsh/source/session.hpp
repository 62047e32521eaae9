#pragma once

// Runs SQL statements on one connection, through plain or prepared
// statements, and prints their results through the console.

#include "arguments.hpp"
#include "console.hpp"
#include "literals.hpp"

#include <tolq/tolq.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tolqsh {

class Session {
public:
    using Clock = Console::Clock;

    Session(ovra::Reference<tolq::XConnection> connection, Console& console);

    // Runs one statement that begins on input line `line`; its failure is
    // thrown. `vertical`: its rows vertically (\G).
    void runStatement(const std::string& sql, int line, bool vertical = false);

    tolq::XConnection& connection() { return *connection_; }
    // The next statement runs prepared with these parameters.
    void bindNext(std::vector<BindValue> values) { bindValues_ = std::move(values); }

private:
    // The statement as UTF-8 that keeps every byte of its literals; CommandError when it cannot be.
    std::string sendableText(const std::string& sql, int line);
    LiteralRules literalRules();
    std::optional<std::int64_t> affectedRows();
    void runPlain(const ovra::String& sql, Clock::time_point started, bool vertical);
    void runPrepared(const std::string& sql, const std::vector<BindValue>& values, Clock::time_point started,
                     bool vertical);
    // With \W: the statement's warnings, as the mariadb client lists them.
    void printWarnings();

    ovra::Reference<tolq::XConnection> connection_;
    Console& console_;
    std::optional<std::vector<BindValue>> bindValues_;
};

} // namespace tolqsh
