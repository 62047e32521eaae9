/*
 * Serves an in-memory table of values as a scrollable, read-only result set. initialize checks the
 * kind and the rows, copies the values and fixes the column descriptions; until then, cursor and
 * data calls fail. Cursor calls move one integer position, and the typed getters go through read
 * and value, which check state, position and column before converting. One mutex guards rows,
 * position, NULL flag and cached metadata. Closing disposes the component and frees the rows,
 * while a MetaData object already handed out keeps its own copy of the descriptions.
 */
#include <services/metadataresultset.hpp>

#include "metadatacolumns.hpp"
#include "valueconversion.hpp"

#include <ovra/implbase.hpp>

#include <limits>
#include <string>
#include <vector>

namespace hostservices {

using ovra::Any;
using ovra::Reference;
using ovra::Sequence;
using ovra::String;
using ovra::XInterface;
using tolq::SQLException;

namespace {

// SQLSTATEs of the errors raised here.
constexpr const char* STATE_FEATURE_NOT_IMPLEMENTED = "HYC00";
// For what initialize refuses: argument count, kind, rows and size limits.
constexpr const char* STATE_INVALID_ARGUMENT = "HY009";
constexpr const char* STATE_SEQUENCE_ERROR = "HY010"; // not initialised, or twice
constexpr const char* STATE_INVALID_INDEX = "07009";  // column index out of range
constexpr const char* STATE_INVALID_CURSOR = "24000"; // no current row
constexpr const char* STATE_CONVERSION = "22018";     // value does not convert
// Raised by findColumn when no column has the name.
constexpr const char* STATE_COLUMN_NOT_FOUND = "42S22";

// Describes a value for an error message. Text of 45 characters is cut to its first 40 plus "...",
// while exactly 40 stay whole; a value that is not text is named by its type alone, so nothing has
// to be converted.
std::string describeValue(const Any& value) {
    if (value.getValueType().typeClass() == ovra::TypeClass::String) {
        std::string text = value.get<String>().toAsciiLossy();
        if (text.size() > 40) text = text.substr(0, 40) + "...";
        return "the text '" + text + "'";
    }
    return "a value of type " + value.getValueType().name().toAsciiLossy();
}

// Column descriptions of an initialised result set; they never change, so the
// object needs no lock and stays usable after the result set is closed.
class MetaData : public ovra::WeakImplHelper<tolq::XResultSetMetaData> {
public:
    // Takes the descriptions by value and holds no reference to the result set, so neither keeps
    // the other's data alive.
    explicit MetaData(std::vector<detail::ColumnDescription> columns) : columns_(std::move(columns)) {}

