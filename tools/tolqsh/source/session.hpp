#pragma once

// Runs SQL statements on one connection, through plain or prepared
// statements, and prints their results through the console.

#include "arguments.hpp"
#include "console.hpp"

#include <tolq/tolq.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolqsh {

// True when the statement's first word (after comments and opening
// parentheses) is one that answers with rows: SELECT, SHOW, DESCRIBE, DESC,
// EXPLAIN, WITH, VALUES, TABLE, CALL, HELP, ANALYZE, CHECK, CHECKSUM,
// OPTIMIZE, REPAIR; also those that may answer with rows: EXECUTE, HANDLER,
// XA, and INSERT, REPLACE or DELETE with RETURNING. Those run through
// execute(); every other statement through executeUpdate(), whose answer is
// the affected-row count (running a statement with rows that way would
// report it failed after it changed the data).
bool producesRows(std::string_view statement);

class Session {
public:
    using Clock = Console::Clock;

    Session(ovra::Reference<tolq::XConnection> connection, Console& console);

    // Runs one statement; its failure is thrown.
    void runStatement(const std::string& sql);

    tolq::XConnection& connection() { return *connection_; }
    // The next statement runs prepared with these parameters.
    void bindNext(std::vector<BindValue> values) { bindValues_ = std::move(values); }

private:
    void runPlain(const std::string& sql, Clock::time_point started);
    void runPrepared(const std::string& sql, const std::vector<BindValue>& values, Clock::time_point started);

    ovra::Reference<tolq::XConnection> connection_;
    Console& console_;
    std::optional<std::vector<BindValue>> bindValues_;
};

} // namespace tolqsh
