// The stand-in's Connector/C++ objects. Methods without behaviour of their own
// log the call, fail when told to and give the scripted answer or a default.

#include "standin_state.hpp"

#include <cppconn/driver.h>
#include <cppconn/exception.h>
#include <cppconn/metadata.h>
#include <cppconn/parameter_metadata.h>
#include <cppconn/prepared_statement.h>
#include <cppconn/resultset.h>
#include <cppconn/resultset_metadata.h>
#include <cppconn/statement.h>
#include <cppconn/warning.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

namespace krelo::standin {

namespace {

// Keeps the texts that methods return by reference until the next call of the same method.
class KeepsTexts {
protected:
    // Stores the text in a slot owned by this object and returns a reference to that slot, because
    // several getters return const SQLString& and a temporary would be gone before the caller
    // reads it. A second call of the same method overwrites its slot, so a reference kept from the
    // first call then shows the new text. The reference dies with the object.
    const sql::SQLString& keep(const detail::Entry& call, sql::SQLString value) const {
        // operator[] makes an empty slot on the first call of a method and finds the same slot
        // afterwards.
        sql::SQLString& slot = kept[call.method()];
        slot = std::move(value);
        return slot;
    }

private:
    // Keyed by the logged method name, such as "DatabaseMetaData::getDriverName", so getters don't
    // overwrite each other's text. It has to be a node-based map: adding a slot for another method
    // must not move the slots whose references are already handed out. It is mutable because
    // keep() is const.
    mutable std::map<std::string, sql::SQLString> kept;
};

// Counts the live objects of a class and logs their deletion.
class Tracked {
protected:
    // Runs during base construction, before the derived members exist, so an object counts as
    // alive from here on. If a later member initialiser threw, the destructor of this base would
    // still run and balance the count.
    explicit Tracked(std::string className) : trackedClass(std::move(className)) { detail::objectCreated(trackedClass); }
    // Protected and not virtual, so an object can't be deleted through a Tracked pointer; this
    // runs as part of the derived destructor. Derived members go before their bases, so the
    // metadata and warnings a connection owns are already destroyed when its own deletion is
    // logged.
    ~Tracked() { detail::objectDestroyed(trackedClass); }

private:
    // An own copy of the name, because the destructor needs it after the derived class's members,
    // such as a statement's kind, have been destroyed.
    std::string trackedClass;
};

// One link of a warning chain. Each link owns the one after it, so freeing the head frees the
// whole chain, and callers must not delete what getNextWarning() gives them. The texts are held as
// SQLString members because the getters return references to them.
class StandinWarning : public sql::SQLWarning {
public:
    // The parameter next hides the member of the same name, so std::move(next) takes from the
    // parameter. A null next makes this the last link.
    StandinWarning(const Warning& warning, std::unique_ptr<StandinWarning> next)
        : message(warning.message), sqlState(warning.sqlState), errorCode(warning.errorCode), next(std::move(next)) {}

    const sql::SQLString& getMessage() const override { return message; }
    const sql::SQLString& getSQLState() const override { return sqlState; }
    int getErrorCode() const override { return errorCode; }
    // Null at the last link, which is where a caller walking the chain stops.
    const sql::SQLWarning* getNextWarning() const override { return next.get(); }
    // Does nothing: the links are fixed at construction, and a borrowed pointer to const can't be
    // handed to the unique_ptr that owns the next link.
    void setNextWarning(const sql::SQLWarning*) override {}

private:
    sql::SQLString message;
    sql::SQLString sqlState;
    int errorCode;
    std::unique_ptr<StandinWarning> next;
};

// The scripted warning chain of a class, rebuilt on every request and owned by the asking object.
const sql::SQLWarning* currentWarnings(const detail::Entry& call, const std::string& className,
                                       std::unique_ptr<StandinWarning>& holder) {
    // A local copy of the scripted list. When it is empty, the loop below doesn't run and the
    // result is a null pointer.
    const std::vector<Warning> warnings = detail::warningsFor(className);
    std::unique_ptr<StandinWarning> chain;
    // Built from the last warning to the first, because each new link takes ownership of the chain
    // made so far. For warnings A, B, C the loop makes C, then B owning C, then A owning B. A ends
    // as the head, so callers read the warnings in the scripted order.
    for (auto it = warnings.rbegin(); it != warnings.rend(); ++it)
        chain = std::make_unique<StandinWarning>(*it, std::move(chain));
    // Replacing the holder's content frees the chain of the previous request, so warning pointers
    // from an earlier getWarnings() on the same object become invalid here.
    holder = std::move(chain);
    (void)call;
    // The caller only borrows the head. It stays valid until the next getWarnings() or
    // clearWarnings() on the asking object, or until that object is deleted.
    return holder.get();
}

// Describes the columns of a canned result from its own copy of the column list, so it doesn't
// depend on the ResultData it was made from. Count, label, name, type and type name come from that
// list. The other per-column getters check no index and give false, 0 or an empty text unless a
// test scripts an answer.
class StandinResultSetMetaData : public sql::ResultSetMetaData, private KeepsTexts {
public:
    explicit StandinResultSetMetaData(std::vector<Column> columns) : columns(std::move(columns)) {}

    unsigned int getColumnCount() override {
        // Building the Entry logs the call and throws a failure scripted for this name, so it
        // stands ahead of the real work. The name must match, letter for letter, the text a test
        // passes to failOn(), setAnswer() or callsTo().
        detail::Entry call("ResultSetMetaData::getColumnCount", {});
        // answer() gives the scripted value if there is one and otherwise the value passed in. The
        // cast brings size_t to the unsigned int that the interface returns.
        return call.answer(static_cast<unsigned int>(columns.size()));
    }
    sql::SQLString getColumnLabel(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::getColumnLabel", {detail::text(column)});
        // Label and name both come from Column::name, so to show a column with an alias a test has
        // to script one of the two. at() runs before answer() is entered, so the index must lie
        // within the canned columns even when an answer is scripted.
        return call.answer(sql::SQLString(at(column).name));
    }
    sql::SQLString getColumnName(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::getColumnName", {detail::text(column)});
        return call.answer(sql::SQLString(at(column).name));
    }
    int getColumnType(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::getColumnType", {detail::text(column)});
        // The number is passed on as the test set it. It isn't compared with typeName, so a test
        // that changes one of them should set the other to match.
        return call.answer(at(column).type);
    }
    sql::SQLString getColumnTypeName(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::getColumnTypeName", {detail::text(column)});
        return call.answer(sql::SQLString(at(column).typeName));
    }

    // Methods without behaviour of their own.
    sql::SQLString getCatalogName(unsigned int column) override {
        // From here on the index isn't checked: getCatalogName(99) on a result with two columns
        // just logs the call and gives the default. A single column can still be scripted, for
        // example "ResultSetMetaData::getPrecision#2" for column 2.
        detail::Entry call("ResultSetMetaData::getCatalogName", {detail::text(column)});
        return call.answer(sql::SQLString());
    }
    unsigned int getColumnDisplaySize(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::getColumnDisplaySize", {detail::text(column)});
        return call.answer(static_cast<unsigned int>(0));
    }
    sql::SQLString getColumnCharset(unsigned int columnIndex) override {
        detail::Entry call("ResultSetMetaData::getColumnCharset", {detail::text(columnIndex)});
        return call.answer(sql::SQLString());
    }
    sql::SQLString getColumnCollation(unsigned int columnIndex) override {
        detail::Entry call("ResultSetMetaData::getColumnCollation", {detail::text(columnIndex)});
        return call.answer(sql::SQLString());
    }
    unsigned int getPrecision(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::getPrecision", {detail::text(column)});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getScale(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::getScale", {detail::text(column)});
        return call.answer(static_cast<unsigned int>(0));
    }
    sql::SQLString getSchemaName(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::getSchemaName", {detail::text(column)});
        return call.answer(sql::SQLString());
    }
    sql::SQLString getTableName(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::getTableName", {detail::text(column)});
        return call.answer(sql::SQLString());
    }
    bool isAutoIncrement(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isAutoIncrement", {detail::text(column)});
        return call.answer(false);
    }
    bool isCaseSensitive(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isCaseSensitive", {detail::text(column)});
        return call.answer(false);
    }
    bool isCurrency(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isCurrency", {detail::text(column)});
        return call.answer(false);
    }
    bool isDefinitelyWritable(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isDefinitelyWritable", {detail::text(column)});
        return call.answer(false);
    }
    int isNullable(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isNullable", {detail::text(column)});
        return call.answer(int(0));
    }
    bool isNumeric(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isNumeric", {detail::text(column)});
        return call.answer(false);
    }
    bool isReadOnly(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isReadOnly", {detail::text(column)});
        return call.answer(false);
    }
    bool isSearchable(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isSearchable", {detail::text(column)});
        return call.answer(false);
    }
    bool isSigned(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isSigned", {detail::text(column)});
        return call.answer(false);
    }
    bool isWritable(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isWritable", {detail::text(column)});
        return call.answer(false);
    }
    bool isZerofill(unsigned int column) override {
        detail::Entry call("ResultSetMetaData::isZerofill", {detail::text(column)});
        return call.answer(false);
    }

private:
    // Connector/C++ refuses indexes outside 1..count.
    const Column& at(unsigned int column) const {
        // Columns are numbered from 1. With three columns, 1 to 3 pass while 0 and 4 throw. The
        // test for 0 is needed because column - 1 below would wrap around to a huge index.
        if (column == 0 || column > columns.size()) throw sql::InvalidArgumentException("Invalid value for columnIndex");
        return columns[column - 1];
    }

    std::vector<Column> columns;
};

// Reports the number of parameters that the prepared statement counted when it made this object.
// The other methods know nothing about single parameters: they check no index and give a scripted
// answer, for example one for "ParameterMetaData::getParameterType#1", or a default.
class StandinParameterMetaData : public sql::ParameterMetaData, private KeepsTexts {
public:
    explicit StandinParameterMetaData(int parameterCount) : parameterCount(parameterCount) {}

    int getParameterCount() override {
        detail::Entry call("ParameterMetaData::getParameterCount", {});
        return call.answer(parameterCount);
    }

    // Methods without behaviour of their own.
    sql::SQLString getParameterClassName(unsigned int param) override {
        detail::Entry call("ParameterMetaData::getParameterClassName", {detail::text(param)});
        return call.answer(sql::SQLString());
    }
    int getParameterMode(unsigned int param) override {
        detail::Entry call("ParameterMetaData::getParameterMode", {detail::text(param)});
        return call.answer(int(0));
    }
    int getParameterType(unsigned int param) override {
        detail::Entry call("ParameterMetaData::getParameterType", {detail::text(param)});
        return call.answer(int(0));
    }
    sql::SQLString getParameterTypeName(unsigned int param) override {
        detail::Entry call("ParameterMetaData::getParameterTypeName", {detail::text(param)});
        return call.answer(sql::SQLString());
    }
    int getPrecision(unsigned int param) override {
        detail::Entry call("ParameterMetaData::getPrecision", {detail::text(param)});
        return call.answer(int(0));
    }
    int getScale(unsigned int param) override {
        detail::Entry call("ParameterMetaData::getScale", {detail::text(param)});
        return call.answer(int(0));
    }
    int isNullable(unsigned int param) override {
        detail::Entry call("ParameterMetaData::isNullable", {detail::text(param)});
        return call.answer(int(0));
    }
    bool isSigned(unsigned int param) override {
        detail::Entry call("ParameterMetaData::isSigned", {detail::text(param)});
        return call.answer(false);
    }

private:
    int parameterCount;
};

// Rows of canned strings; cursor positions 0 (before the first row) to
// rows + 1 (after the last), as Connector/C++ counts them.
class StandinResultSet : public sql::ResultSet, private KeepsTexts, private Tracked {
public:
    // Takes over its own copy of the rows. The statement is only borrowed and may be null; it has
    // to live as long as somebody uses what getStatement() returns. The cursor starts before the
    // first row, so a caller must move it, usually with next(), before reading a value.
    StandinResultSet(ResultData data, const sql::Statement* statement)
        : Tracked("ResultSet"), data(std::move(data)), statement(statement) {}