    std::int32_t getColumnCount() override { return static_cast<std::int32_t>(columns_.size()); }
    bool isAutoIncrement(std::int32_t column) override {
        // The column is checked although the answer is constant, so an index out of range raises
        // the same SQLException here as in the calls that need the description.
        check(column, "isAutoIncrement");
        return false;
    }
    // Names compare exactly; numbers have no case.
    bool isCaseSensitive(std::int32_t column) override {
        return describe(column, "isCaseSensitive").type == tolq::DataType::VARCHAR;
    }
    // Rows in memory are no table to search with a WHERE clause.
    bool isSearchable(std::int32_t column) override {
        check(column, "isSearchable");
        return false;
    }
    bool isCurrency(std::int32_t column) override {
        check(column, "isCurrency");
        return false;
    }
    // Every value handed over may be void.
    std::int32_t isNullable(std::int32_t column) override {
        check(column, "isNullable");
        return tolq::ColumnValue::NULLABLE;
    }
    bool isSigned(std::int32_t column) override {
        const std::int32_t type = describe(column, "isSigned").type;
        return type == tolq::DataType::INTEGER || type == tolq::DataType::SMALLINT;
    }
    std::int32_t getColumnDisplaySize(std::int32_t column) override {
        // Sizes cover the longest value with its sign: -2147483648 has 11 characters, -32768 has
        // 6. getPrecision counts digits alone and so answers 10 and 5 for the same types. The 255
        // for text is a fixed answer, not a limit, since initialize does not check text lengths.
        switch (describe(column, "getColumnDisplaySize").type) {
        case tolq::DataType::INTEGER: return 11;
        case tolq::DataType::SMALLINT: return 6;
        case tolq::DataType::BOOLEAN: return 1;
        default: return 255;
        }
    }
    String getColumnLabel(std::int32_t column) override { return describe(column, "getColumnLabel").name; }
    String getColumnName(std::int32_t column) override { return describe(column, "getColumnName").name; }
    String getSchemaName(std::int32_t column) override {
        check(column, "getSchemaName");
        // Empty because a description holds just a name and a type, not where the column came
        // from. The table, catalog and service names are empty in the same way.
        return String();
    }
    std::int32_t getPrecision(std::int32_t column) override {
        switch (describe(column, "getPrecision").type) {
        case tolq::DataType::INTEGER: return 10;
        case tolq::DataType::SMALLINT: return 5;
        case tolq::DataType::BOOLEAN: return 1;
        default: return 255;
        }
    }
    std::int32_t getScale(std::int32_t column) override {
        check(column, "getScale");
        return 0;
    }
    String getTableName(std::int32_t column) override {
        check(column, "getTableName");
        return String();
    }
    String getCatalogName(std::int32_t column) override {
        check(column, "getCatalogName");
        return String();
    }
    std::int32_t getColumnType(std::int32_t column) override { return describe(column, "getColumnType").type; }
    String getColumnTypeName(std::int32_t column) override {
        return detail::dataTypeName(describe(column, "getColumnTypeName").type);
    }
    bool isReadOnly(std::int32_t column) override {
        check(column, "isReadOnly");
        return true;
    }
    bool isWritable(std::int32_t column) override {
        check(column, "isWritable");
        return false;
    }
    bool isDefinitelyWritable(std::int32_t column) override {
        check(column, "isDefinitelyWritable");
        return false;
    }
    String getColumnServiceName(std::int32_t column) override {
        check(column, "getColumnServiceName");
        return String();
    }

private:
    const detail::ColumnDescription& describe(std::int32_t column, const char* operation) {
        // Columns count from 1. Without the lower bound, column 0 would become index 0 - 1, which
        // wraps around to a huge unsigned number.
        if (column < 1 || static_cast<std::size_t>(column) > columns_.size())
            throw SQLException(String::fromAscii(std::string("DatabaseMetaDataResultSet::") + operation + ": column " +
                                                 std::to_string(column) + " is out of range 1.." +
                                                 std::to_string(columns_.size())),
                               Reference<XInterface>(static_cast<tolq::XResultSetMetaData*>(this)),
                               String::fromAscii(STATE_INVALID_INDEX), 0, Any());
        return columns_[static_cast<std::size_t>(column) - 1];
    }
    // Calls describe for its exception and drops the result.
    void check(std::int32_t column, const char* operation) { describe(column, operation); }

