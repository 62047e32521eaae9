#include "session.hpp"

#include "commands.hpp"
#include "text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <new>

namespace tolqsh {

namespace {

using ovra::Query;
using ovra::Reference;

// Closes a statement or result set when the work with it ends, however it ends.
class CloseOnExit {
public:
    explicit CloseOnExit(const Reference<ovra::XInterface>& object) : closeable_(object, Query) {}
    ~CloseOnExit() {
        try {
            if (closeable_) closeable_->close();
        } catch (...) {
            // Its results have been shown or its failure reported; a failing close adds nothing.
        }
    }
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    Reference<tolq::XCloseable> closeable_;
};

// Binary values are shown as their bytes, as the mariadb client shows them;
// as text they would lose every byte that is not UTF-8.
bool isBinaryType(std::int32_t type) {
    return type == tolq::DataType::BINARY || type == tolq::DataType::VARBINARY ||
           type == tolq::DataType::LONGVARBINARY || type == tolq::DataType::BLOB;
}

bool isNumericType(std::int32_t type) {
    switch (type) {
    case tolq::DataType::TINYINT:
    case tolq::DataType::SMALLINT:
    case tolq::DataType::INTEGER:
    case tolq::DataType::BIGINT:
    case tolq::DataType::DECIMAL:
    case tolq::DataType::NUMERIC:
    case tolq::DataType::FLOAT:
    case tolq::DataType::REAL:
    case tolq::DataType::DOUBLE: return true;
    default: return false;
    }
}

// Skips blanks and comments ("/*!" ones too: their text is not the keyword).
std::size_t skipToFirstWord(std::string_view sql) {
    std::size_t pos = 0;
    while (pos < sql.size()) {
        const char ch = sql[pos];
        if (std::isspace(static_cast<unsigned char>(ch)) || ch == '(') {
            ++pos;
        } else if (ch == '#' || (sql.substr(pos, 2) == "--" && (pos + 2 >= sql.size() ||
                                                                static_cast<unsigned char>(sql[pos + 2]) <= ' '))) {
            const std::size_t end = sql.find('\n', pos);
            pos = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(pos, 2) == "/*") {
            const std::size_t end = sql.find("*/", pos + 2);
            pos = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    return pos;
}

bool isWordByte(char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' || static_cast<unsigned char>(ch) >= 0x80;
}

std::size_t wordEnd(std::string_view sql, std::size_t start) {
    std::size_t end = start;
    while (end < sql.size() && isWordByte(sql[end])) ++end;
    return end;
}

// True when `word` stands in the statement outside literals, quoted names and comments.
bool containsWord(std::string_view sql, std::string_view word) {
    std::size_t pos = 0;
    while (pos < sql.size()) {
        const char ch = sql[pos];
        if (ch == '\'' || ch == '"' || ch == '`') {
            // Only '...' knows backslash escapes (the driver's session quotes names with ").
            for (++pos; pos < sql.size(); ++pos) {
                if (ch == '\'' && sql[pos] == '\\') ++pos;
                else if (sql[pos] == ch && !(pos + 1 < sql.size() && sql[pos + 1] == ch)) break;
                else if (sql[pos] == ch) ++pos;
            }
            ++pos;
        } else if (ch == '#' || (sql.substr(pos, 2) == "--" && (pos + 2 >= sql.size() ||
                                                                static_cast<unsigned char>(sql[pos + 2]) <= ' '))) {
            const std::size_t end = sql.find('\n', pos);
            pos = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(pos, 2) == "/*" && sql.substr(pos, 3) != "/*!") {
            const std::size_t end = sql.find("*/", pos + 2);
            pos = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (isWordByte(ch)) {
            const std::size_t end = wordEnd(sql, pos);
            if (equalsIgnoreCase(sql.substr(pos, end - pos), word)) return true;
            pos = end;
        } else {
            ++pos;
        }
    }
    return false;
}

} // namespace

bool producesRows(std::string_view statement) {
    static constexpr std::array<std::string_view, 15> rowKeywords = {
        "SELECT", "SHOW", "DESCRIBE", "DESC", "EXPLAIN", "WITH", "VALUES", "TABLE",
        "CALL", "HELP", "ANALYZE", "CHECK", "CHECKSUM", "OPTIMIZE", "REPAIR"};
    // Statements that may or may not answer with rows; execute() tells which.
    static constexpr std::array<std::string_view, 3> maybeRowKeywords = {"EXECUTE", "HANDLER", "XA"};
    // Data changes that answer with rows when they end in RETURNING.
    static constexpr std::array<std::string_view, 3> returningKeywords = {"INSERT", "REPLACE", "DELETE"};
    const std::size_t start = skipToFirstWord(statement);
    const std::string_view word = statement.substr(start, wordEnd(statement, start) - start);
    const auto isWord = [&](std::string_view keyword) { return equalsIgnoreCase(word, keyword); };
    if (std::any_of(rowKeywords.begin(), rowKeywords.end(), isWord)) return true;
    if (std::any_of(maybeRowKeywords.begin(), maybeRowKeywords.end(), isWord)) return true;
    return std::any_of(returningKeywords.begin(), returningKeywords.end(), isWord) &&
           containsWord(statement.substr(start), "RETURNING");
}

Failure describeCurrentException() {
    try {
        throw;
    } catch (const tolq::SQLException& error) {
        return {error.ErrorCode, toUtf8(error.SQLState), toUtf8(error.Message)};
    } catch (const ovra::Exception& error) {
        // Host runtime exceptions carry no code; DisposedException not even a message.
        std::string message = toUtf8(error.Message);
        if (message.empty()) message = toUtf8(error.exceptionType().name());
        return {0, std::string(), message};
    } catch (const std::bad_alloc&) {
        return {0, std::string(), "out of memory"};
    } catch (const std::exception& error) {
        return {0, std::string(), error.what()};
    } catch (...) {
        return {0, std::string(), "unknown failure"};
    }
}

Session::Session(Reference<tolq::XConnection> connection, SessionSettings settings, Output& out, Output& errors)
    : connection_(std::move(connection)),
      settings_(settings),
      out_(out),
      errors_(errors),
      writer_(makeResultWriter(settings.format, settings.columnNames, out, errors)) {}

Session::Next Session::run(const Piece& piece) {
    try {
        if (piece.kind == Piece::Kind::Command) {
            if (runCommand(*this, piece.text) == CommandOutcome::Quit) {
                out_.flush();
                return Next::Stop;
            }
        } else {
            runStatement(piece.text);
        }
    } catch (...) {
        report(describeCurrentException(), piece.line);
        return settings_.interactive || settings_.force ? Next::Continue : Next::Stop;
    }
    out_.flush();
    return Next::Continue;
}

void Session::report(const Failure& failure, int line) {
    anyFailed_ = true;
    // What the statements before printed comes first, also on a shared terminal.
    out_.flush();
    errors_.write(formatError(failure, settings_.lineNumbers ? std::optional<int>(line) : std::nullopt));
    errors_.flush();
}

std::optional<double> Session::elapsed(Clock::time_point started) const {
    if (!settings_.timing) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - started).count();
}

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
        writer_->updated(count, elapsed(started));
        return;
    }
    if (!statement->execute(text)) {
        // The driver has no update count for it.
        writer_->updated(std::nullopt, elapsed(started));
        return;
    }
    const Reference<tolq::XMultipleResults> results(statement, Query);
    if (!results) throw CommandError("the driver's statement offers no XMultipleResults");
    printResultSet(results->getResultSet(), started);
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
        writer_->updated(count, elapsed(started));
        return;
    }
    printResultSet(statement->executeQuery(), started);
}