    bool next() override {
        detail::Entry call("ResultSet::next", {});
        // Moves at most to rows + 1 and stays there, however often it is called. With two rows,
        // four calls lead to positions 1, 2, 3, 3 and answer true, true, false, false.
        if (position <= rowCount()) ++position;
        // The cursor has already moved when the script is asked. A scripted "false" therefore
        // changes only what the caller sees; position may still be on a row.
        return call.answer(onRow());
    }
    bool previous() override {
        detail::Entry call("ResultSet::previous", {});
        // The guard is needed because position is unsigned and would wrap around below 0. From
        // after the last row this step lands on the last row: with two rows, 3 becomes 2.
        if (position > 0) --position;
        return call.answer(onRow());
    }
    bool first() override {
        detail::Entry call("ResultSet::first", {});
        // On an empty result, position 1 would mean after the last row, so the cursor goes to 0
        // instead and the answer is false.
        position = rowCount() > 0 ? 1 : 0;
        return call.answer(onRow());
    }
    bool last() override {
        detail::Entry call("ResultSet::last", {});
        // With three rows this is position 3. For an empty result it is 0, before the first row,
        // and onRow() then gives false.
        position = rowCount();
        return call.answer(onRow());
    }
    void beforeFirst() override {
        detail::Entry call("ResultSet::beforeFirst", {});
        position = 0;
    }
    void afterLast() override {
        detail::Entry call("ResultSet::afterLast", {});
        // For an empty result this is position 1, which onRow() rejects because it is greater than
        // the row count of 0.
        position = rowCount() + 1;
    }
    bool absolute(int row) override {
        detail::Entry call("ResultSet::absolute", {detail::text(row)});
        // Signed 64-bit arithmetic, because row may be negative and rowCount() is unsigned; mixing
        // the two would wrap around.
        const long long count = static_cast<long long>(rowCount());
        // Rows from 0 up count from the start, negative ones from the end. With three rows,
        // absolute(2) is row 2, absolute(-1) is 3 + 1 - 1 = 3, the last row, and absolute(-4) is
        // 0, before the first row.
        long long target = row >= 0 ? row : count + 1 + row;
        // Targets beyond the rows are pinned to the nearer end. With three rows, absolute(10)
        // stops at 4, after the last row, and absolute(-9) stops at 0; both answer false.
        position = static_cast<std::size_t>(std::clamp(target, 0LL, count + 1));
        return call.answer(onRow());
    }
    bool relative(int rows) override {
        detail::Entry call("ResultSet::relative", {detail::text(rows)});
        const long long count = static_cast<long long>(rowCount());
        // position is widened to a signed type first, so a negative step can go below 0 before it
        // is pinned. On row 2 of three, relative(-5) gives -3 and ends at 0, relative(1) ends on
        // row 3, and relative(0) stays where it is and answers true.
        position = static_cast<std::size_t>(std::clamp(static_cast<long long>(position) + rows, 0LL, count + 1));
        return call.answer(onRow());
    }
    size_t getRow() const override {
        detail::Entry call("ResultSet::getRow", {});
        // Rows are numbered from 1, so 0 means that the cursor is on no row, be it before the
        // first or after the last.
        return call.answer(onRow() ? position : std::size_t(0));
    }
    bool isBeforeFirst() const override {
        detail::Entry call("ResultSet::isBeforeFirst", {});
        // An empty result is not before its first row although position is 0, since there is no
        // row to come. isAfterLast(), isFirst() and isLast() carry the same condition.
        return call.answer(position == 0 && rowCount() > 0);
    }
    bool isAfterLast() const override {
        detail::Entry call("ResultSet::isAfterLast", {});
        return call.answer(position > rowCount() && rowCount() > 0);
    }
    bool isFirst() const override {
        detail::Entry call("ResultSet::isFirst", {});
        return call.answer(position == 1 && rowCount() > 0);
    }
    bool isLast() const override {
        detail::Entry call("ResultSet::isLast", {});
        // Without the second half, an empty result at position 0 would seem to stand on its last
        // row, because its row count is 0 too.
        return call.answer(position == rowCount() && rowCount() > 0);
    }
    size_t rowsCount() const override {
        detail::Entry call("ResultSet::rowsCount", {});
        return call.answer(rowCount());
    }
    void close() override {
        detail::Entry call("ResultSet::close", {});
        // Only a flag; the rows and the metadata stay in memory until the object is deleted. From
        // here on valueAt() throws, so the value getters and isNull() fail, while the cursor
        // moves, findColumn() and getMetaData() don't look at the flag.
        closed = true;
    }
    bool isClosed() const override {
        detail::Entry call("ResultSet::isClosed", {});
        return call.answer(closed);
    }
    bool wasNull() const override {
        detail::Entry call("ResultSet::wasNull", {});
        // Speaks of the last cell that valueAt() reached, whether through a value getter or
        // through isNull(). It is false before the first read, and a read that throws leaves the
        // earlier state in place.
        return call.answer(lastWasNull);
    }
    uint32_t findColumn(const sql::SQLString& columnLabel) const override {
        detail::Entry call("ResultSet::findColumn", {detail::text(columnLabel)});
        // An unknown label gives 0 here and no exception. The getters that take a label go through
        // labelIndex(), which throws instead.
        return call.answer(indexOf(columnLabel));
    }
    sql::ResultSetMetaData* getMetaData() const override {
        detail::Entry call("ResultSet::getMetaData", {});
        // Made on first use and then reused, so repeated calls return the same pointer. The result
        // set owns it: the caller must not delete it, and it is valid only as long as this object
        // lives.
        if (!metaData) metaData = std::make_unique<StandinResultSetMetaData>(data.columns);
        return metaData.get();
    }
    const sql::Statement* getStatement() const override {
        detail::Entry call("ResultSet::getStatement", {});
        // Null for a result set that comes from DatabaseMetaData, because newResultSet() is called
        // without a statement there. The pointer can't be scripted.
        return statement;
    }
    enum_type getType() const override {
        detail::Entry call("ResultSet::getType", {});
        // Scroll-insensitive fits a cursor that moves both ways over rows held in memory. The type
        // set on the statement isn't consulted.
        return call.answer(TYPE_SCROLL_INSENSITIVE);
    }

    sql::SQLString getString(uint32_t columnIndex) const override {
        detail::Entry call("ResultSet::getString", {detail::text(columnIndex)});
        // textAt() is evaluated before answer() is entered. The checks for an open result, a
        // current row and a valid index, as well as the update of wasNull(), therefore take place
        // even when the answer is scripted. The number getters below work in the same way.
        return call.answer(sql::SQLString(textAt(call, columnIndex)));
    }
    sql::SQLString getString(const sql::SQLString& columnLabel) const override {
        detail::Entry call("ResultSet::getString", {detail::text(columnLabel)});
        // The label is turned into an index first, so a bad label is reported ahead of a closed
        // result or the lack of a current row.
        return call.answer(sql::SQLString(textAt(call, labelIndex(call, columnLabel))));
    }
    bool getBoolean(uint32_t columnIndex) const override {
        detail::Entry call("ResultSet::getBoolean", {detail::text(columnIndex)});
        // A number other than 0 is true, so "1", "-1" and "0.5" all give true. Text without a
        // leading number, such as "yes", converts to 0 and gives false, and so does SQL NULL.
        return call.answer(asNumber(textAt(call, columnIndex)) != 0);
    }
    bool getBoolean(const sql::SQLString& columnLabel) const override {
        detail::Entry call("ResultSet::getBoolean", {detail::text(columnLabel)});
        return call.answer(asNumber(textAt(call, labelIndex(call, columnLabel))) != 0);
    }
    long double getDouble(uint32_t columnIndex) const override {
        detail::Entry call("ResultSet::getDouble", {detail::text(columnIndex)});
        // The text is read up to the first character that doesn't belong to a number, so "12.5abc"
        // gives 12.5. SQL NULL gives 0, which only wasNull() can tell from a stored zero.
        return call.answer(asNumber(textAt(call, columnIndex)));
    }
    long double getDouble(const sql::SQLString& columnLabel) const override {
        detail::Entry call("ResultSet::getDouble", {detail::text(columnLabel)});
        return call.answer(asNumber(textAt(call, labelIndex(call, columnLabel))));
    }
    int32_t getInt(uint32_t columnIndex) const override {
        detail::Entry call("ResultSet::getInt", {detail::text(columnIndex)});
        // Parsed with 64 bits and then narrowed to 32 without a range check: "2147483647" comes
        // through unchanged, while "4294967297", which is 2^32 + 1, becomes 1. Parsing stops at a
        // decimal point, so "12.7" gives 12.
        return call.answer(static_cast<int32_t>(asInteger(textAt(call, columnIndex))));
    }
    int32_t getInt(const sql::SQLString& columnLabel) const override {
        detail::Entry call("ResultSet::getInt", {detail::text(columnLabel)});
        return call.answer(static_cast<int32_t>(asInteger(textAt(call, labelIndex(call, columnLabel)))));
    }
    uint32_t getUInt(uint32_t columnIndex) const override {
        detail::Entry call("ResultSet::getUInt", {detail::text(columnIndex)});
        // The 64-bit parse leaves room for the whole unsigned 32-bit range, so "4294967295"
        // arrives unchanged. A negative text wraps around: "-1" also gives 4294967295.
        return call.answer(static_cast<uint32_t>(asInteger(textAt(call, columnIndex))));
    }
    uint32_t getUInt(const sql::SQLString& columnLabel) const override {
        detail::Entry call("ResultSet::getUInt", {detail::text(columnLabel)});
        return call.answer(static_cast<uint32_t>(asInteger(textAt(call, labelIndex(call, columnLabel)))));
    }
    int64_t getInt64(uint32_t columnIndex) const override {
        detail::Entry call("ResultSet::getInt64", {detail::text(columnIndex)});
        // strtoll pins numbers beyond its range to the nearest limit, so "9223372036854775808"
        // reads as 9223372036854775807.
        return call.answer(static_cast<int64_t>(asInteger(textAt(call, columnIndex))));
    }
    int64_t getInt64(const sql::SQLString& columnLabel) const override {
        detail::Entry call("ResultSet::getInt64", {detail::text(columnLabel)});
        return call.answer(static_cast<int64_t>(asInteger(textAt(call, labelIndex(call, columnLabel)))));
    }
    uint64_t getUInt64(uint32_t columnIndex) const override {
        detail::Entry call("ResultSet::getUInt64", {detail::text(columnIndex)});
        // Uses strtoull because asInteger() can't go beyond 9223372036854775807. This way
        // "18446744073709551615", the largest unsigned 64-bit value, comes through unchanged.
        return call.answer(static_cast<uint64_t>(std::strtoull(textAt(call, columnIndex).c_str(), nullptr, 10)));
    }
    uint64_t getUInt64(const sql::SQLString& columnLabel) const override {
        detail::Entry call("ResultSet::getUInt64", {detail::text(columnLabel)});
        return call.answer(
            static_cast<uint64_t>(std::strtoull(textAt(call, labelIndex(call, columnLabel)).c_str(), nullptr, 10)));
    }
    std::istream* getBlob(uint32_t columnIndex) const override {
        detail::Entry call("ResultSet::getBlob", {detail::text(columnIndex)});
        // The caller owns the stream and must delete it. It holds its own copy of the cell, so it
        // stays usable after a cursor move or the deletion of the result set. SQL NULL gives an
        // empty stream and not a null pointer, so only wasNull() or isNull() tells it from an
        // empty value. No scripted answer is looked up.
        return new std::istringstream(textAt(call, columnIndex));
    }
    std::istream* getBlob(const sql::SQLString& columnLabel) const override {
        detail::Entry call("ResultSet::getBlob", {detail::text(columnLabel)});
        return new std::istringstream(textAt(call, labelIndex(call, columnLabel)));
    }
    bool isNull(uint32_t columnIndex) const override {
        detail::Entry call("ResultSet::isNull", {detail::text(columnIndex)});
        // Asks for the cell itself and not for its text, because textAt() turns NULL into an empty
        // text. It goes through the same checks as the value getters and also sets what wasNull()
        // reports.
        return call.answer(!valueAt(call, columnIndex).has_value());
    }
    bool isNull(const sql::SQLString& columnLabel) const override {
        detail::Entry call("ResultSet::isNull", {detail::text(columnLabel)});
        return call.answer(!valueAt(call, labelIndex(call, columnLabel)).has_value());
    }