    std::vector<detail::ColumnDescription> columns_;
};

// Holds the mutex ahead of the component base, which keeps a reference to it.
struct MutexMember {
    ovra::Mutex mutex;
};

// Bases are constructed in the order listed, so moving MutexMember behind the helper would hand
// the helper a mutex that is not yet constructed. It is also destroyed last.
class MetaDataResultSet final : private MutexMember,
                                public ovra::WeakComponentImplHelper<tolq::XResultSet, tolq::XRow, tolq::XColumnLocate,
                                                                     tolq::XCloseable, tolq::XResultSetMetaDataSupplier,
                                                                     ovra::XInitialization, ovra::XServiceInfo> {
public:
    MetaDataResultSet() : WeakComponentImplHelper(mutex) {}

    // XInitialization
    void initialize(const Sequence<Any>& arguments) override {
        // The argument checks run under the lock and before any member changes, so a refused call
        // leaves the object uninitialised and a later call with good arguments can still succeed.
        ovra::MutexGuard guard(mutex);
        ensureNotDisposed("initialize");
        if (initialized_) fail("initialize", "the result set is already initialised", STATE_SEQUENCE_ERROR);
        if (arguments.size() != 2)
            fail("initialize", "expected 2 arguments (kind, rows), got " + std::to_string(arguments.size()),
                 STATE_INVALID_ARGUMENT);
        std::int32_t kind = 0;
        // The type is tested ahead of the extraction, so an UnsignedLong is refused whatever its
        // value.
        if (arguments[0].getValueType().typeClass() == ovra::TypeClass::UnsignedLong || !(arguments[0] >>= kind))
            fail("initialize", "argument 1 (the kind) is not a 32-bit integer but " + describeValue(arguments[0]),
                 STATE_INVALID_ARGUMENT);
        if (!detail::isMetaDataKind(kind))
            fail("initialize", std::to_string(kind) + " is no metadata kind (0-5, 7-16)", STATE_INVALID_ARGUMENT);
        Sequence<Sequence<Any>> rows;
        if (!(arguments[1] >>= rows))
            fail("initialize",
                 "argument 2 (the rows) is not a sequence of sequences of values but " + describeValue(arguments[1]),
                 STATE_INVALID_ARGUMENT);
        // The position after the last row is the row count plus one and must fit the 32-bit
        // cursor, so at most 2147483646 rows are accepted.
        if (rows.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            fail("initialize", "too many rows", STATE_INVALID_ARGUMENT);

        std::vector<std::vector<Any>> table;
        table.reserve(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const Sequence<Any>& row = rows[r];
            const std::string name = "row " + std::to_string(r + 1);
            // Values in a row count from 1 and index 0 holds a void filler. A row of 4 elements
            // therefore has 3 columns, and a row of one element is accepted with none.
            if (row.empty()) fail("initialize", name + " has no element 0", STATE_INVALID_ARGUMENT);
            if (row[0].hasValue()) fail("initialize", "element 0 of " + name + " is not void", STATE_INVALID_ARGUMENT);
            // Rows must be equally long because value checks a column against the common width and
            // then indexes the row without a further test.
            if (r > 0 && row.size() != rows[0].size())
                fail("initialize",
                     name + " has " + std::to_string(row.size() - 1) + " columns, row 1 has " +
                         std::to_string(rows[0].size() - 1),
                     STATE_INVALID_ARGUMENT);
            // Drops the filler, so column 1 is stored at index 0.
            table.emplace_back(row.begin() + 1, row.end());
        }
        // Without rows the kind says how many columns there are.
        const std::size_t width = rows.empty() ? detail::namedColumnCount(kind) : rows[0].size() - 1;
        // Column numbers and the column count are 32-bit in the interfaces.
        if (width > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            fail("initialize", "too many columns", STATE_INVALID_ARGUMENT);

        // From here the checked data is taken over. initialized_ is set last, so if
        // describeColumns throws, the object still counts as uninitialised.
        rows_ = std::move(table);
        columns_ = detail::describeColumns(kind, width);
        position_ = 0;
        wasNull_ = false;
        initialized_ = true;
    }

    // XResultSet
    bool next() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("next");
        // Stops one past the last row. With 2 rows the position goes 0, 1, 2, 3 and then stays at
        // 3, answering false for 3 each time.
        if (position_ <= rowCount()) ++position_;
        return onRow();
    }
    bool previous() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("previous");
        // Stops at 0. From after the last row, one step back lands on the last row.
        if (position_ > 0) --position_;
        return onRow();
    }
    bool isBeforeFirst() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("isBeforeFirst");
        // An empty result set is neither before its first nor after its last row, although its
        // position can be 0 or 1.
        return rowCount() > 0 && position_ == 0;
    }
    bool isAfterLast() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("isAfterLast");
        return rowCount() > 0 && position_ > rowCount();
    }
    bool isFirst() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("isFirst");
        return rowCount() > 0 && position_ == 1;
    }
    bool isLast() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("isLast");
        return rowCount() > 0 && position_ == rowCount();
    }
    void beforeFirst() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("beforeFirst");
        position_ = 0;
    }
    void afterLast() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("afterLast");
        position_ = rowCount() + 1;
    }
    bool first() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("first");
        // Without rows, target 1 already lies past the end: the position becomes 1 and the answer
        // is false.
        return moveTo(1);
    }
    bool last() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("last");
        // Without rows the target is 0, which puts the cursor before the first row and answers
        // false.
        return moveTo(rowCount());
    }
    std::int32_t getRow() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("getRow");
        return onRow() ? position_ : 0;
    }
    bool absolute(std::int32_t row) override {
        ovra::MutexGuard guard(mutex);
        ensureReady("absolute");
        // Row 0 means before the first row. Negative rows count from the end: with 5 rows, -2
        // gives 5 + 1 - 2 = 4, and -6 gives 0, before the first. The sum is 64-bit, so even the
        // smallest 32-bit argument does not overflow.
        if (row == 0) {
            position_ = 0;
            return false;
        }
        // -1 is the last row, -n the first.
        return moveTo(row > 0 ? std::int64_t{row} : std::int64_t{rowCount()} + 1 + row);
    }
    bool relative(std::int32_t rows) override {
        ovra::MutexGuard guard(mutex);
        ensureReady("relative");
        // Added in 64 bits so that large steps cannot overflow. With 5 rows, a step of 3 from row
        // 4 aims at 7 and ends at 6, after the last; a step of 0 stays and reports whether the
        // cursor is on a row.
        return moveTo(std::int64_t{position_} + rows);
    }
    void refreshRow() override {
        ovra::MutexGuard guard(mutex);
        // The rows are a private copy with no source to read again, so just the state is checked.
        ensureReady("refreshRow");
    }
    bool rowUpdated() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("rowUpdated");
        return false;
    }
    bool rowInserted() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("rowInserted");
        return false;
    }
    bool rowDeleted() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("rowDeleted");
        return false;
    }
    Reference<XInterface> getStatement() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("getStatement");
        // The rows were handed over in memory, so there is no statement to return and the
        // reference is empty.
        return {};
    }

    // XRow
    bool wasNull() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("wasNull");
        // Reflects the latest successful call of value. A getter that fails on state, position or
        // column leaves it alone; one that fails in the conversion has already set it to false.
        return wasNull_;
    }
    String getString(std::int32_t column) override {
        // The typed getters differ in the converter, the words for the error message and the
        // result for NULL; read does everything else.
        return read<String>(column, "getString", "a string", detail::toText, String());
    }
    bool getBoolean(std::int32_t column) override {
        return read<bool>(column, "getBoolean", "a boolean", detail::toBoolean, false);
    }
    std::int8_t getByte(std::int32_t column) override {
        // Read as 64-bit and passed to saturate once read has returned and released the lock. NULL
        // gives 0, so callers need wasNull to tell it from a stored 0.
        return detail::saturate<std::int8_t>(read<std::int64_t>(column, "getByte", "a number", detail::toInt64, 0));
    }
    std::int16_t getShort(std::int32_t column) override {
        return detail::saturate<std::int16_t>(read<std::int64_t>(column, "getShort", "a number", detail::toInt64, 0));
    }
    std::int32_t getInt(std::int32_t column) override {
        return detail::saturate<std::int32_t>(read<std::int64_t>(column, "getInt", "a number", detail::toInt64, 0));
    }
    std::int64_t getLong(std::int32_t column) override {
        return read<std::int64_t>(column, "getLong", "a number", detail::toInt64, 0);
    }
    float getFloat(std::int32_t column) override {
        return detail::saturateToFloat(read<double>(column, "getFloat", "a number", detail::toDouble, 0.0));
    }
    double getDouble(std::int32_t column) override {
        return read<double>(column, "getDouble", "a number", detail::toDouble, 0.0);
    }
    Sequence<std::int8_t> getBytes(std::int32_t column) override {
        return read<Sequence<std::int8_t>>(column, "getBytes", "bytes", detail::toBytes, Sequence<std::int8_t>());
    }
    tolq::Date getDate(std::int32_t column) override {
        return read<tolq::Date>(column, "getDate", "a date", detail::toDate, tolq::Date());
    }
    tolq::Time getTime(std::int32_t column) override {
        return read<tolq::Time>(column, "getTime", "a time", detail::toTime, tolq::Time());
    }
    tolq::DateTime getTimestamp(std::int32_t column) override {
        return read<tolq::DateTime>(column, "getTimestamp", "a timestamp", detail::toDateTime, tolq::DateTime());
    }
    Any getObject(std::int32_t column, const Reference<ovra::XNameAccess>&) override {
        ovra::MutexGuard guard(mutex);
        // Hands out the stored value unconverted, void for NULL, and ignores the second argument.
        // value returns a reference into rows_, so the copy for the caller has to be made while
        // the guard still holds the lock.
        return value(column, "getObject");
    }
    // notImplemented does not return, so these bodies need no return statement. The column number
    // is not looked at.
    Reference<ovra::XInputStream> getBinaryStream(std::int32_t) override { notImplemented("getBinaryStream"); }
    Reference<ovra::XInputStream> getCharacterStream(std::int32_t) override { notImplemented("getCharacterStream"); }
    Reference<tolq::XRef> getRef(std::int32_t) override { notImplemented("getRef"); }
    Reference<tolq::XBlob> getBlob(std::int32_t) override { notImplemented("getBlob"); }
    Reference<tolq::XClob> getClob(std::int32_t) override { notImplemented("getClob"); }
    Reference<tolq::XArray> getArray(std::int32_t) override { notImplemented("getArray"); }

    // XColumnLocate
    std::int32_t findColumn(const String& columnName) override {
        ovra::MutexGuard guard(mutex);
        ensureReady("findColumn");
        // The first match wins and no current row is needed. ASCII case is ignored, so "table_cat"
        // finds TABLE_CAT and gives its number counted from 1.
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i].name.equalsIgnoreAsciiCase(columnName)) return static_cast<std::int32_t>(i + 1);
        fail("findColumn", "there is no column named '" + columnName.toAsciiLossy() + "'", STATE_COLUMN_NOT_FOUND);
    }

    // XCloseable
    void close() override {
        {
            // The inner scope releases the mutex before dispose is called. A second close finds
            // the object disposed and raises DisposedException.
            ovra::MutexGuard guard(mutex);
            ensureNotDisposed("close");
        }
        dispose();
    }

    // XResultSetMetaDataSupplier
    Reference<tolq::XResultSetMetaData> getMetaData() override {
        ovra::MutexGuard guard(mutex);
        ensureReady("getMetaData");
        // Made on the first call and shared by later ones. This works because columns_ does not
        // change after initialize.
        if (!metaData_.is()) metaData_ = new MetaData(columns_);
        return metaData_;
    }

    // XServiceInfo
    String getImplementationName() override { return String(DATABASE_METADATA_RESULT_SET_IMPLEMENTATION); }
    bool supportsService(const String& name) override { return name.view() == DATABASE_METADATA_RESULT_SET_SERVICE; }
    Sequence<String> getSupportedServiceNames() override { return {String(DATABASE_METADATA_RESULT_SET_SERVICE)}; }

