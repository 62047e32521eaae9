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
      paged_(out),
      writer_(settings.autoVerticalWidth > 0 && settings.format == OutputFormat::Table
                  ? makeAutoVerticalWriter(settings.columnNames, settings.autoVerticalWidth, paged_)
                  : makeResultWriter(settings.format, settings.columnNames, paged_, errors)),
      verticalWriter_(makeVerticalWriter(settings.format, settings.columnNames, paged_)) {}

const std::string& Console::pagerCommand() const {
    static const std::string none;
    return settings_.interactive ? settings_.pager : none;
}

void Console::setPager(const std::string& command) {
    if (!settings_.interactive) return;
    if (!command.empty()) {
        settings_.defaultPager = command;
    } else if (!settings_.defaultPagerSet) {
        settings_.pager.clear();
        out_.write("Default pager wasn't set, using stdout.\n");
        return;
    }
    settings_.pager = settings_.defaultPager;
    out_.write("PAGER set to '" + settings_.pager + "'\n");
}

// The mariadb client confirms \n in a script too.
void Console::stopPager() {
    settings_.pager.clear();
    out_.write("PAGER set to stdout\n");
}

std::optional<double> Console::elapsed(Clock::time_point started) const {
    if (!settings_.timing) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - started).count();
}

void Console::report(const Failure& failure, std::optional<int> line, std::string_view file) {
    paged_.flush();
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

void Console::printUpdated(std::optional<std::int64_t> count, std::int64_t warnings, Clock::time_point started) {
    writer_->updated(count, elapsed(started), warnings);
}

namespace {

// Reads the current row of a result set as the shell prints it: binary
// values as their bytes, BIT values as the mariadb client shows them.
class RowReader {
public:
    RowReader(const Reference<tolq::XResultSet>& resultSet, bool binaryAsHex) : binaryAsHex_(binaryAsHex) {
        const Reference<tolq::XResultSetMetaDataSupplier> supplier(resultSet, Query);
        row_ = Reference<tolq::XRow>(resultSet, Query);
        if (!supplier || !row_) throw CommandError("the driver's result set offers no XRow or no metadata");
        const Reference<tolq::XResultSetMetaData> metaData = supplier->getMetaData();
        if (!metaData) throw CommandError("the driver's result set has no metadata");
        const auto count = static_cast<std::size_t>(std::max(metaData->getColumnCount(), 0));
        columns_.resize(count);
        binary_.resize(count);
        bitWidths_.resize(count);
        for (std::size_t column = 0; column < count; ++column) {
            const auto index = static_cast<std::int32_t>(column + 1);
            const std::int32_t type = metaData->getColumnType(index);
            columns_[column] = {toUtf8(metaData->getColumnLabel(index)), isNumericType(type)};
            binary_[column] = isBinaryType(type);
            // The driver reports BIT columns as VARCHAR; their type name tells them
            // apart, their display size is their width.
            if (type == tolq::DataType::BIT || metaData->getColumnTypeName(index) == ovra::String::fromAscii("BIT")) {
                bitWidths_[column] = std::max(metaData->getColumnDisplaySize(index), 1);
            }
        }
    }

    std::vector<Column> takeColumns() { return std::move(columns_); }
    std::size_t columnCount() const { return binary_.size(); }

    void read(Row& values) {
        for (std::size_t column = 0; column < binary_.size(); ++column) {
            const auto index = static_cast<std::int32_t>(column + 1);
            std::string& text = values.values[column];
            text.clear();
            if (binary_[column]) {
                const ovra::Sequence<std::int8_t> bytes = row_->getBytes(index);
                values.nulls[column] = row_->wasNull();
                if (values.nulls[column]) continue;
                text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            } else {
                const ovra::String value = row_->getString(index);
                values.nulls[column] = row_->wasNull();
                if (values.nulls[column]) continue;
                if (bitWidths_[column] == 0) {
                    appendUtf8(text, value);
                    continue;
                }
                appendBitBytes(text, value, bitWidths_[column]);
            }
            if (binaryAsHex_) replaceByHex(text);
        }
    }

private:
    bool binaryAsHex_;
    Reference<tolq::XRow> row_;
    std::vector<Column> columns_;
    std::vector<char> binary_;
    std::vector<std::int32_t> bitWidths_; // 0: not a BIT column
};

// Writes every row; returns how many. A writer that measures first gets a
// first pass (rewound after it when the result set can be), else a copy.
std::size_t writeRows(tolq::XResultSet& resultSet, RowReader& reader, ResultWriter& writer, bool rewindable) {
    Row values;
    values.resize(reader.columnCount());
    std::size_t rowCount = 0;
    if (!writer.measuresFirst()) {
        for (; resultSet.next(); ++rowCount) {
            reader.read(values);
            writer.row(values);
        }
        return rowCount;
    }
    if (rewindable) {
        // No copy of the result beside the driver's own.
        for (; resultSet.next(); ++rowCount) {
            reader.read(values);
            writer.measure(values);
        }
        resultSet.beforeFirst();
        while (resultSet.next()) {
            reader.read(values);
            writer.row(values);
        }
        return rowCount;
    }
    std::vector<Row> kept;
    for (; resultSet.next(); ++rowCount) {
        reader.read(values);
        writer.measure(values);
        kept.push_back(values);
    }
    for (const Row& row : kept) writer.row(row);
    return rowCount;
}

} // namespace

void Console::printResultSet(const Reference<tolq::XResultSet>& resultSet, Clock::time_point started,
                             const ResultOptions& options) {
    ResultWriter& writer = options.vertical || settings_.vertical ? *verticalWriter_ : *writer_;
    if (!resultSet) throw CommandError("the driver returned no result set");
    std::size_t rowCount = 0;
    const PagerScope pager(paged_, pagerCommand());
    {
        const CloseOnExit closeResultSet(resultSet);
        RowReader reader(resultSet, settings_.binaryAsHex);
        writer.begin(reader.takeColumns());
        rowCount = writeRows(*resultSet, reader, writer, options.rewindable);
    }
    // Asked once the result set is closed: the connection is free for it then.
    const std::int64_t warnings = options.countWarnings ? options.countWarnings() : 0;
    writer.end(rowCount, elapsed(started), warnings);
}

void Console::printTable(std::vector<Column> columns, const std::vector<Row>& rows, Clock::time_point started,
                         const std::string& title) {
    const PagerScope pager(paged_, pagerCommand());
    if (!title.empty() && settings_.format == OutputFormat::Table) paged_.write(title + ":\n");
    writer_->begin(std::move(columns));
    if (writer_->measuresFirst()) {
        for (const Row& row : rows) writer_->measure(row);
    }
    for (const Row& row : rows) writer_->row(row);
    writer_->end(rows.size(), elapsed(started), 0);
}

} // namespace tolqsh
