#pragma once

// Runs the pieces of the input on one connection: SQL statements through
// plain or prepared statements, backslash commands through the database
// metadata, and reports each failure as the mariadb client does.

#include "arguments.hpp"
#include "output.hpp"
#include "splitter.hpp"

#include <tolq/tolq.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolqsh {

struct SessionSettings {
    OutputFormat format = OutputFormat::Batch;
    bool columnNames = true;
    bool timing = false;
    bool force = false;       // a script goes on after a failure
    bool lineNumbers = false; // errors name the line of their statement
    bool interactive = false; // failures never end the session
};

// A failure of the shell's own (bad command, missing table, ...).
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the current exception says, whatever its type.
Failure describeCurrentException();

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
    using Clock = std::chrono::steady_clock;
    enum class Next { Continue, Stop };

    Session(ovra::Reference<tolq::XConnection> connection, SessionSettings settings, Output& out, Output& errors);

    // Runs one piece and reports its failure. Stop after \q, and after a
    // failure in a script without --force.
    Next run(const Piece& piece);
    bool anyFailed() const { return anyFailed_; }

    // For the backslash commands.
    tolq::XConnection& connection() { return *connection_; }
    SessionSettings& settings() { return settings_; }
    Output& out() { return out_; }
    void setTiming(bool on) { settings_.timing = on; }
    // The next statement runs prepared with these parameters.
    void bindNext(std::vector<BindValue> values) { bindValues_ = std::move(values); }
    // `title` heads the table on a terminal; the batch and CSV formats leave it out.
    void printTable(std::vector<Column> columns, const std::vector<Row>& rows, Clock::time_point started,
                    const std::string& title = {});
    void printResultSet(const ovra::Reference<tolq::XResultSet>& resultSet, Clock::time_point started);

private:
    void runStatement(const std::string& sql);
    void runPlain(const std::string& sql, Clock::time_point started);
    void runPrepared(const std::string& sql, const std::vector<BindValue>& values, Clock::time_point started);
    std::optional<double> elapsed(Clock::time_point started) const;
    void report(const Failure& failure, int line);

    ovra::Reference<tolq::XConnection> connection_;
    SessionSettings settings_;
    Output& out_;
    Output& errors_;
    std::unique_ptr<ResultWriter> writer_;
    std::optional<std::vector<BindValue>> bindValues_;
    bool anyFailed_ = false;
};

} // namespace tolqsh
