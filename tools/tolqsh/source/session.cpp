#include "session.hpp"

#include "text.hpp"

#include <sqlscan/scanner.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace tolqsh {

using ovra::Query;
using ovra::Reference;

bool producesRows(std::string_view statement) {
    static constexpr std::array<std::string_view, 15> rowKeywords = {
        "SELECT", "SHOW", "DESCRIBE", "DESC", "EXPLAIN", "WITH", "VALUES", "TABLE",
        "CALL", "HELP", "ANALYZE", "CHECK", "CHECKSUM", "OPTIMIZE", "REPAIR"};
    // Statements that may or may not answer with rows; execute() tells which.
    static constexpr std::array<std::string_view, 3> maybeRowKeywords = {"EXECUTE", "HANDLER", "XA"};
    // Data changes that answer with rows when they end in RETURNING.
    static constexpr std::array<std::string_view, 3> returningKeywords = {"INSERT", "REPLACE", "DELETE"};
    // An executable comment's text is not the keyword: "/*!40101 SET ... */" is no SELECT.
    const std::string_view word = sqlscan::firstWord(statement, sqlscan::ExecutableComments::Skip, "(");
    const auto isWord = [&](std::string_view keyword) { return sqlscan::sameKeyword(word, keyword); };
    if (std::any_of(rowKeywords.begin(), rowKeywords.end(), isWord)) return true;
    if (std::any_of(maybeRowKeywords.begin(), maybeRowKeywords.end(), isWord)) return true;
    return std::any_of(returningKeywords.begin(), returningKeywords.end(), isWord) &&
           sqlscan::containsWord(statement, "RETURNING");
}

Session::Session(Reference<tolq::XConnection> connection, Console& console)
    : connection_(std::move(connection)), console_(console) {}

void Session::runStatement(const std::string& sql) {
    // Bound values belong to the next statement only, whether it succeeds or not.
    std::optional<std::vector<BindValue>> values = std::exchange(bindValues_, std::nullopt);
    const Clock::time_point started = Clock::now();
    if (values) runPrepared(sql, *values, started);
    else runPlain(sql, started);
}

void Session::runPlain(const std::string& sql, Clock::time_point started) {
    const Reference<tolq::XStatement> statement = connection_->createStatement();
    if (!statement) throw CommandError("the driver made no statement");
    const CloseOnExit closeStatement(statement);
    const ovra::String text = fromUtf8(sql);
    if (!producesRows(sql)) {
        const std::int32_t count = statement->executeUpdate(text);
        console_.printUpdated(count, started);
        return;
    }
    if (!statement->execute(text)) {
        // The driver has no update count for it.
        console_.printUpdated(std::nullopt, started);
        return;
    }
    const Reference<tolq::XMultipleResults> results(statement, Query);
    if (!results) throw CommandError("the driver's statement offers no XMultipleResults");
    console_.printResultSet(results->getResultSet(), started);
}

void Session::runPrepared(const std::string& sql, const std::vector<BindValue>& values, Clock::time_point started) {
    const Reference<tolq::XPreparedStatement> statement = connection_->prepareStatement(fromUtf8(sql));
    if (!statement) throw CommandError("the driver made no prepared statement");
    const CloseOnExit closeStatement(statement);
    const Reference<tolq::XParameters> parameters(statement, Query);
    if (!parameters && !values.empty()) throw CommandError("the driver's prepared statement offers no XParameters");
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i + 1);
        if (values[i]) parameters->setString(index, fromUtf8(*values[i]));
        else parameters->setNull(index, tolq::DataType::VARCHAR);
    }
    if (!producesRows(sql)) {
        const std::int32_t count = statement->executeUpdate();
        console_.printUpdated(count, started);
        return;
    }
    console_.printResultSet(statement->executeQuery(), started);
}

} // namespace tolqsh
