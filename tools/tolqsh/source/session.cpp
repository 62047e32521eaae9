#include "session.hpp"

#include "text.hpp"

#include <algorithm>
#include <functional>
#include <utility>

namespace tolqsh {

using ovra::Query;
using ovra::Reference;

bool isConnectionLost(const Failure& failure) {
    return failure.code == SERVER_GONE || failure.code == SERVER_LOST;
}

Session::Session(Reference<tolq::XConnection> connection, Console& console, Reconnect reconnect)
    : connection_(std::move(connection)), console_(console), reconnect_(std::move(reconnect)) {}

void Session::reconnect(const std::optional<std::string>& schema, const std::optional<std::string>& host) {
    if (!reconnect_) throw CommandError("this session cannot reconnect");
    if (schema) schema_ = schema;
    connection_ = reconnect_(host);
    if (!connection_) throw CommandError("the driver made no connection");
    std::string note;
    if (schema_ && !schema_->empty()) {
        try {
            connection_->setCatalog(fromUtf8(*schema_));
        } catch (...) {
            note = "The database " + *schema_ + " could not be selected again: " + describeCurrentException().message + "\n";
            schema_.reset();
        }
    }
    const std::string id = std::to_string(connectionId());
    const std::string current = toUtf8(connection_->getCatalog());
    console_.out().write(note + "Connection id:    " + id + "\nCurrent database: " +
                         (current.empty() ? std::string("*** NONE ***") : current) + "\n\n");
    console_.flush();
}

std::string Session::serverVersion() { return toUtf8(connection_->getMetaData()->getDatabaseProductVersion()); }

std::string Session::serverUser() {
    std::string user;
    eachRow("SELECT USER()", [&](tolq::XRow& row) { user = toUtf8(row.getString(1)); });
    return user;
}

std::string Session::sslCipher() {
    std::string cipher;
    eachRow("SHOW STATUS LIKE 'Ssl_cipher'", [&](tolq::XRow& row) { cipher = toUtf8(row.getString(2)); });
    return cipher;
}

std::string Session::currentSchema() {
    std::string schema = toUtf8(connection_->getCatalog());
    schema_ = schema;
    return schema;
}

void Session::runStatement(std::string sql, int line, bool vertical) {
    // Bound values belong to the next statement only, whether it succeeds or not.
    std::optional<std::vector<BindValue>> values = std::exchange(bindValues_, std::nullopt);
    const Clock::time_point started = Clock::now();
    makeSendable(sql, line);
    try {
        std::optional<QueryCanceller::Running> running;
        if (canceller_) running.emplace(*canceller_, connectionId());
        if (values) {
            runPrepared(sql, *values, started, vertical);
        } else {
            const ovra::String text = fromUtf8(sql);
            // Not kept beside the driver's string while the statement runs.
            release(sql);
            runPlain(text, started, vertical);
        }
    } catch (const tolq::SQLException& error) {
        // Not sent at all: the statement may run again, with its values, on a new connection.
        if (error.ErrorCode == SERVER_GONE) bindValues_ = std::move(values);
        throw;
    }
    afterStatement();
}

std::size_t Session::eachRow(const char* sql, const std::function<void(tolq::XRow&)>& take) {
    const Reference<tolq::XStatement> statement = connection_->createStatement();
    if (!statement) throw CommandError("the driver made no statement");
    const CloseOnExit closeStatement(statement);
    const Reference<tolq::XResultSet> resultSet = statement->executeQuery(ovra::String::fromAscii(sql));
    const CloseOnExit closeResultSet(resultSet);
    const Reference<tolq::XRow> row(resultSet, Query);
    if (!row) throw CommandError("the driver's result set offers no XRow");
    std::size_t rows = 0;
    for (; resultSet->next(); ++rows) take(*row);
    return rows;
}

std::int64_t Session::connectionId() {
    if (identified_.get() == connection_.get()) return connectionId_;
    const std::size_t rows = eachRow("SELECT CONNECTION_ID()", [&](tolq::XRow& row) { connectionId_ = row.getLong(1); });
    if (rows != 1) throw CommandError("the session's connection id could not be read");
    identified_ = connection_;
    return connectionId_;
}

// The server keeps a statement's warnings until a statement that uses a
// table or makes warnings of its own: "DO 1" after "DO CAST('x' AS INT)"
// still reports the 'x'. The driver has no warning count of a statement's
// own, so once warnings have been counted (and listed), the list is
// cleared, and the next statement's count is its own.
void Session::afterStatement() {
    const std::optional<std::int64_t> counted = std::exchange(counted_, std::nullopt);
    if (!counted && !console_.settings().showWarnings) return;
    const std::int64_t warnings = counted ? *counted : warningCount();
    if (warnings <= 0) return;
    if (console_.settings().showWarnings) printWarnings();
    eachRow("SELECT 1 FROM information_schema.COLLATIONS LIMIT 0", [](tolq::XRow&) {});
}

void Session::printWarnings() {
    std::string text;
    eachRow("SHOW WARNINGS", [&](tolq::XRow& row) {
        text += toUtf8(row.getString(1)) + " (Code " + toUtf8(row.getString(2)) + "): " + toUtf8(row.getString(3)) + "\n";
    });
    console_.out().write(text);
}

void Session::makeSendable(std::string& sql, int line) {
    if (isValidUtf8(sql)) return;
    try {
        sql = withHexLiterals(sql, literalRules());
    } catch (const UnsendableBytes& error) {
        const auto before = std::string_view(sql).substr(0, error.offset());
        const int at = line + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
        throw CommandError("the statement was not sent: input line " + std::to_string(at) + " holds " + error.what());
    }
}

// Asked when a statement needs it: the script may have changed either since the last one.
LiteralRules Session::literalRules() {
    std::optional<LiteralRules> rules;
    eachRow("SELECT @@SESSION.sql_mode, @@SESSION.character_set_connection", [&](tolq::XRow& row) {
        rules = LiteralRules::fromSession(toUtf8(row.getString(1)), toUtf8(row.getString(2)));
    });
    if (!rules) throw CommandError("the session's SQL mode could not be read");
    return *rules;
}

// The driver has no update count of its own; the server's ROW_COUNT() and
// warning count are asked only where they are shown (a SELECT without
// tables keeps the warnings, for \W after it).
void Session::printUpdated(Clock::time_point started) {
    std::optional<std::int64_t> count;
    std::int64_t warnings = 0;
    if (console_.showsSummaries()) {
        eachRow("SELECT ROW_COUNT(), @@warning_count", [&](tolq::XRow& row) {
            count = std::max<std::int64_t>(row.getLong(1), 0);
            warnings = row.getLong(2);
        });
        counted_ = warnings;
    }
    console_.printUpdated(count, warnings, started);
}

void Session::printRows(const Reference<tolq::XResultSet>& resultSet, Clock::time_point started, bool vertical) {
    Console::ResultOptions options;
    options.vertical = vertical;
    options.rewindable = true; // the driver's result sets are the client's stored results
    if (console_.showsSummaries()) options.countWarnings = [this] { return *(counted_ = warningCount()); };
    console_.printResultSet(resultSet, started, options);
}

std::int64_t Session::warningCount() {
    std::int64_t warnings = 0;
    eachRow("SELECT @@warning_count", [&](tolq::XRow& row) { warnings = row.getLong(1); });
    return warnings;
}

// Whether a statement answers with rows is what execute() says, whatever its
// first word.
void Session::runPlain(const ovra::String& sql, Clock::time_point started, bool vertical) {
    const Reference<tolq::XStatement> statement = connection_->createStatement();
    if (!statement) throw CommandError("the driver made no statement");
    const CloseOnExit closeStatement(statement);
    if (!statement->execute(sql)) {
        printUpdated(started);
        return;
    }
    const Reference<tolq::XMultipleResults> results(statement, Query);
    if (!results) throw CommandError("the driver's statement offers no XMultipleResults");
    printRows(results->getResultSet(), started, vertical);
}

void Session::runPrepared(const std::string& sql, const std::vector<BindValue>& values, Clock::time_point started,
                          bool vertical) {
    // Counted here: the driver would say only that an index is out of range.
    const std::size_t markers = countParameterMarkers(sql, literalRules());
    if (markers != values.size()) {
        throw CommandError("\\bind gave " + std::to_string(values.size()) +
                           (values.size() == 1 ? " value" : " values") + " for a statement with " +
                           std::to_string(markers) + (markers == 1 ? " parameter marker" : " parameter markers"));
    }
    const Reference<tolq::XPreparedStatement> statement = connection_->prepareStatement(fromUtf8(sql));
    if (!statement) throw CommandError("the driver made no prepared statement");
    const CloseOnExit closeStatement(statement);
    const Reference<tolq::XParameters> parameters(statement, Query);
    if (!parameters && !values.empty()) throw CommandError("the driver's prepared statement offers no XParameters");
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i + 1);
        if (!values[i]) {
            parameters->setNull(index, tolq::DataType::VARCHAR);
        } else if (isValidUtf8(*values[i])) {
            parameters->setString(index, fromUtf8(*values[i]));
        } else {
            // As text, every byte that is not UTF-8 would arrive as U+FFFD.
            const auto* bytes = reinterpret_cast<const std::int8_t*>(values[i]->data());
            parameters->setBytes(index, ovra::Sequence<std::int8_t>(bytes, values[i]->size()));
        }
    }
    if (!statement->execute()) {
        printUpdated(started);
        return;
    }
    const Reference<tolq::XMultipleResults> results(statement, Query);
    if (!results) throw CommandError("the driver's prepared statement offers no XMultipleResults");
    printRows(results->getResultSet(), started, vertical);
}

} // namespace tolqsh
