#include "console.hpp"

#include "text.hpp"

#include <algorithm>
#include <new>

namespace tolqsh {

namespace {

using ovra::Query;
using ovra::Reference;

// Binary values are shown as their bytes, as the mariadb client shows them;
// as text they would lose every byte that is not UTF-8.
bool isBinaryType(std::int32_t type) {
    return type == tolq::DataType::BINARY || type == tolq::DataType::VARBINARY ||
           type == tolq::DataType::LONGVARBINARY || type == tolq::DataType::BLOB;
}

// The mariadb client prints a BIT value as its bytes, most significant first,
// as many as the column's width needs; the driver gives it as a decimal number.
void appendBitBytes(std::string& target, const ovra::String& decimal, std::int32_t width) {
    std::uint64_t value = 0;
    for (const char16_t unit : decimal.view()) {
        if (unit < u'0' || unit > u'9') break;
        value = value * 10 + static_cast<std::uint64_t>(unit - u'0');
    }
    const int bytes = std::clamp((width + 7) / 8, 1, 8);
    for (int i = bytes - 1; i >= 0; --i) target.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// --binary-as-hex: the bytes of a value become "0x" and upper-case digits.
void replaceByHex(std::string& value) {
    std::string hex = "0x";
    hex.reserve(2 + 2 * value.size());
    appendHexDigits(hex, value);
    value = std::move(hex);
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

} // namespace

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

CloseOnExit::CloseOnExit(const Reference<ovra::XInterface>& object) : closeable_(object, Query) {}

CloseOnExit::~CloseOnExit() {
    try {
        if (closeable_) closeable_->close();
    } catch (...) {
        // Its results have been shown or its failure reported; a failing close adds nothing.
    }
}

Console::Console(ConsoleSettings settings, Output& out, Output& errors)
    : settings_(settings),
      out_(out),
      errors_(errors),
      writer_(makeResultWriter(settings.format, settings.columnNames, out, errors)),
      verticalWriter_(makeVerticalWriter(settings.format, settings.columnNames, out)) {}

std::optional<double> Console::elapsed(Clock::time_point started) const {
    if (!settings_.timing) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - started).count();
}

void Console::report(const Failure& failure, std::optional<int> line, std::string_view file) {
    out_.flush();
    errors_.write(formatError(failure, line, file));
    errors_.flush();
    if (settings_.interactive) {
        out_.write("\a");
        out_.flush();
    }
}

void Console::inform(std::string_view text) {
    if (settings_.interactive) out_.write(text);
}

void Console::printUpdated(std::optional<std::int64_t> count, Clock::time_point started) {
    writer_->updated(count, elapsed(started));
}

void Console::printResultSet(const Reference<tolq::XResultSet>& resultSet, Clock::time_point started,
                             bool vertical) {
    ResultWriter& writer = vertical || settings_.vertical ? *verticalWriter_ : *writer_;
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
    std::vector<std::int32_t> bitWidths(columns.size()); // 0: not a BIT column
    for (std::int32_t i = 0; i < columnCount; ++i) {
        const auto column = static_cast<std::size_t>(i);
        const std::int32_t type = metaData->getColumnType(i + 1);
        columns[column] = {toUtf8(metaData->getColumnLabel(i + 1)), isNumericType(type)};
        binary[column] = isBinaryType(type);
        // The driver reports BIT columns as VARCHAR; their type name tells them
        // apart, their display size is their width.
        if (type == tolq::DataType::BIT || metaData->getColumnTypeName(i + 1) == ovra::String::fromAscii("BIT")) {
            bitWidths[column] = std::max(metaData->getColumnDisplaySize(i + 1), 1);
        }
    }
    writer.begin(std::move(columns));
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
                    if (settings_.binaryAsHex) replaceByHex(values.values[column]);
                }
                continue;
            }
            const ovra::String value = row->getString(i + 1);
            values.nulls[column] = row->wasNull();
            if (values.nulls[column]) continue;
            if (bitWidths[column] == 0) {
                appendUtf8(values.values[column], value);
                continue;
            }
            appendBitBytes(values.values[column], value, bitWidths[column]);
            if (settings_.binaryAsHex) replaceByHex(values.values[column]);
        }
        writer.row(values);
        ++rowCount;
    }
    writer.end(rowCount, elapsed(started));
}

void Console::printTable(std::vector<Column> columns, const std::vector<Row>& rows, Clock::time_point started,
                         const std::string& title) {
    if (!title.empty() && settings_.format == OutputFormat::Table) out_.write(title + ":\n");
    writer_->begin(std::move(columns));
    for (const Row& row : rows) writer_->row(row);
    writer_->end(rows.size(), elapsed(started));
}

} // namespace tolqsh