void Session::printResultSet(const Reference<tolq::XResultSet>& resultSet, Clock::time_point started) {
    if (!resultSet) throw CommandError("the driver returned no result set");
    const CloseOnExit closeResultSet(resultSet);
    const Reference<tolq::XResultSetMetaDataSupplier> supplier(resultSet, Query);
    const Reference<tolq::XRow> row(resultSet, Query);
    if (!supplier || !row) throw CommandError("the driver's result set offers no XRow or no metadata");
    const Reference<tolq::XResultSetMetaData> metaData = supplier->getMetaData();
    if (!metaData) throw CommandError("the driver's result set has no metadata");
    const std::int32_t columnCount = metaData->getColumnCount();
    std::vector<Column> columns(static_cast<std::size_t>(std::max(columnCount, 0)));
    std::vector<char> binary(columns.size());
    for (std::int32_t i = 0; i < columnCount; ++i) {
        const std::int32_t type = metaData->getColumnType(i + 1);
        columns[static_cast<std::size_t>(i)] = {toUtf8(metaData->getColumnLabel(i + 1)), isNumericType(type)};
        binary[static_cast<std::size_t>(i)] = isBinaryType(type);
    }
    writer_->begin(std::move(columns));
    Row values;
    values.resize(static_cast<std::size_t>(std::max(columnCount, 0)));
    std::size_t rowCount = 0;
    while (resultSet->next()) {
        for (std::int32_t i = 0; i < columnCount; ++i) {
            const auto column = static_cast<std::size_t>(i);
            values.values[column].clear();
            if (binary[column]) {
                const ovra::Sequence<std::int8_t> bytes = row->getBytes(i + 1);
                values.nulls[column] = row->wasNull();
                if (!values.nulls[column]) {
                    values.values[column].assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                }
                continue;
            }
            const ovra::String value = row->getString(i + 1);
            values.nulls[column] = row->wasNull();
            if (!values.nulls[column]) appendUtf8(values.values[column], value);
        }
        writer_->row(values);
        ++rowCount;
    }
    writer_->end(rowCount, elapsed(started));
}

void Session::printTable(std::vector<Column> columns, const std::vector<Row>& rows, Clock::time_point started,
                         const std::string& title) {
    if (!title.empty() && settings_.format == OutputFormat::Table) out_.write(title + ":\n");
    writer_->begin(std::move(columns));
    for (const Row& row : rows) writer_->row(row);
    writer_->end(rows.size(), elapsed(started));
}

} // namespace tolqsh