protected:
    void disposing() override {
        ovra::MutexGuard guard(mutex);
        // clear alone would keep the vector's capacity, so shrink_to_fit asks for that memory back
        // too. Dropping metaData_ releases just this object's reference; callers may still hold
        // theirs.
        rows_.clear();
        rows_.shrink_to_fit();
        metaData_.clear();
        WeakComponentImplHelper::disposing();
    }

private:
    // Reaches XInterface through one chosen interface, for use as the context of exceptions.
    Reference<XInterface> self() { return Reference<XInterface>(static_cast<tolq::XResultSet*>(this)); }

    // Prefixes the message with the operation, as in "DatabaseMetaDataResultSet::next: the result
    // set is not initialised". It takes no lock, so it can be called with or without the mutex
    // held.
    [[noreturn]] void fail(const char* operation, const std::string& why, const char* state) {
        throw SQLException(String::fromAscii(std::string("DatabaseMetaDataResultSet::") + operation + ": " + why),
                           self(), String::fromAscii(state), 0, Any());
    }
    [[noreturn]] void notImplemented(const char* operation) {
        {
            // The lock covers just the disposed check. A closed result set thus reports that it is
            // closed, while an uninitialised one reports the missing feature.
            ovra::MutexGuard guard(mutex);
            ensureNotDisposed(operation);
        }
        fail(operation, "feature not implemented.", STATE_FEATURE_NOT_IMPLEMENTED);
    }

    void ensureNotDisposed(const char* operation) {
        // Counts from the start of disposal, so calls are turned away before the rows are cleared
        // and not just afterwards.
        if (broadcastHelper.disposedOrDisposing())
            throw ovra::DisposedException(String::fromAscii(std::string("DatabaseMetaDataResultSet::") + operation +
                                                            ": the result set is closed"),
                                          self());
    }
    void ensureReady(const char* operation) {
        // Disposal is tested first, so a result set closed without being initialised reports that
        // it is closed.
        ensureNotDisposed(operation);
        if (!initialized_) fail(operation, "the result set is not initialised", STATE_SEQUENCE_ERROR);
    }

    std::int32_t rowCount() const { return static_cast<std::int32_t>(rows_.size()); }
    // Also false without rows, where position 1 exceeds the row count of 0.
    bool onRow() const { return position_ >= 1 && position_ <= rowCount(); }

    // Positions outside the rows land before the first or after the last.
    bool moveTo(std::int64_t target) {
        // The comparisons are made in 64 bits and the cast follows once the target is known to lie
        // within the rows.
        if (target < 1)
            position_ = 0;
        else if (target > rowCount())
            position_ = rowCount() + 1;
        else
            position_ = static_cast<std::int32_t>(target);
        return onRow();
    }

    // The value at `column` of the current row; records whether it is NULL.
    const Any& value(std::int32_t column, const char* operation) {
        // The caller must hold the mutex and keep it while using the returned reference, because
        // disposing clears rows_. State, position and column are checked in that order, so a bad
        // column off a row reports the cursor.
        ensureReady(operation);
        if (!onRow())
            fail(operation, position_ == 0 ? "the cursor is before the first row" : "the cursor is after the last row",
                 STATE_INVALID_CURSOR);
        if (column < 1 || static_cast<std::size_t>(column) > columns_.size())
            fail(operation,
                 "column " + std::to_string(column) + " is out of range 1.." + std::to_string(columns_.size()),
                 STATE_INVALID_INDEX);
        // Both numbers count from 1 and the vectors from 0: row 2, column 3 is rows_[1][2].
        const Any& v = rows_[static_cast<std::size_t>(position_) - 1][static_cast<std::size_t>(column) - 1];
        wasNull_ = !v.hasValue();
        return v;
    }

    // NULL reads as `null`; anything else through `convert`, failing when it does not.
    template <typename Result, typename Convert>
    Result read(std::int32_t column, const char* operation, const char* wanted, Convert convert, Result null) {
        ovra::MutexGuard guard(mutex);
        const Any& v = value(column, operation);
        // NULL is answered before the conversion, so converters are not called with a void value.
        if (!v.hasValue()) return null;
        // The converter signals failure by a result that tests false; otherwise the value is
        // dereferenced below.
        auto converted = convert(v);
        if (!converted)
            fail(operation,
                 "column " + std::to_string(column) + " holds " + describeValue(v) + ", which is not " + wanted,
                 STATE_CONVERSION);
        return static_cast<Result>(*converted);
    }

    bool initialized_ = false;
    // Filled by initialize without the filler elements, each row as wide as columns_, and emptied
    // by disposing.
    std::vector<std::vector<Any>> rows_;
    std::vector<detail::ColumnDescription> columns_;
    // 0 before the first row, 1..n on a row, n + 1 after the last.
    std::int32_t position_ = 0;
    // Set by value, so getObject updates it as well as the typed getters.
    bool wasNull_ = false;
    // Empty until getMetaData is first called, and again after disposal.
    Reference<tolq::XResultSetMetaData> metaData_;
};

} // namespace

Reference<tolq::XResultSet> createDatabaseMetaDataResultSet() {
    // The reference owns the new object. The caller must still call initialize before moving the
    // cursor or reading.
    return Reference<tolq::XResultSet>(new MetaDataResultSet);
}

} // namespace hostservices
