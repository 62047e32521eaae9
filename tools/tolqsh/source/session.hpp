#pragma once

// Runs SQL statements on one connection, through plain or prepared
// statements, and prints their results through the console.

#include "arguments.hpp"
#include "console.hpp"
#include "interrupt.hpp"
#include "literals.hpp"

#include <tolq/tolq.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolqsh {

// The client library's codes for a connection that is gone: before the
// statement was sent (2006, CR_SERVER_GONE_ERROR), and while it ran (2013,
// CR_SERVER_LOST).
inline constexpr std::int32_t SERVER_GONE = 2006;
inline constexpr std::int32_t SERVER_LOST = 2013;
bool isConnectionLost(const Failure& failure);

// Opens a new connection in place of the session's: to `host` when given,
// else with the URL and properties the last one was made with.
using Reconnect = std::function<ovra::Reference<tolq::XConnection>(const std::optional<std::string>& host)>;

class Session {
public:
    using Clock = Console::Clock;

    Session(ovra::Reference<tolq::XConnection> connection, Console& console, Reconnect reconnect = {});

    // Runs one statement that begins on input line `line`; its failure is
    // thrown. `vertical`: its rows vertically (\G). The text is taken, and
    // given back once the driver's string of it is made.
    void runStatement(std::string sql, int line, bool vertical = false);

    tolq::XConnection& connection() { return *connection_; }
    // Ctrl-C cancels this session's statements through `canceller` (none: Ctrl-C is not caught).
    void cancelWith(QueryCanceller* canceller) { canceller_ = canceller; }
    // The next statement runs prepared with these parameters.
    void bindNext(std::vector<BindValue> values) { bindValues_ = std::move(values); }
    // A statement that failed on a lost connection keeps its bound values
    // for its retry; without one they are dropped.
    void dropBinding() { bindValues_.reset(); }

    // The schema in use, remembered for a new connection: a lost one cannot
    // be asked which it had.
    std::string currentSchema();
    // "10.11.19-MariaDB-0+deb12u1"; "krelo@localhost", as USER() says.
    std::string serverVersion();
    std::string serverUser();
    // The session's TLS cipher as the server reports it; empty when unencrypted.
    std::string sslCipher();
    // A new connection, with the schema in use selected again (`schema`
    // instead when given), reported as the mariadb client reports it.
    void reconnect(const std::optional<std::string>& schema, const std::optional<std::string>& host);

private:
    // Makes the statement UTF-8 that keeps every byte of its literals; CommandError when it cannot be.
    void makeSendable(std::string& sql, int line);
    LiteralRules literalRules();
    // The summary of a statement without rows: affected rows and warnings where they are shown.
    void printUpdated(Clock::time_point started);
    void printRows(const ovra::Reference<tolq::XResultSet>& resultSet, Clock::time_point started, bool vertical);
    std::int64_t warningCount();
    void runPlain(const ovra::String& sql, Clock::time_point started, bool vertical);
    void runPrepared(const std::string& sql, const std::vector<BindValue>& values, Clock::time_point started,
                     bool vertical);
    // The statement's warnings listed (\W) and cleared, once counted.
    void afterStatement();
    // The statement's warnings, as the mariadb client lists them.
    void printWarnings();

    // Runs a query of the shell's own on the session's connection; `take` sees each row. Returns the row count.
    std::size_t eachRow(const char* sql, const std::function<void(tolq::XRow&)>& take);
    // The server's id of the connection, read once per connection.
    std::int64_t connectionId();

    ovra::Reference<tolq::XConnection> connection_;
    Console& console_;
    Reconnect reconnect_;
    std::optional<std::string> schema_; // as last asked: the schema to select again on a new connection
    QueryCanceller* canceller_ = nullptr;
    std::optional<std::int64_t> counted_; // the last statement's warnings, when they were counted
    ovra::Reference<tolq::XConnection> identified_; // the connection connectionId_ belongs to
    std::int64_t connectionId_ = 0;
    std::optional<std::vector<BindValue>> bindValues_;
};

} // namespace tolqsh