    // Methods without behaviour of their own.
    void cancelRowUpdates() override {
        // From here down to setFetchSize(), the methods touch neither the rows nor the cursor. The
        // void ones show only in the log or through a scripted failure.
        detail::Entry call("ResultSet::cancelRowUpdates", {});
    }
    void clearWarnings() override {
        detail::Entry call("ResultSet::clearWarnings", {});
    }
    int getConcurrency() override {
        detail::Entry call("ResultSet::getConcurrency", {});
        return call.answer(int(0));
    }
    sql::SQLString getCursorName() override {
        detail::Entry call("ResultSet::getCursorName", {});
        return call.answer(sql::SQLString());
    }
    int getFetchDirection() override {
        detail::Entry call("ResultSet::getFetchDirection", {});
        return call.answer(int(0));
    }
    size_t getFetchSize() override {
        detail::Entry call("ResultSet::getFetchSize", {});
        return call.answer(size_t(0));
    }
    int getHoldability() override {
        detail::Entry call("ResultSet::getHoldability", {});
        return call.answer(int(0));
    }
    sql::RowID * getRowId(uint32_t columnIndex) override {
        detail::Entry call("ResultSet::getRowId", {detail::text(columnIndex)});
        // A row id is a pointer and has no scripted answer, so the method can only be logged or
        // made to fail.
        return nullptr;
    }
    sql::RowID * getRowId(const sql::SQLString & columnLabel) override {
        detail::Entry call("ResultSet::getRowId", {detail::text(columnLabel)});
        return nullptr;
    }
    void getWarnings() override {
        // The interface returns nothing here, so a result set has no warning chain, unlike
        // connections and statements.
        detail::Entry call("ResultSet::getWarnings", {});
    }
    void insertRow() override {
        detail::Entry call("ResultSet::insertRow", {});
    }
    void moveToCurrentRow() override {
        detail::Entry call("ResultSet::moveToCurrentRow", {});
    }
    void moveToInsertRow() override {
        detail::Entry call("ResultSet::moveToInsertRow", {});
    }
    void refreshRow() override {
        detail::Entry call("ResultSet::refreshRow", {});
    }
    bool rowDeleted() override {
        detail::Entry call("ResultSet::rowDeleted", {});
        return call.answer(false);
    }
    bool rowInserted() override {
        detail::Entry call("ResultSet::rowInserted", {});
        return call.answer(false);
    }
    bool rowUpdated() override {
        detail::Entry call("ResultSet::rowUpdated", {});
        return call.answer(false);
    }
    void setFetchSize(size_t rows) override {
        // The size is logged but not kept, so getFetchSize() goes on giving 0 or its scripted
        // answer.
        detail::Entry call("ResultSet::setFetchSize", {detail::text(rows)});
    }

private:
    std::size_t rowCount() const noexcept { return data.rows.size(); }
    // The shared test for a current row, used by the cursor moves and by valueAt() before it
    // indexes rows[position - 1]. It is false at 0 and at rows + 1, and at both positions of an
    // empty result.
    bool onRow() const noexcept { return position >= 1 && position <= rowCount(); }

    // Finds a column by label without regard to case and gives its index counted from 1, or 0 if
    // no column matches. With columns "id" and "Name", the label "NAME" gives 2. If two columns
    // share a label, the first one wins.
    uint32_t indexOf(const sql::SQLString& label) const {
        // Works on its own copy, byte by byte. The lambda takes unsigned char because std::tolower
        // is undefined for negative values other than EOF, which a plain char can hold for bytes
        // above 127.
        const auto lower = [](std::string text) {
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return text;
        };
        const std::string wanted = lower(label.asStdString());
        for (std::size_t i = 0; i < data.columns.size(); ++i)
            if (lower(data.columns[i].name) == wanted) return static_cast<uint32_t>(i + 1);
        return 0;
    }
    // The throwing form of indexOf(), for the getters that take a label. Its message begins with
    // the bare method name: in "ResultSet::getInt", find() gives 9, and cutting at 9 + 2 leaves
    // "getInt".
    uint32_t labelIndex(const detail::Entry& call, const sql::SQLString& label) const {
        const uint32_t index = indexOf(label);
        if (index == 0)
            throw sql::InvalidArgumentException(call.method().substr(call.method().find("::") + 2) +
                                                ": invalid value of 'columnLabel'");
        return index;
    }
    // Connector/C++'s checks: open, on a row, index in 1..count.
    const Value& valueAt(const detail::Entry& call, uint32_t columnIndex) const {
        // Turns "ResultSet::getInt" into "MySQL_ResultSet::getInt", with the class name that
        // Connector/C++ itself uses for its result sets.
        const std::string name = "MySQL_ResultSet::" + call.method().substr(call.method().find("::") + 2);
        // The order of the checks decides which error a caller sees: a closed result comes before
        // the lack of a current row, and that before a bad index. The row check also has to stand
        // ahead of rows[position - 1], which would be out of bounds at 0 and at rows + 1.
        if (closed) throw sql::InvalidInstanceException("ResultSet has been closed");
        if (!onRow()) throw sql::InvalidArgumentException(name + ": can't fetch because not on result set");
        const Row& row = data.rows[position - 1];
        // Compared with the length of this row and not with the column list: a row with two cells
        // under three columns rejects index 3. This keeps the access below in bounds when a test
        // cans rows of uneven length.
        if (columnIndex == 0 || columnIndex > row.size())
            throw sql::InvalidArgumentException(name + ": invalid value of 'columnIndex'");
        // Set only once the checks have passed, so a failing read doesn't disturb it. The member
        // is mutable because the getters are const.
        lastWasNull = !row[columnIndex - 1].has_value();
        return row[columnIndex - 1];
    }
    // Supplies the text behind the value getters. SQL NULL becomes an empty text, which the number
    // getters then read as 0, so the difference survives only in lastWasNull.
    std::string textAt(const detail::Entry& call, uint32_t columnIndex) const {
        const Value& value = valueAt(call, columnIndex);
        return value ? *value : std::string();
    }
    // Unlike std::stold, strtold doesn't throw on text that is no number but gives 0. It skips
    // leading blanks, and which character counts as the decimal point depends on the C locale.
    static long double asNumber(const std::string& text) { return std::strtold(text.c_str(), nullptr); }
    // Base 10 is given explicitly, so a leading zero doesn't switch to octal: "010" is 10.
    static long long asInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

    // An own copy of the canned result, so a later reset() or setResultForSql() doesn't change a
    // result set that is already handed out.
    ResultData data;
    const sql::Statement* statement;
    std::size_t position = 0;
    bool closed = false;
    mutable bool lastWasNull = false;
    // Mutable because getMetaData() is const and yet creates the object on first use.
    mutable std::unique_ptr<StandinResultSetMetaData> metaData;
};

// A result set for a call: the call's canned result, or an empty one.
sql::ResultSet* newResultSet(const detail::Entry& call, const sql::Statement* statement = nullptr) {
    // Looked up under the logged name, for example "DatabaseMetaData::getTables", so the result
    // reaches the caller whatever arguments the call had.
    std::optional<ResultData> data = detail::resultForMethod(call.method());
    // Never null: without a canned result the caller gets a set with no columns and no rows, whose
    // first next() gives false. The caller owns the set and must delete it.
    return new StandinResultSet(data ? std::move(*data) : ResultData(), statement);
}

class StandinConnection;

// The Statement methods, shared by plain and prepared statements; `kind` is
// the class name their calls are logged under.
template <typename Base>
class StatementMethods : public Base, protected KeepsTexts, private Tracked {
public:
    // Base classes are initialised before members, so Tracked(kind) copies the name before
    // kind(std::move(kind)) empties the parameter. The connection is only borrowed, and nothing
    // but getConnection() uses it.
    StatementMethods(sql::Connection* connection, std::string kind)
        : Tracked(kind), kind(std::move(kind)), connection(connection) {}

    sql::Connection* getConnection() override {
        // The logged name is put together from kind, so the same code logs
        // "Statement::getConnection" for a plain statement and "PreparedStatement::getConnection"
        // for a prepared one. Failures and answers are therefore scripted separately for the two.
        detail::Entry call(kind + "::getConnection", {});
        return connection;
    }
    bool execute(const sql::SQLString& sql) override {
        detail::Entry call(kind + "::execute", {detail::text(sql)});
        // run() takes effect before the script is asked. A scripted "true" changes only the return
        // value; getResultSet() still gives null if no result is canned for the text.
        return call.answer(run(sql.asStdString()));
    }
    sql::ResultSet* executeQuery(const sql::SQLString& sql) override {
        detail::Entry call(kind + "::executeQuery", {detail::text(sql)});
        // The Entry is passed along because query() falls back to the result canned for its method
        // name.
        return query(call, sql.asStdString());
    }
    int executeUpdate(const sql::SQLString& sql) override {
        detail::Entry call(kind + "::executeUpdate", {detail::text(sql)});
        // update() has already stored the count for the text, so getUpdateCount() reports that
        // count even when a scripted answer replaces the value returned here.
        return call.answer(update(sql.asStdString()));
    }
    sql::ResultSet* getResultSet() override {
        detail::Entry call(kind + "::getResultSet", {});
        // Null unless an execute() found a canned result that hasn't been fetched or dropped
        // since.
        if (!pendingResult) return nullptr;
        // The rows are moved out, so the result of an execute() is handed out once. The caller
        // owns the new set, which keeps a borrowed pointer to this statement.
        sql::ResultSet* result = new StandinResultSet(std::move(*pendingResult), this);
        // Needed after the move, because a moved-from optional still holds a value. Without the
        // reset, a second call would give a set made from emptied data and not null.
        pendingResult.reset();
        return result;
    }
    bool getMoreResults() override {
        detail::Entry call(kind + "::getMoreResults", {});
        // A statement here has at most one result, so there is no next one to step to. An
        // unfetched result is dropped and the count is set to all bits, -1 when read as signed.
        // Together with the answer false, that tells a caller looping over results that it has
        // reached the end.
        pendingResult.reset();
        updateCount = ~uint64_t(0);
        return call.answer(false);
    }
    uint64_t getUpdateCount() override {
        detail::Entry call(kind + "::getUpdateCount", {});
        return call.answer(updateCount);
    }
    const sql::SQLWarning* getWarnings() override {
        detail::Entry call(kind + "::getWarnings", {});
        // Asks under kind, so warnings scripted for "Statement" don't appear on a prepared
        // statement. The chain is stored in this object, which keeps the returned pointer valid.
        return currentWarnings(call, kind, warnings);
    }
    void clearWarnings() override {
        detail::Entry call(kind + "::clearWarnings", {});
        // Frees the chain handed out before, which ends the life of pointers got from
        // getWarnings(). The scripted list itself stays, so the next getWarnings() builds a new
        // chain from it.
        warnings.reset();
    }
    size_t getFetchSize() override {
        detail::Entry call(kind + "::getFetchSize", {});
        return call.answer(fetchSize);
    }
    void setFetchSize(size_t rows) override {
        detail::Entry call(kind + "::setFetchSize", {detail::text(rows)});
        // Kept only to be read back. Neither this size nor the field size, row limit and timeout
        // below change what a query returns: a limit of 1 row doesn't shorten a canned result of
        // three.
        fetchSize = rows;
    }
    unsigned int getMaxFieldSize() override {
        detail::Entry call(kind + "::getMaxFieldSize", {});
        return call.answer(maxFieldSize);
    }
    void setMaxFieldSize(unsigned int max) override {
        detail::Entry call(kind + "::setMaxFieldSize", {detail::text(max)});
        maxFieldSize = max;
    }
    uint64_t getMaxRows() override {
        detail::Entry call(kind + "::getMaxRows", {});
        return call.answer(maxRows);
    }
    void setMaxRows(unsigned int max) override {
        detail::Entry call(kind + "::setMaxRows", {detail::text(max)});
        maxRows = max;
    }
    unsigned int getQueryTimeout() override {
        detail::Entry call(kind + "::getQueryTimeout", {});
        return call.answer(queryTimeout);
    }
    void setQueryTimeout(unsigned int seconds) override {
        detail::Entry call(kind + "::setQueryTimeout", {detail::text(seconds)});
        queryTimeout = seconds;
    }
    sql::ResultSet::enum_type getResultSetType() override {
        detail::Entry call(kind + "::getResultSetType", {});
        return call.answer(resultSetType);
    }

    // Methods without behaviour of their own.
    void cancel() override {
        detail::Entry call(kind + "::cancel", {});
    }
    void close() override {
        // Leaves only a log entry. The statement counts as alive in liveObjects() until it is
        // deleted, which is logged separately.
        detail::Entry call(kind + "::close", {});
    }
    void setCursorName(const sql::SQLString & name) override {
        detail::Entry call(kind + "::setCursorName", {detail::text(name)});
    }
    void setEscapeProcessing(bool enable) override {
        detail::Entry call(kind + "::setEscapeProcessing", {detail::text(enable)});
    }

protected:
    // Runs statement text: true when a result set is canned for it.
    bool run(const std::string& sql) {
        // Replaces whatever the previous execution left, so an unfetched result of an earlier text
        // is dropped. It stays empty if nothing is canned for this text.
        pendingResult = detail::resultForSql(sql);
        // An execution yields either a result set or a count. With a canned result the count gets
        // all bits set, meaning none. Otherwise it is the scripted count, for example 3 after
        // setUpdateCountForSql(sql, 3), or 0 if none was set.
        updateCount = pendingResult ? ~uint64_t(0) : static_cast<uint64_t>(detail::updateCountFor(sql));
        return pendingResult.has_value();
    }
    // Makes the result set for executeQuery(). A result canned for this very text wins, then the
    // one canned for the method, for example "Statement::executeQuery", and at last an empty set,
    // so the caller doesn't get null. The set goes straight to the caller, who owns it;
    // pendingResult and updateCount are left as they were.
    sql::ResultSet* query(const detail::Entry& call, const std::string& sql) {
        std::optional<ResultData> data = detail::resultForSql(sql);
        if (!data) data = detail::resultForMethod(call.method());
        return new StandinResultSet(data ? std::move(*data) : ResultData(), this);
    }
    int update(const std::string& sql) {
        // An update yields no result set, so one still waiting from an earlier execute() is
        // dropped and getResultSet() gives null afterwards.
        pendingResult.reset();
        const int count = detail::updateCountFor(sql);
        // The same count serves twice, as the int returned and as the unsigned value for
        // getUpdateCount(). A scripted -1 becomes all bits set there, the value that means no
        // count.
        updateCount = static_cast<uint64_t>(count);
        return count;
    }

    std::string kind;
    sql::Connection* connection;
    // The result waiting for getResultSet(). run() fills it; getResultSet(), getMoreResults() and
    // update() empty it.
    std::optional<ResultData> pendingResult;
    // All bits set means that no count is available. That is the state before the first execution,
    // after an execute() that gave a result set and after getMoreResults().
    uint64_t updateCount = ~uint64_t(0);
    std::unique_ptr<StandinWarning> warnings;
    size_t fetchSize = 0;
    unsigned int maxFieldSize = 0;
    uint64_t maxRows = 0;
    unsigned int queryTimeout = 0;
    sql::ResultSet::enum_type resultSetType = sql::ResultSet::TYPE_SCROLL_INSENSITIVE;
};

// A plain statement, whose text comes with each call. It adds to the shared methods only the name
// "Statement" and the one setter whose return type differs between the two kinds.
class StandinStatement : public StatementMethods<sql::Statement> {
public:
    explicit StandinStatement(sql::Connection* connection) : StatementMethods(connection, "Statement") {}

    // Stands here and not in the shared template because a prepared statement returns
    // sql::PreparedStatement* from the same method. Returning this lets calls be chained.
    sql::Statement* setResultSetType(sql::ResultSet::enum_type type) override {
        detail::Entry call("Statement::setResultSetType", {detail::text(type)});
        resultSetType = type;
        return this;
    }
};

// A statement tied to one text at construction. Its executions without an argument look up results
// and counts by that text, just as a plain statement does with the same text, so one
// setResultForSql() serves both kinds. Values given to the parameter setters reach the log but
// play no part in the lookup.
class StandinPreparedStatement : public StatementMethods<sql::PreparedStatement> {
public:
    StandinPreparedStatement(sql::Connection* connection, std::string sql)
        : StatementMethods(connection, "PreparedStatement"), preparedSql(std::move(sql)) {}

    // The versions without arguments below would hide the inherited ones that take a text, so
    // these forward to the shared code. The text passed in is run instead of preparedSql, which
    // stays as it is.
    bool execute(const sql::SQLString& sql) override { return StatementMethods::execute(sql); }
    sql::ResultSet* executeQuery(const sql::SQLString& sql) override { return StatementMethods::executeQuery(sql); }
    int executeUpdate(const sql::SQLString& sql) override { return StatementMethods::executeUpdate(sql); }
    bool getMoreResults() override { return StatementMethods::getMoreResults(); }

    bool execute() override {
        detail::Entry call("PreparedStatement::execute", {});
        return call.answer(run(preparedSql));
    }
    sql::ResultSet* executeQuery() override {
        detail::Entry call("PreparedStatement::executeQuery", {});
        // If nothing is canned for the text, the fallback is the result for
        // "PreparedStatement::executeQuery"; one canned for "Statement::executeQuery" isn't used
        // here.
        return query(call, preparedSql);
    }
    int executeUpdate() override {
        detail::Entry call("PreparedStatement::executeUpdate", {});
        return call.answer(update(preparedSql));
    }
    sql::ResultSetMetaData* getMetaData() override {
        detail::Entry call("PreparedStatement::getMetaData", {});
        // Column metadata is available before any execution, taken from the result canned for the
        // text. A result canned only for a method name isn't seen here.
        std::optional<ResultData> data = detail::resultForSql(preparedSql);
        // Rebuilt on each call, so a pointer from an earlier call becomes invalid. Without a
        // canned result the caller gets a description with no columns and not a null pointer.
        metaData = std::make_unique<StandinResultSetMetaData>(data ? data->columns : std::vector<Column>());
        return metaData.get();
    }
    sql::ParameterMetaData* getParameterMetaData() override {
        detail::Entry call("PreparedStatement::getParameterMetaData", {});
        // Counts the question marks in the raw text: "INSERT INTO t VALUES (?, ?)" gives 2. Quotes
        // aren't taken into account, so a question mark inside a string literal counts as well.
        // The new object replaces the one from an earlier call, whose pointer ends here.
        parameterMetaData = std::make_unique<StandinParameterMetaData>(
            static_cast<int>(std::count(preparedSql.begin(), preparedSql.end(), '?')));
        return parameterMetaData.get();
    }
    sql::PreparedStatement* setResultSetType(sql::ResultSet::enum_type type) override {
        detail::Entry call("PreparedStatement::setResultSetType", {detail::text(type)});
        resultSetType = type;
        return this;
    }

    // Methods without behaviour of their own.
    void clearParameters() override {
        // There are no stored values to clear, because the setters below write only to the log.
        detail::Entry call("PreparedStatement::clearParameters", {});
    }
    void setBigInt(unsigned int parameterIndex, const sql::SQLString& value) override {
        // The index isn't compared with the number of placeholders, so a wrong one shows only in
        // the logged arguments. To check a binding, a test reads callsTo() for the setter: the
        // first argument is the index and the second the value.
        detail::Entry call("PreparedStatement::setBigInt", {detail::text(parameterIndex), detail::text(value)});
    }
    void setBlob(unsigned int parameterIndex, std::istream * blob) override {
        // The content of the stream is logged, so a test can compare the bytes that were sent. The
        // statement keeps no pointer to the stream, so the caller may delete it right after this
        // call.
        detail::Entry call("PreparedStatement::setBlob", {detail::text(parameterIndex), detail::text(blob)});
    }
    void setBoolean(unsigned int parameterIndex, bool value) override {
        detail::Entry call("PreparedStatement::setBoolean", {detail::text(parameterIndex), detail::text(value)});
    }
    void setDateTime(unsigned int parameterIndex, const sql::SQLString& value) override {
        detail::Entry call("PreparedStatement::setDateTime", {detail::text(parameterIndex), detail::text(value)});
    }
    void setDouble(unsigned int parameterIndex, double value) override {
        detail::Entry call("PreparedStatement::setDouble", {detail::text(parameterIndex), detail::text(value)});
    }
    void setInt(unsigned int parameterIndex, int32_t value) override {
        detail::Entry call("PreparedStatement::setInt", {detail::text(parameterIndex), detail::text(value)});
    }
    void setUInt(unsigned int parameterIndex, uint32_t value) override {
        detail::Entry call("PreparedStatement::setUInt", {detail::text(parameterIndex), detail::text(value)});
    }
    void setInt64(unsigned int parameterIndex, int64_t value) override {
        detail::Entry call("PreparedStatement::setInt64", {detail::text(parameterIndex), detail::text(value)});
    }
    void setUInt64(unsigned int parameterIndex, uint64_t value) override {
        detail::Entry call("PreparedStatement::setUInt64", {detail::text(parameterIndex), detail::text(value)});
    }
    void setNull(unsigned int parameterIndex, int sqlType) override {
        // The type number is the only thing logged about the value, so a test can check which type
        // a NULL was bound with.
        detail::Entry call("PreparedStatement::setNull", {detail::text(parameterIndex), detail::text(sqlType)});
    }
    void setString(unsigned int parameterIndex, const sql::SQLString& value) override {
        detail::Entry call("PreparedStatement::setString", {detail::text(parameterIndex), detail::text(value)});
    }

private:
    std::string preparedSql;
    std::unique_ptr<StandinResultSetMetaData> metaData;
    std::unique_ptr<StandinParameterMetaData> parameterMetaData;
};

// Answers questions about the server as a whole. Only getConnection() and the database version
// getters have values of their own. The rest follows three patterns: values go through answer(),
// texts returned by reference go through answer() and then keep(), and methods that list things
// return newResultSet(). The connection owns this object, so callers must not delete it.
class StandinDatabaseMetaData : public sql::DatabaseMetaData, private KeepsTexts {
public:
    explicit StandinDatabaseMetaData(sql::Connection* connection) : connection(connection) {}

    sql::Connection* getConnection() override {
        detail::Entry call("DatabaseMetaData::getConnection", {});
        return connection;
    }
    unsigned int getDatabaseMajorVersion() override {
        detail::Entry call("DatabaseMetaData::getDatabaseMajorVersion", {});
        // Filled by serverVersion() through references. The version is read at the time of the
        // call, so setServerVersion() also takes effect on metadata objects that already exist.
        int major, minor, patch;
        detail::serverVersion(major, minor, patch);
        return call.answer(static_cast<unsigned int>(major));
    }
    unsigned int getDatabaseMinorVersion() override {
        detail::Entry call("DatabaseMetaData::getDatabaseMinorVersion", {});
        int major, minor, patch;
        detail::serverVersion(major, minor, patch);
        return call.answer(static_cast<unsigned int>(minor));
    }
    unsigned int getDatabasePatchVersion() override {
        detail::Entry call("DatabaseMetaData::getDatabasePatchVersion", {});
        int major, minor, patch;
        detail::serverVersion(major, minor, patch);
        return call.answer(static_cast<unsigned int>(patch));
    }
    sql::SQLString getDatabaseProductVersion() override {
        detail::Entry call("DatabaseMetaData::getDatabaseProductVersion", {});
        int major, minor, patch;
        detail::serverVersion(major, minor, patch);
        // The parts are joined as they are: 8, 0 and 30 give "8.0.30". An answer scripted for this
        // method changes only this text; the three number getters go on reporting the server
        // version.
        return call.answer(sql::SQLString(std::to_string(major) + "." + std::to_string(minor) + "." +
                                          std::to_string(patch)));
    }

    // Methods without behaviour of their own.
    bool allProceduresAreCallable() override {
        detail::Entry call("DatabaseMetaData::allProceduresAreCallable", {});
        // The yes-or-no questions of this class default to false. Code that asks for a feature
        // before using it therefore takes the path without it until a test scripts "true".
        return call.answer(false);
    }
    bool allTablesAreSelectable() override {
        detail::Entry call("DatabaseMetaData::allTablesAreSelectable", {});
        return call.answer(false);
    }
    bool dataDefinitionCausesTransactionCommit() override {
        detail::Entry call("DatabaseMetaData::dataDefinitionCausesTransactionCommit", {});
        return call.answer(false);
    }
    bool dataDefinitionIgnoredInTransactions() override {
        detail::Entry call("DatabaseMetaData::dataDefinitionIgnoredInTransactions", {});
        return call.answer(false);
    }
    bool deletesAreDetected(int type) override {
        detail::Entry call("DatabaseMetaData::deletesAreDetected", {detail::text(type)});
        return call.answer(false);
    }
    bool doesMaxRowSizeIncludeBlobs() override {
        detail::Entry call("DatabaseMetaData::doesMaxRowSizeIncludeBlobs", {});
        return call.answer(false);
    }
    sql::ResultSet * getAttributes(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& typeNamePattern, const sql::SQLString& attributeNamePattern) override {
        detail::Entry call("DatabaseMetaData::getAttributes", {detail::text(catalog), detail::text(schemaPattern), detail::text(typeNamePattern), detail::text(attributeNamePattern)});
        // The arguments go to the log only and don't filter anything. A test has to can exactly
        // the rows it wants back, in the order it wants them; the same holds for the other methods
        // here that return a result set.
        return newResultSet(call);
    }
    sql::ResultSet * getBestRowIdentifier(const sql::SQLString& catalog, const sql::SQLString& schema, const sql::SQLString& table, int scope, bool nullable) override {
        detail::Entry call("DatabaseMetaData::getBestRowIdentifier", {detail::text(catalog), detail::text(schema), detail::text(table), detail::text(scope), detail::text(nullable)});
        return newResultSet(call);
    }
    sql::ResultSet * getCatalogs() override {
        detail::Entry call("DatabaseMetaData::getCatalogs", {});
        return newResultSet(call);
    }
    const sql::SQLString& getCatalogSeparator() override {
        detail::Entry call("DatabaseMetaData::getCatalogSeparator", {});
        // answer() gives a value, and a reference to it would dangle after the return. keep()
        // stores it in this object, so the reference holds until the same getter is called again.
        return keep(call, call.answer(sql::SQLString()));
    }
    const sql::SQLString& getCatalogTerm() override {
        detail::Entry call("DatabaseMetaData::getCatalogTerm", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    sql::ResultSet * getColumnPrivileges(const sql::SQLString& catalog, const sql::SQLString& schema, const sql::SQLString& table, const sql::SQLString& columnNamePattern) override {
        detail::Entry call("DatabaseMetaData::getColumnPrivileges", {detail::text(catalog), detail::text(schema), detail::text(table), detail::text(columnNamePattern)});
        return newResultSet(call);
    }
    sql::ResultSet * getColumns(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& tableNamePattern, const sql::SQLString& columnNamePattern) override {
        detail::Entry call("DatabaseMetaData::getColumns", {detail::text(catalog), detail::text(schemaPattern), detail::text(tableNamePattern), detail::text(columnNamePattern)});
        return newResultSet(call);
    }
    sql::ResultSet * getCrossReference(const sql::SQLString& primaryCatalog, const sql::SQLString& primarySchema, const sql::SQLString& primaryTable, const sql::SQLString& foreignCatalog, const sql::SQLString& foreignSchema, const sql::SQLString& foreignTable) override {
        detail::Entry call("DatabaseMetaData::getCrossReference", {detail::text(primaryCatalog), detail::text(primarySchema), detail::text(primaryTable), detail::text(foreignCatalog), detail::text(foreignSchema), detail::text(foreignTable)});
        return newResultSet(call);
    }
    const sql::SQLString& getDatabaseProductName() override {
        detail::Entry call("DatabaseMetaData::getDatabaseProductName", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    int getDefaultTransactionIsolation() override {
        detail::Entry call("DatabaseMetaData::getDefaultTransactionIsolation", {});
        // The default 0 is not the level a connection starts with, which is repeatable read. A
        // test in which the two must agree has to script this one.
        return call.answer(int(0));
    }
    unsigned int getDriverMajorVersion() override {
        detail::Entry call("DatabaseMetaData::getDriverMajorVersion", {});
        // The driver version getters of this class default to 0 and are independent of the version
        // that the driver object itself reports.
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getDriverMinorVersion() override {
        detail::Entry call("DatabaseMetaData::getDriverMinorVersion", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getDriverPatchVersion() override {
        detail::Entry call("DatabaseMetaData::getDriverPatchVersion", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    const sql::SQLString& getDriverName() override {
        detail::Entry call("DatabaseMetaData::getDriverName", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    const sql::SQLString& getDriverVersion() override {
        detail::Entry call("DatabaseMetaData::getDriverVersion", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    sql::ResultSet * getExportedKeys(const sql::SQLString& catalog, const sql::SQLString& schema, const sql::SQLString& table) override {
        detail::Entry call("DatabaseMetaData::getExportedKeys", {detail::text(catalog), detail::text(schema), detail::text(table)});
        return newResultSet(call);
    }
    const sql::SQLString& getExtraNameCharacters() override {
        detail::Entry call("DatabaseMetaData::getExtraNameCharacters", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    const sql::SQLString& getIdentifierQuoteString() override {
        detail::Entry call("DatabaseMetaData::getIdentifierQuoteString", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    sql::ResultSet * getImportedKeys(const sql::SQLString& catalog, const sql::SQLString& schema, const sql::SQLString& table) override {
        detail::Entry call("DatabaseMetaData::getImportedKeys", {detail::text(catalog), detail::text(schema), detail::text(table)});
        return newResultSet(call);
    }
    sql::ResultSet * getIndexInfo(const sql::SQLString& catalog, const sql::SQLString& schema, const sql::SQLString& table, bool unique, bool approximate) override {
        detail::Entry call("DatabaseMetaData::getIndexInfo", {detail::text(catalog), detail::text(schema), detail::text(table), detail::text(unique), detail::text(approximate)});
        return newResultSet(call);
    }
    unsigned int getCDBCMajorVersion() override {
        detail::Entry call("DatabaseMetaData::getCDBCMajorVersion", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getCDBCMinorVersion() override {
        detail::Entry call("DatabaseMetaData::getCDBCMinorVersion", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxBinaryLiteralLength() override {
        detail::Entry call("DatabaseMetaData::getMaxBinaryLiteralLength", {});
        // The limits from here on default to 0, which in the JDBC model that this interface
        // follows stands for no limit or an unknown one. Code that cuts names to a limit meets a
        // real number only when a test scripts one.
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxCatalogNameLength() override {
        detail::Entry call("DatabaseMetaData::getMaxCatalogNameLength", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxCharLiteralLength() override {
        detail::Entry call("DatabaseMetaData::getMaxCharLiteralLength", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxColumnNameLength() override {
        detail::Entry call("DatabaseMetaData::getMaxColumnNameLength", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxColumnsInGroupBy() override {
        detail::Entry call("DatabaseMetaData::getMaxColumnsInGroupBy", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxColumnsInIndex() override {
        detail::Entry call("DatabaseMetaData::getMaxColumnsInIndex", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxColumnsInOrderBy() override {
        detail::Entry call("DatabaseMetaData::getMaxColumnsInOrderBy", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxColumnsInSelect() override {
        detail::Entry call("DatabaseMetaData::getMaxColumnsInSelect", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxColumnsInTable() override {
        detail::Entry call("DatabaseMetaData::getMaxColumnsInTable", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxConnections() override {
        detail::Entry call("DatabaseMetaData::getMaxConnections", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxCursorNameLength() override {
        detail::Entry call("DatabaseMetaData::getMaxCursorNameLength", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxIndexLength() override {
        detail::Entry call("DatabaseMetaData::getMaxIndexLength", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxProcedureNameLength() override {
        detail::Entry call("DatabaseMetaData::getMaxProcedureNameLength", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxRowSize() override {
        detail::Entry call("DatabaseMetaData::getMaxRowSize", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxSchemaNameLength() override {
        detail::Entry call("DatabaseMetaData::getMaxSchemaNameLength", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxStatementLength() override {
        detail::Entry call("DatabaseMetaData::getMaxStatementLength", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxStatements() override {
        detail::Entry call("DatabaseMetaData::getMaxStatements", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxTableNameLength() override {
        detail::Entry call("DatabaseMetaData::getMaxTableNameLength", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxTablesInSelect() override {
        detail::Entry call("DatabaseMetaData::getMaxTablesInSelect", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    unsigned int getMaxUserNameLength() override {
        detail::Entry call("DatabaseMetaData::getMaxUserNameLength", {});
        return call.answer(static_cast<unsigned int>(0));
    }
    const sql::SQLString& getNumericFunctions() override {
        detail::Entry call("DatabaseMetaData::getNumericFunctions", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    sql::ResultSet * getPrimaryKeys(const sql::SQLString& catalog, const sql::SQLString& schema, const sql::SQLString& table) override {
        detail::Entry call("DatabaseMetaData::getPrimaryKeys", {detail::text(catalog), detail::text(schema), detail::text(table)});
        return newResultSet(call);
    }
    sql::ResultSet * getProcedureColumns(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& procedureNamePattern, const sql::SQLString& columnNamePattern) override {
        detail::Entry call("DatabaseMetaData::getProcedureColumns", {detail::text(catalog), detail::text(schemaPattern), detail::text(procedureNamePattern), detail::text(columnNamePattern)});
        return newResultSet(call);
    }
    sql::ResultSet * getProcedures(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& procedureNamePattern) override {
        detail::Entry call("DatabaseMetaData::getProcedures", {detail::text(catalog), detail::text(schemaPattern), detail::text(procedureNamePattern)});
        return newResultSet(call);
    }
    const sql::SQLString& getProcedureTerm() override {
        detail::Entry call("DatabaseMetaData::getProcedureTerm", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    int getResultSetHoldability() override {
        detail::Entry call("DatabaseMetaData::getResultSetHoldability", {});
        return call.answer(int(0));
    }
    sql::ResultSet * getSchemas() override {
        detail::Entry call("DatabaseMetaData::getSchemas", {});
        return newResultSet(call);
    }
    const sql::SQLString& getSchemaTerm() override {
        detail::Entry call("DatabaseMetaData::getSchemaTerm", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    sql::ResultSet * getSchemaCollation(const sql::SQLString& catalog, const sql::SQLString& schemaPattern) override {
        detail::Entry call("DatabaseMetaData::getSchemaCollation", {detail::text(catalog), detail::text(schemaPattern)});
        return newResultSet(call);
    }
    sql::ResultSet * getSchemaCharset(const sql::SQLString& catalog, const sql::SQLString& schemaPattern) override {
        detail::Entry call("DatabaseMetaData::getSchemaCharset", {detail::text(catalog), detail::text(schemaPattern)});
        return newResultSet(call);
    }
    const sql::SQLString& getSearchStringEscape() override {
        detail::Entry call("DatabaseMetaData::getSearchStringEscape", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    const sql::SQLString& getSQLKeywords() override {
        detail::Entry call("DatabaseMetaData::getSQLKeywords", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    int getSQLStateType() override {
        detail::Entry call("DatabaseMetaData::getSQLStateType", {});
        return call.answer(int(0));
    }
    const sql::SQLString& getStringFunctions() override {
        detail::Entry call("DatabaseMetaData::getStringFunctions", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    sql::ResultSet * getSuperTables(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& tableNamePattern) override {
        detail::Entry call("DatabaseMetaData::getSuperTables", {detail::text(catalog), detail::text(schemaPattern), detail::text(tableNamePattern)});
        return newResultSet(call);
    }
    sql::ResultSet * getSuperTypes(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& typeNamePattern) override {
        detail::Entry call("DatabaseMetaData::getSuperTypes", {detail::text(catalog), detail::text(schemaPattern), detail::text(typeNamePattern)});
        return newResultSet(call);
    }
    const sql::SQLString& getSystemFunctions() override {
        detail::Entry call("DatabaseMetaData::getSystemFunctions", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    sql::ResultSet * getTablePrivileges(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& tableNamePattern) override {
        detail::Entry call("DatabaseMetaData::getTablePrivileges", {detail::text(catalog), detail::text(schemaPattern), detail::text(tableNamePattern)});
        return newResultSet(call);
    }
    sql::ResultSet * getTables(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& tableNamePattern, std::list<sql::SQLString> & types) override {
        // The list of types becomes one argument, the fourth in the log. It doesn't filter the
        // canned rows: a row for a view comes back even if the caller asked only for tables.
        detail::Entry call("DatabaseMetaData::getTables", {detail::text(catalog), detail::text(schemaPattern), detail::text(tableNamePattern), detail::text(types)});
        return newResultSet(call);
    }
    sql::ResultSet * getTableTypes() override {
        detail::Entry call("DatabaseMetaData::getTableTypes", {});
        return newResultSet(call);
    }
    sql::ResultSet * getTableCollation(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& tableNamePattern) override {
        detail::Entry call("DatabaseMetaData::getTableCollation", {detail::text(catalog), detail::text(schemaPattern), detail::text(tableNamePattern)});
        return newResultSet(call);
    }
    sql::ResultSet * getTableCharset(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& tableNamePattern) override {
        detail::Entry call("DatabaseMetaData::getTableCharset", {detail::text(catalog), detail::text(schemaPattern), detail::text(tableNamePattern)});
        return newResultSet(call);
    }
    const sql::SQLString& getTimeDateFunctions() override {
        detail::Entry call("DatabaseMetaData::getTimeDateFunctions", {});
        return keep(call, call.answer(sql::SQLString()));
    }
    sql::ResultSet * getTypeInfo() override {
        detail::Entry call("DatabaseMetaData::getTypeInfo", {});
        return newResultSet(call);
    }
    sql::ResultSet * getUDTs(const sql::SQLString& catalog, const sql::SQLString& schemaPattern, const sql::SQLString& typeNamePattern, std::list<int> & types) override {
        detail::Entry call("DatabaseMetaData::getUDTs", {detail::text(catalog), detail::text(schemaPattern), detail::text(typeNamePattern), detail::text(types)});
        return newResultSet(call);
    }
    sql::SQLString getURL() override {
        detail::Entry call("DatabaseMetaData::getURL", {});
        // Returned by value, so keep() isn't needed, unlike for the getters that return a
        // reference.
        return call.answer(sql::SQLString());
    }
    sql::SQLString getUserName() override {
        detail::Entry call("DatabaseMetaData::getUserName", {});
        return call.answer(sql::SQLString());
    }
    sql::ResultSet * getVersionColumns(const sql::SQLString& catalog, const sql::SQLString& schema, const sql::SQLString& table) override {
        detail::Entry call("DatabaseMetaData::getVersionColumns", {detail::text(catalog), detail::text(schema), detail::text(table)});
        return newResultSet(call);
    }
    bool insertsAreDetected(int type) override {
        detail::Entry call("DatabaseMetaData::insertsAreDetected", {detail::text(type)});
        return call.answer(false);
    }
    bool isCatalogAtStart() override {
        detail::Entry call("DatabaseMetaData::isCatalogAtStart", {});
        return call.answer(false);
    }
    bool isReadOnly() override {
        detail::Entry call("DatabaseMetaData::isReadOnly", {});
        return call.answer(false);
    }
    bool locatorsUpdateCopy() override {
        detail::Entry call("DatabaseMetaData::locatorsUpdateCopy", {});
        return call.answer(false);
    }
    bool nullPlusNonNullIsNull() override {
        detail::Entry call("DatabaseMetaData::nullPlusNonNullIsNull", {});
        return call.answer(false);
    }
    bool nullsAreSortedAtEnd() override {
        detail::Entry call("DatabaseMetaData::nullsAreSortedAtEnd", {});
        return call.answer(false);
    }
    bool nullsAreSortedAtStart() override {
        detail::Entry call("DatabaseMetaData::nullsAreSortedAtStart", {});
        return call.answer(false);
    }
    bool nullsAreSortedHigh() override {
        detail::Entry call("DatabaseMetaData::nullsAreSortedHigh", {});
        return call.answer(false);
    }
    bool nullsAreSortedLow() override {
        detail::Entry call("DatabaseMetaData::nullsAreSortedLow", {});
        return call.answer(false);
    }
    bool othersDeletesAreVisible(int type) override {
        detail::Entry call("DatabaseMetaData::othersDeletesAreVisible", {detail::text(type)});
        return call.answer(false);
    }
    bool othersInsertsAreVisible(int type) override {
        detail::Entry call("DatabaseMetaData::othersInsertsAreVisible", {detail::text(type)});
        return call.answer(false);
    }
    bool othersUpdatesAreVisible(int type) override {
        detail::Entry call("DatabaseMetaData::othersUpdatesAreVisible", {detail::text(type)});
        return call.answer(false);
    }
    bool ownDeletesAreVisible(int type) override {
        detail::Entry call("DatabaseMetaData::ownDeletesAreVisible", {detail::text(type)});
        return call.answer(false);
    }
    bool ownInsertsAreVisible(int type) override {
        detail::Entry call("DatabaseMetaData::ownInsertsAreVisible", {detail::text(type)});
        return call.answer(false);
    }
    bool ownUpdatesAreVisible(int type) override {
        detail::Entry call("DatabaseMetaData::ownUpdatesAreVisible", {detail::text(type)});
        return call.answer(false);
    }
    bool storesLowerCaseIdentifiers() override {
        detail::Entry call("DatabaseMetaData::storesLowerCaseIdentifiers", {});
        return call.answer(false);
    }
    bool storesLowerCaseQuotedIdentifiers() override {
        detail::Entry call("DatabaseMetaData::storesLowerCaseQuotedIdentifiers", {});
        return call.answer(false);
    }
    bool storesMixedCaseIdentifiers() override {
        detail::Entry call("DatabaseMetaData::storesMixedCaseIdentifiers", {});
        return call.answer(false);
    }
    bool storesMixedCaseQuotedIdentifiers() override {
        detail::Entry call("DatabaseMetaData::storesMixedCaseQuotedIdentifiers", {});
        return call.answer(false);
    }
    bool storesUpperCaseIdentifiers() override {
        detail::Entry call("DatabaseMetaData::storesUpperCaseIdentifiers", {});
        return call.answer(false);
    }
    bool storesUpperCaseQuotedIdentifiers() override {
        detail::Entry call("DatabaseMetaData::storesUpperCaseQuotedIdentifiers", {});
        return call.answer(false);
    }
    bool supportsAlterTableWithAddColumn() override {
        detail::Entry call("DatabaseMetaData::supportsAlterTableWithAddColumn", {});
        return call.answer(false);
    }
    bool supportsAlterTableWithDropColumn() override {
        detail::Entry call("DatabaseMetaData::supportsAlterTableWithDropColumn", {});
        return call.answer(false);
    }
    bool supportsANSI92EntryLevelSQL() override {
        detail::Entry call("DatabaseMetaData::supportsANSI92EntryLevelSQL", {});
        return call.answer(false);
    }
    bool supportsANSI92FullSQL() override {
        detail::Entry call("DatabaseMetaData::supportsANSI92FullSQL", {});
        return call.answer(false);
    }
    bool supportsANSI92IntermediateSQL() override {
        detail::Entry call("DatabaseMetaData::supportsANSI92IntermediateSQL", {});
        return call.answer(false);
    }
    bool supportsBatchUpdates() override {
        detail::Entry call("DatabaseMetaData::supportsBatchUpdates", {});
        return call.answer(false);
    }
    bool supportsCatalogsInDataManipulation() override {
        detail::Entry call("DatabaseMetaData::supportsCatalogsInDataManipulation", {});
        return call.answer(false);
    }
    bool supportsCatalogsInIndexDefinitions() override {
        detail::Entry call("DatabaseMetaData::supportsCatalogsInIndexDefinitions", {});
        return call.answer(false);
    }
    bool supportsCatalogsInPrivilegeDefinitions() override {
        detail::Entry call("DatabaseMetaData::supportsCatalogsInPrivilegeDefinitions", {});
        return call.answer(false);
    }
    bool supportsCatalogsInProcedureCalls() override {
        detail::Entry call("DatabaseMetaData::supportsCatalogsInProcedureCalls", {});
        return call.answer(false);
    }
    bool supportsCatalogsInTableDefinitions() override {
        detail::Entry call("DatabaseMetaData::supportsCatalogsInTableDefinitions", {});
        return call.answer(false);
    }
    bool supportsColumnAliasing() override {
        detail::Entry call("DatabaseMetaData::supportsColumnAliasing", {});
        return call.answer(false);
    }
    bool supportsConvert() override {
        detail::Entry call("DatabaseMetaData::supportsConvert", {});
        return call.answer(false);
    }
    bool supportsConvert(int fromType, int toType) override {
        // Both overloads are logged under the same name, and the number of arguments tells them
        // apart: none for the one above, two for this one. An answer scripted for the plain name
        // reaches both.
        detail::Entry call("DatabaseMetaData::supportsConvert", {detail::text(fromType), detail::text(toType)});
        return call.answer(false);
    }
    bool supportsCoreSQLGrammar() override {
        detail::Entry call("DatabaseMetaData::supportsCoreSQLGrammar", {});
        return call.answer(false);
    }
    bool supportsCorrelatedSubqueries() override {
        detail::Entry call("DatabaseMetaData::supportsCorrelatedSubqueries", {});
        return call.answer(false);
    }
    bool supportsDataDefinitionAndDataManipulationTransactions() override {
        detail::Entry call("DatabaseMetaData::supportsDataDefinitionAndDataManipulationTransactions", {});
        return call.answer(false);
    }
    bool supportsDataManipulationTransactionsOnly() override {
        detail::Entry call("DatabaseMetaData::supportsDataManipulationTransactionsOnly", {});
        return call.answer(false);
    }
    bool supportsDifferentTableCorrelationNames() override {
        detail::Entry call("DatabaseMetaData::supportsDifferentTableCorrelationNames", {});
        return call.answer(false);
    }
    bool supportsExpressionsInOrderBy() override {
        detail::Entry call("DatabaseMetaData::supportsExpressionsInOrderBy", {});
        return call.answer(false);
    }
    bool supportsExtendedSQLGrammar() override {
        detail::Entry call("DatabaseMetaData::supportsExtendedSQLGrammar", {});
        return call.answer(false);
    }
    bool supportsFullOuterJoins() override {
        detail::Entry call("DatabaseMetaData::supportsFullOuterJoins", {});
        return call.answer(false);
    }
    bool supportsGetGeneratedKeys() override {
        detail::Entry call("DatabaseMetaData::supportsGetGeneratedKeys", {});
        return call.answer(false);
    }
    bool supportsGroupBy() override {
        detail::Entry call("DatabaseMetaData::supportsGroupBy", {});
        return call.answer(false);
    }
    bool supportsGroupByBeyondSelect() override {
        detail::Entry call("DatabaseMetaData::supportsGroupByBeyondSelect", {});
        return call.answer(false);
    }
    bool supportsGroupByUnrelated() override {
        detail::Entry call("DatabaseMetaData::supportsGroupByUnrelated", {});
        return call.answer(false);
    }
    bool supportsIntegrityEnhancementFacility() override {
        detail::Entry call("DatabaseMetaData::supportsIntegrityEnhancementFacility", {});
        return call.answer(false);
    }
    bool supportsLikeEscapeClause() override {
        detail::Entry call("DatabaseMetaData::supportsLikeEscapeClause", {});
        return call.answer(false);
    }
    bool supportsLimitedOuterJoins() override {
        detail::Entry call("DatabaseMetaData::supportsLimitedOuterJoins", {});
        return call.answer(false);
    }
    bool supportsMinimumSQLGrammar() override {
        detail::Entry call("DatabaseMetaData::supportsMinimumSQLGrammar", {});
        return call.answer(false);
    }
    bool supportsMixedCaseIdentifiers() override {
        detail::Entry call("DatabaseMetaData::supportsMixedCaseIdentifiers", {});
        return call.answer(false);
    }
    bool supportsMixedCaseQuotedIdentifiers() override {
        detail::Entry call("DatabaseMetaData::supportsMixedCaseQuotedIdentifiers", {});
        return call.answer(false);
    }
    bool supportsMultipleOpenResults() override {
        detail::Entry call("DatabaseMetaData::supportsMultipleOpenResults", {});
        return call.answer(false);
    }
    bool supportsMultipleResultSets() override {
        detail::Entry call("DatabaseMetaData::supportsMultipleResultSets", {});
        return call.answer(false);
    }
    bool supportsMultipleTransactions() override {
        detail::Entry call("DatabaseMetaData::supportsMultipleTransactions", {});
        return call.answer(false);
    }
    bool supportsNamedParameters() override {
        detail::Entry call("DatabaseMetaData::supportsNamedParameters", {});
        return call.answer(false);
    }
    bool supportsNonNullableColumns() override {
        detail::Entry call("DatabaseMetaData::supportsNonNullableColumns", {});
        return call.answer(false);
    }
    bool supportsOpenCursorsAcrossCommit() override {
        detail::Entry call("DatabaseMetaData::supportsOpenCursorsAcrossCommit", {});
        return call.answer(false);
    }
    bool supportsOpenCursorsAcrossRollback() override {
        detail::Entry call("DatabaseMetaData::supportsOpenCursorsAcrossRollback", {});
        return call.answer(false);
    }
    bool supportsOpenStatementsAcrossCommit() override {
        detail::Entry call("DatabaseMetaData::supportsOpenStatementsAcrossCommit", {});
        return call.answer(false);
    }
    bool supportsOpenStatementsAcrossRollback() override {
        detail::Entry call("DatabaseMetaData::supportsOpenStatementsAcrossRollback", {});
        return call.answer(false);
    }
    bool supportsOrderByUnrelated() override {
        detail::Entry call("DatabaseMetaData::supportsOrderByUnrelated", {});
        return call.answer(false);
    }
    bool supportsOuterJoins() override {
        detail::Entry call("DatabaseMetaData::supportsOuterJoins", {});
        return call.answer(false);
    }
    bool supportsPositionedDelete() override {
        detail::Entry call("DatabaseMetaData::supportsPositionedDelete", {});
        return call.answer(false);
    }
    bool supportsPositionedUpdate() override {
        detail::Entry call("DatabaseMetaData::supportsPositionedUpdate", {});
        return call.answer(false);
    }
    bool supportsResultSetConcurrency(int type, int concurrency) override {
        detail::Entry call("DatabaseMetaData::supportsResultSetConcurrency", {detail::text(type), detail::text(concurrency)});
        return call.answer(false);
    }
    bool supportsResultSetHoldability(int holdability) override {
        detail::Entry call("DatabaseMetaData::supportsResultSetHoldability", {detail::text(holdability)});
        return call.answer(false);
    }
    bool supportsResultSetType(int type) override {
        detail::Entry call("DatabaseMetaData::supportsResultSetType", {detail::text(type)});
        return call.answer(false);
    }
    bool supportsSavepoints() override {
        detail::Entry call("DatabaseMetaData::supportsSavepoints", {});
        return call.answer(false);
    }
    bool supportsSchemasInDataManipulation() override {
        detail::Entry call("DatabaseMetaData::supportsSchemasInDataManipulation", {});
        return call.answer(false);
    }
    bool supportsSchemasInIndexDefinitions() override {
        detail::Entry call("DatabaseMetaData::supportsSchemasInIndexDefinitions", {});
        return call.answer(false);
    }
    bool supportsSchemasInPrivilegeDefinitions() override {
        detail::Entry call("DatabaseMetaData::supportsSchemasInPrivilegeDefinitions", {});
        return call.answer(false);
    }
    bool supportsSchemasInProcedureCalls() override {
        detail::Entry call("DatabaseMetaData::supportsSchemasInProcedureCalls", {});
        return call.answer(false);
    }
    bool supportsSchemasInTableDefinitions() override {
        detail::Entry call("DatabaseMetaData::supportsSchemasInTableDefinitions", {});
        return call.answer(false);
    }
    bool supportsSelectForUpdate() override {
        detail::Entry call("DatabaseMetaData::supportsSelectForUpdate", {});
        return call.answer(false);
    }
    bool supportsStatementPooling() override {
        detail::Entry call("DatabaseMetaData::supportsStatementPooling", {});
        return call.answer(false);
    }
    bool supportsStoredProcedures() override {
        detail::Entry call("DatabaseMetaData::supportsStoredProcedures", {});
        return call.answer(false);
    }
    bool supportsSubqueriesInComparisons() override {
        detail::Entry call("DatabaseMetaData::supportsSubqueriesInComparisons", {});
        return call.answer(false);
    }
    bool supportsSubqueriesInExists() override {
        detail::Entry call("DatabaseMetaData::supportsSubqueriesInExists", {});
        return call.answer(false);
    }
    bool supportsSubqueriesInIns() override {
        detail::Entry call("DatabaseMetaData::supportsSubqueriesInIns", {});
        return call.answer(false);
    }
    bool supportsSubqueriesInQuantifieds() override {
        detail::Entry call("DatabaseMetaData::supportsSubqueriesInQuantifieds", {});
        return call.answer(false);
    }
    bool supportsTableCorrelationNames() override {
        detail::Entry call("DatabaseMetaData::supportsTableCorrelationNames", {});
        return call.answer(false);
    }
    bool supportsTransactionIsolationLevel(int level) override {
        detail::Entry call("DatabaseMetaData::supportsTransactionIsolationLevel", {detail::text(level)});
        // False for each level by default, even for the repeatable read that a connection starts
        // with. Code that asks here before it calls setTransactionIsolation() needs a scripted
        // answer.
        return call.answer(false);
    }
    bool supportsTransactions() override {
        detail::Entry call("DatabaseMetaData::supportsTransactions", {});
        return call.answer(false);
    }
    bool supportsTypeConversion() override {
        detail::Entry call("DatabaseMetaData::supportsTypeConversion", {});
        return call.answer(false);
    }
    bool supportsUnion() override {
        detail::Entry call("DatabaseMetaData::supportsUnion", {});
        return call.answer(false);
    }
    bool supportsUnionAll() override {
        detail::Entry call("DatabaseMetaData::supportsUnionAll", {});
        return call.answer(false);
    }
    bool updatesAreDetected(int type) override {
        detail::Entry call("DatabaseMetaData::updatesAreDetected", {detail::text(type)});
        return call.answer(false);
    }
    bool usesLocalFilePerTable() override {
        detail::Entry call("DatabaseMetaData::usesLocalFilePerTable", {});
        return call.answer(false);
    }
    bool usesLocalFiles() override {
        detail::Entry call("DatabaseMetaData::usesLocalFiles", {});
        return call.answer(false);
    }
    sql::ResultSet * getSchemata(const sql::SQLString& catalogName) override {
        detail::Entry call("DatabaseMetaData::getSchemata", {detail::text(catalogName)});
        return newResultSet(call);
    }
    sql::ResultSet * getSchemaObjects(const sql::SQLString& catalogName, const sql::SQLString& schemaName, const sql::SQLString& objectType, bool includingDdl, const sql::SQLString& objectName, const sql::SQLString& contextTableName) override {
        // includingDdl is logged as the fourth of six arguments and has no other effect: the
        // result has the columns that the test canned, with or without one for the DDL text.
        detail::Entry call("DatabaseMetaData::getSchemaObjects", {detail::text(catalogName), detail::text(schemaName), detail::text(objectType), detail::text(includingDdl), detail::text(objectName), detail::text(contextTableName)});
        return newResultSet(call);
    }
    sql::ResultSet * getSchemaObjectTypes() override {
        detail::Entry call("DatabaseMetaData::getSchemaObjectTypes", {});
        return newResultSet(call);
    }

private:
    // Borrowed without a check: the connection owns this object and destroys it in its own
    // destructor, so the pointer stays valid for the object's whole life.
    sql::Connection* connection;
};

// Declared ahead because StandinConnection::getDriver() calls it, while its definition has to wait
// for StandinDriver further down.
sql::Driver* theDriver();

// Renders one connect option as "key=value" for the log. The code can't know beforehand which type
// the Variant holds, so it tries one type after the other; a mismatch throws
// InvalidArgumentException, and the empty handler leads on to the next attempt. An int 3306 under
// "port" gives "port=3306".
std::string optionText(const sql::ConnectOptionsMap::value_type& option) {
    const sql::Variant& value = option.second;
    try {
        return option.first.asStdString() + "=" + std::to_string(*value.get<int>());
    } catch (const sql::InvalidArgumentException&) {
    }
    try {
        // get() asks for the type as it was stored, so a bool isn't taken for an int by the
        // attempt above and comes out as "true" and not as "1".
        return option.first.asStdString() + "=" + detail::text(*value.get<bool>());
    } catch (const sql::InvalidArgumentException&) {
    }
    try {
        return option.first.asStdString() + "=" + detail::text(*value.get<double>());
    } catch (const sql::InvalidArgumentException&) {
    }
    // The last attempt stands outside a try block. An option that holds none of the four types
    // makes get() throw out of this function and so out of connect().
    return option.first.asStdString() + "=" + value.get<sql::SQLString>()->asStdString();
}

// A connection that talks to no server. It creates statements, which the caller owns, and one
// metadata object, which it owns itself. Auto-commit, schema, isolation level and the closed flag
// are kept to be read back; none of them influences how statements answer.
class StandinConnection : public sql::Connection, private KeepsTexts, private Tracked {
public:
    explicit StandinConnection(std::string schema) : Tracked("Connection"), schema(std::move(schema)) {}

    sql::Statement* createStatement() override {
        detail::Entry call("Connection::createStatement", {});
        // The caller has to delete the statement. The connection keeps no record of it, so one
        // that is left over shows up in liveObjects("Statement").
        return new StandinStatement(this);
    }
    sql::PreparedStatement* prepareStatement(const sql::SQLString& sql) override {
        detail::Entry call("Connection::prepareStatement", {detail::text(sql)});
        // The overloads of prepareStatement() log under one name and make the same kind of object;
        // what they take besides the text is only logged. To make a single text fail, a test sets
        // Failure::whenArgument to that text.
        return new StandinPreparedStatement(this, sql.asStdString());
    }
    sql::PreparedStatement* prepareStatement(const sql::SQLString& sql, int autoGeneratedKeys) override {
        detail::Entry call("Connection::prepareStatement", {detail::text(sql), detail::text(autoGeneratedKeys)});
        return new StandinPreparedStatement(this, sql.asStdString());
    }
    sql::PreparedStatement* prepareStatement(const sql::SQLString& sql, int*) override {
        // An int* carries no length, so the elements can't be logged. A fixed word shows which
        // overload was called, and the overload for an array of names does the same.
        detail::Entry call("Connection::prepareStatement", {detail::text(sql), "columnIndexes"});
        return new StandinPreparedStatement(this, sql.asStdString());
    }
    sql::PreparedStatement* prepareStatement(const sql::SQLString& sql, int resultSetType,
                                             int resultSetConcurrency) override {
        detail::Entry call("Connection::prepareStatement",
                           {detail::text(sql), detail::text(resultSetType), detail::text(resultSetConcurrency)});
        return new StandinPreparedStatement(this, sql.asStdString());
    }
    sql::PreparedStatement* prepareStatement(const sql::SQLString& sql, int resultSetType, int resultSetConcurrency,
                                             int resultSetHoldability) override {
        detail::Entry call("Connection::prepareStatement",
                           {detail::text(sql), detail::text(resultSetType), detail::text(resultSetConcurrency),
                            detail::text(resultSetHoldability)});
        return new StandinPreparedStatement(this, sql.asStdString());
    }
    sql::PreparedStatement* prepareStatement(const sql::SQLString& sql, sql::SQLString[]) override {
        detail::Entry call("Connection::prepareStatement", {detail::text(sql), "columnNames"});
        return new StandinPreparedStatement(this, sql.asStdString());
    }
    sql::DatabaseMetaData* getMetaData() override {
        detail::Entry call("Connection::getMetaData", {});
        // Made on first use and owned by the connection, so repeated calls return the same object.
        // Texts that its getters return by reference therefore stay valid between calls of this
        // method.
        if (!metaData) metaData = std::make_unique<StandinDatabaseMetaData>(this);
        return metaData.get();
    }
    sql::Driver* getDriver() override {
        detail::Entry call("Connection::getDriver", {});
        // The same driver for all connections, whichever connect() made them.
        return theDriver();
    }
    bool getAutoCommit() override {
        detail::Entry call("Connection::getAutoCommit", {});
        return call.answer(autoCommit);
    }
    void setAutoCommit(bool on) override {
        detail::Entry call("Connection::setAutoCommit", {detail::text(on)});
        // Only the flag changes. Turning auto-commit on adds no commit to the log, so a test sees
        // just the setAutoCommit call.
        autoCommit = on;
    }
    sql::SQLString getSchema() override {
        detail::Entry call("Connection::getSchema", {});
        // Starts with the "schema" option given to connect(), or empty without one, and then
        // follows setSchema(). A USE statement run through a statement object doesn't change it.
        return call.answer(sql::SQLString(schema));
    }
    void setSchema(const sql::SQLString& name) override {
        detail::Entry call("Connection::setSchema", {detail::text(name)});
        schema = name.asStdString();
    }
    sql::enum_transaction_isolation getTransactionIsolation() override {
        detail::Entry call("Connection::getTransactionIsolation", {});
        return call.answer(isolation);
    }
    void setTransactionIsolation(sql::enum_transaction_isolation level) override {
        detail::Entry call("Connection::setTransactionIsolation", {detail::text(level)});
        isolation = level;
    }
    sql::SQLString nativeSQL(const sql::SQLString& sql) override {
        detail::Entry call("Connection::nativeSQL", {detail::text(sql)});
        // The text comes back untranslated, including escapes such as {fn NOW()}, unless an answer
        // is scripted.
        return call.answer(sql);
    }
    bool isClosed() override {
        detail::Entry call("Connection::isClosed", {});
        return call.answer(closed);
    }
    void close() override {
        detail::Entry call("Connection::close", {});
        // Closing sets the flag and nothing else: statements and result sets made before keep
        // working, and the object stays alive until it is deleted. The log therefore shows closing
        // and deletion as two separate steps.
        closed = true;
    }
    const sql::SQLWarning* getWarnings() override {
        detail::Entry call("Connection::getWarnings", {});
        return currentWarnings(call, "Connection", warnings);
    }
    void clearWarnings() override {
        detail::Entry call("Connection::clearWarnings", {});
        // Ends the life of the chain that getWarnings() handed out; the scripted warnings are left
        // for the next request.
        warnings.reset();
    }
    sql::Connection* setClientOption(const sql::SQLString& optionName, const void* optionValue) override {
        detail::Entry call("Connection::setClientOption", {detail::text(optionName), detail::text(optionValue)});
        // Returns the connection itself, so calls can be chained. The option isn't stored, and
        // getClientOption() below knows only what a test scripts for it.
        return this;
    }
    sql::Connection* setClientOption(const sql::SQLString& optionName, const sql::SQLString& optionValue) override {
        detail::Entry call("Connection::setClientOption", {detail::text(optionName), detail::text(optionValue)});
        return this;
    }

    // Methods without behaviour of their own.
    void commit() override {
        // Commit and rollback leave only a log entry. Whether a transaction was ended, and at
        // which point among the other calls, is read from methodLog().
        detail::Entry call("Connection::commit", {});
    }
    sql::SQLString getCatalog() override {
        detail::Entry call("Connection::getCatalog", {});
        return call.answer(sql::SQLString());
    }
    sql::SQLString getClientInfo() override {
        detail::Entry call("Connection::getClientInfo", {});
        return call.answer(sql::SQLString());
    }
    void getClientOption(const sql::SQLString & optionName, void * optionValue) override {
        // Nothing is written through optionValue, so the caller's variable keeps the value it had.
        // The cast gives the argument the same type that setClientOption() passes to text().
        detail::Entry call("Connection::getClientOption", {detail::text(optionName), detail::text(static_cast<const void*>(optionValue))});
    }
    sql::SQLString getClientOption(const sql::SQLString & optionName) override {
        detail::Entry call("Connection::getClientOption", {detail::text(optionName)});
        return call.answer(sql::SQLString());
    }
    bool isReadOnly() override {
        detail::Entry call("Connection::isReadOnly", {});
        return call.answer(false);
    }
    bool isValid() override {
        detail::Entry call("Connection::isValid", {});
        // False by default, so code that checks isValid() before it uses a connection takes it for
        // a dead one until a test scripts "true". reconnect() likewise reports failure by default.
        return call.answer(false);
    }
    bool reconnect() override {
        detail::Entry call("Connection::reconnect", {});
        return call.answer(false);
    }
    void releaseSavepoint(sql::Savepoint * savepoint) override {
        detail::Entry call("Connection::releaseSavepoint", {detail::text(savepoint)});
    }
    void rollback() override {
        detail::Entry call("Connection::rollback", {});
    }
    void rollback(sql::Savepoint * savepoint) override {
        detail::Entry call("Connection::rollback", {detail::text(savepoint)});
    }
    void setCatalog(const sql::SQLString& catalog) override {
        detail::Entry call("Connection::setCatalog", {detail::text(catalog)});
    }
    void setHoldability(int holdability) override {
        detail::Entry call("Connection::setHoldability", {detail::text(holdability)});
    }
    void setReadOnly(bool readOnly) override {
        detail::Entry call("Connection::setReadOnly", {detail::text(readOnly)});
    }
    sql::Savepoint * setSavepoint() override {
        detail::Entry call("Connection::setSavepoint", {});
        // Null, as there is no savepoint class here. Code that hands the pointer on to
        // releaseSavepoint() or rollback() passes null back, and those methods only log it.
        return nullptr;
    }
    sql::Savepoint * setSavepoint(const sql::SQLString& name) override {
        detail::Entry call("Connection::setSavepoint", {detail::text(name)});
        return nullptr;
    }

private:
    std::string schema;
    bool autoCommit = true;
    bool closed = false;
    // The level a connection reports until setTransactionIsolation() is called. Repeatable read is
    // also InnoDB's default.
    sql::enum_transaction_isolation isolation = sql::TRANSACTION_REPEATABLE_READ;
    std::unique_ptr<StandinDatabaseMetaData> metaData;
    std::unique_ptr<StandinWarning> warnings;
};

// The entry point to the other objects, with one instance per process, made by theDriver(). It
// keeps no list of connections: each connect() makes a new one, and the caller has to delete it.
class StandinDriver : public sql::Driver, private KeepsTexts {
public:
    sql::Connection* connect(const sql::SQLString& hostName, const sql::SQLString& userName,
                             const sql::SQLString& password) override {
        detail::Entry call("Driver::connect", {detail::text(hostName), detail::text(userName), detail::text(password)});
        // This overload has no schema to pass on, so getSchema() starts out empty. Host, user and
        // password are not checked; a refused login has to be scripted with
        // failOn("Driver::connect").
        return new StandinConnection(std::string());
    }
    // Logs every option as "key=value", in the map's (key) order.
    sql::Connection* connect(sql::ConnectOptionsMap& options) override {
        // The arguments are gathered first because the Entry takes the complete list when it is
        // built. An option that can't be rendered therefore throws before the call is logged.
        std::vector<std::string> arguments;
        std::string schema;
        for (const auto& option : options) {
            arguments.push_back(optionText(option));
            // The key is compared exactly, so "Schema" isn't recognised. The value must hold a
            // string, since get() throws for another type.
            if (option.first.asStdString() == "schema") schema = option.second.get<sql::SQLString>()->asStdString();
        }
        // A scripted failure strikes here, before the connection exists, so a connect() that fails
        // leaves liveObjects("Connection") unchanged.
        detail::Entry call("Driver::connect", std::move(arguments));
        return new StandinConnection(schema);
    }
    int getMajorVersion() override {
        detail::Entry call("Driver::getMajorVersion", {});
        // The three number getters give 1, 1 and 12, that is 1.1.12. Each can be scripted by
        // itself to show another version to code that checks it.
        return call.answer(1);
    }
    int getMinorVersion() override {
        detail::Entry call("Driver::getMinorVersion", {});
        return call.answer(1);
    }
    int getPatchVersion() override {
        detail::Entry call("Driver::getPatchVersion", {});
        return call.answer(12);
    }
    const sql::SQLString& getName() override {
        detail::Entry call("Driver::getName", {});
        return keep(call, call.answer(sql::SQLString("MySQL Connector/C++ stand-in")));
    }

    // Methods without behaviour of their own.
    void threadInit() override {
        // threadInit() and threadEnd() set nothing up and tear nothing down, but the log lets a
        // test compare how often each was called.
        detail::Entry call("Driver::threadInit", {});
    }
    void threadEnd() override {
        detail::Entry call("Driver::threadEnd", {});
    }
};

sql::Driver* theDriver() {
    // A local static is initialised once even if several threads arrive together, so all callers
    // share one driver. As it is never destroyed, the pointer also stays valid during process
    // shutdown, when destructors of other static objects may still use it.
    static StandinDriver* driver = new StandinDriver; // never deleted, like Connector/C++'s own
    return driver;
}

} // namespace

} // namespace krelo::standin

// The way into the library. C linkage keeps the symbol free of C++ name mangling, so it can be
// found by its plain name.
extern "C" void* sql_mysql_get_driver_instance() {
    // The name has no class part, so the log and failOn() use it exactly as written here. A
    // failure scripted for it lets a test see what happens when no driver can be had at all.
    krelo::standin::detail::Entry call("sql_mysql_get_driver_instance", {});
    // The pointer turns into void* from sql::Driver*, so a caller has to cast it back to
    // sql::Driver* and to no other class. It is shared by the whole process and must not be
    // deleted.
    return krelo::standin::theDriver();
}
