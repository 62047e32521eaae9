/*
 * Answers the host's result set calls from one Connector/C++ result set: cursor moves, column
 * reads and metadata are passed on to it, while row changes, streams and object values are
 * refused. A typical call hands its work, as a lambda, to guarded or onCursor together with the
 * operation's name; a column read then usually checks the index, fetches the value and converts it
 * for the host. The object serves until close disposes of it or its statement calls detach, which
 * closes the client's rows while the host may still hold the object. What is costly to work out,
 * such as which columns are read as number texts and the metadata object, is built on first need
 * and kept. The properties are constants and have no influence on reading.
 */
#include "krelo_resultset.hpp"

#include "krelo_conversions.hpp"
#include "krelo_propertyids.hpp"
#include "krelo_resultsetmetadata.hpp"

#include <cppconn/datatype.h>
#include <cppconn/resultset_metadata.h>

#include <string_view>
#include <vector>

namespace connectivity::krelo {

namespace {

constexpr const char* implementationName = "com.vesk.orlin.tolqx.krelo.ResultSet";
constexpr const char* serviceNames[] = {"com.vesk.orlin.tolq.ResultSet", "com.vesk.orlin.tolqx.ResultSet"};

// Only reported, as the FetchSize property; no read or cursor move here depends on it.
constexpr std::int32_t fetchSize = 50;

// The view borrows the storage of `text`, so it must not outlive it. Passing a temporary straight
// into a parser call works, because the temporary lives until the whole expression ends; keeping
// the view for a later statement needs a named string. The length comes from the string and not
// from a terminator, so zero bytes inside a value are kept.
std::string_view bytesOf(const sql::SQLString& text) {
    const std::string& bytes = text.asStdString();
    return {bytes.data(), bytes.size()};
}

// Column names are compared byte by byte against UTF-16 units, A to Z in any case.
bool equalsIgnoringAsciiCase(std::string_view bytes, std::u16string_view units) {
    // Besides settling unequal names early, this keeps units[i] within range in the loop, which
    // counts by bytes.size().
    if (bytes.size() != units.size()) return false;
    // Only A to Z are moved, by 32: 'N' (78) becomes 'n' (110), while digits, underscores and all
    // units beyond ASCII stay as they are.
    const auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    // Each byte goes through unsigned char before it widens: byte 0xE9 becomes unit 0x00E9, where
    // a signed char would be sign-extended to 0xFFE9 and could not equal it.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (fold(static_cast<unsigned char>(bytes[i])) != fold(units[i])) return false;
    return true;
}

} // namespace

// The column count is read once here, under the client lock, and kept for the object's life. If
// that read fails the constructor throws, so no result set exists without a valid count.
OResultSet::OResultSet(ovra::XInterface* statement, std::shared_ptr<sql::ResultSet> clientResultSet,
                       RowAccess rowAccess, ovra::TextEncoding encoding)
    : OResultSet_Base(mutex),
      ovra::OPropertySetHelper(broadcastHelper),
      parentStatement(statement),
      clientResultSet(std::move(clientResultSet)),
      rowAccess(std::move(rowAccess)),
      textEncoding(encoding) {
    // Nothing holds the new object yet, so a failure has no context.
    columnCount = withinBoundary("OResultSet::OResultSet", nullptr, textEncoding, ClientErrorOnly, [&] {
        // `this->` matters: the parameters carry the same names as the members and were moved from
        // in the initializer list, so the bare names would reach an empty shared pointer and a row
        // access already given away.
        return this->rowAccess.clientLock->run(
            [&] { return static_cast<std::int32_t>(this->clientResultSet->getMetaData()->getColumnCount()); });
    });
}

OResultSet::~OResultSet() = default;

// Drops the references to the statement and to the metadata object, but leaves clientResultSet
// set: the statement may still call detach on a disposed result set, and detach then asks it
// isClosed().
void OResultSet::disposing() {
    ovra::OPropertySetHelper::disposing();
    ovra::MutexGuard guard(mutex);
    parentStatement.clear();
    columnMetaData.clear();
}

// The property set's interfaces are tried first; an answer without a value means the type is not
// one of them, and the base decides. A type added here must also appear in getTypes, which joins
// the same two groups.
ovra::Any OResultSet::queryInterface(const ovra::Type& type) {
    ovra::Any answer = queryPropertySetInterfaces(type);
    return answer.hasValue() ? answer : OResultSet_Base::queryInterface(type);
}

void OResultSet::acquire() noexcept { OResultSet_Base::acquire(); }

void OResultSet::release() noexcept { OResultSet_Base::release(); }

ovra::Sequence<ovra::Type> OResultSet::getTypes() { return withPropertySetTypes(OResultSet_Base::getTypes()); }

ovra::Sequence<std::int8_t> OResultSet::getImplementationId() { return OResultSet_Base::getImplementationId(); }

// Cursor

bool OResultSet::next() {
    // The moves and position queries from here to previous() run through onCursor, not through a
    // direct call of guarded. What the lambda returns is Connector/C++'s own answer, so false from
    // a move means that it did not end on a row.
    return onCursor("OResultSet::next", [&] { return clientResultSet->next(); });
}

bool OResultSet::isBeforeFirst() {
    return onCursor("OResultSet::isBeforeFirst",
                   [&] { return clientResultSet->isBeforeFirst(); });
}

bool OResultSet::isAfterLast() {
    return onCursor("OResultSet::isAfterLast", [&] { return clientResultSet->isAfterLast(); });
}

bool OResultSet::isFirst() {
    return onCursor("OResultSet::isFirst", [&] { return clientResultSet->isFirst(); });
}

bool OResultSet::isLast() {
    return onCursor("OResultSet::isLast", [&] { return clientResultSet->isLast(); });
}

void OResultSet::beforeFirst() {
    onCursor("OResultSet::beforeFirst", [&] { clientResultSet->beforeFirst(); });
}

void OResultSet::afterLast() {
    onCursor("OResultSet::afterLast", [&] { clientResultSet->afterLast(); });
}

bool OResultSet::first() {
    return onCursor("OResultSet::first", [&] { return clientResultSet->first(); });
}

bool OResultSet::last() {
    return onCursor("OResultSet::last", [&] { return clientResultSet->last(); });
}

std::int32_t OResultSet::getRow() {
    return onCursor("OResultSet::getRow", [&] {
        // Connector/C++ counts rows in a size_t, which is cut to 32 bits and then taken as signed;
        // row numbers up to 2147483647 come through unchanged.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(clientResultSet->getRow()));
    });
}

// A backward move that ends before the first row leaves Connector/C++'s row
// reader of a plain result set where it was, so the next next() would skip
// rows; beforeFirst puts the reader back.
bool OResultSet::absolute(std::int32_t row) {
    return onCursor("OResultSet::absolute", [&] {
        const bool onRow = clientResultSet->absolute(row);
        // With 3 rows, absolute(-3) lands on row 1 and needs nothing more, while absolute(-4) ends
        // before it, answers false and is followed by beforeFirst. A positive row that misses ends
        // after the last row and is left there. The answer is saved beforehand, so the extra move
        // cannot alter it.
        if (!onRow && row < 0) clientResultSet->beforeFirst();
        return onRow;
    });
}

bool OResultSet::relative(std::int32_t rows) {
    return onCursor("OResultSet::relative", [&] {
        const bool onRow = clientResultSet->relative(rows);
        // The same repair for a relative step: from row 2, relative(-1) reaches row 1, but
        // relative(-2) falls before it and puts the reader back. A forward step past the end keeps
        // its position.
        if (!onRow && rows < 0) clientResultSet->beforeFirst();
        return onRow;
    });
}

bool OResultSet::previous() {
    return onCursor("OResultSet::previous", [&] { return clientResultSet->previous(); });
}

void OResultSet::refreshRow() { refuse("OResultSet::refreshRow"); }

bool OResultSet::rowUpdated() {
    // The rows cannot be changed through this object, so the answer is fixed. It still goes
    // through the frame, so that a disposed result set raises an error where a live one says
    // false; rowInserted and rowDeleted do the same.
    return guarded(*this, "OResultSet::rowUpdated", ClientErrorOnly, [] { return false; });
}

bool OResultSet::rowInserted() {
    return guarded(*this, "OResultSet::rowInserted", ClientErrorOnly, [] { return false; });
}

bool OResultSet::rowDeleted() {
    return guarded(*this, "OResultSet::rowDeleted", ClientErrorOnly, [] { return false; });
}

ovra::Reference<ovra::XInterface> OResultSet::getStatement() {
    return guarded(*this, "OResultSet::getStatement", ClientErrorOnly, [&] { return parentStatement.get(); });
}

void OResultSet::cancel() {
    // Nothing is interrupted: the empty work leaves just the frame's own checks.
    guarded(*this, "OResultSet::cancel", ClientErrorOnly, [] {});
}

// No warnings are collected, so this and clearWarnings need neither the frame nor a lock, and they
// also answer after disposal.
ovra::Any OResultSet::getWarnings() { return ovra::Any(); }

void OResultSet::clearWarnings() {}

// Works on a detached result set too, which is why the state is tested before the client's rows
// are closed. If Connector/C++ throws while closing, dispose is not reached and the object stays
// undisposed.
void OResultSet::close() {
    guarded(*this, closeName, ClientErrorOnly, [&] {
        // A detached one's Connector/C++ result set is closed already.
        if (detachment == Detachment::None) rowAccess.clientLock->run([&] { clientResultSet->close(); });
        // The mutex is re-entrant: disposing takes it again.
        dispose();
    });
}

// Called by the owning statement before it runs again or is disposed of. The first reason is kept:
// a result set detached by a new execution goes on reporting that, even when the statement is
// closed later. The reason is recorded before the close, so the object counts as detached even if
// closing fails. The object's mutex is taken before the client lock, the same order as in close;
// reversing it in one place could deadlock.
void OResultSet::detach(Detachment reason) noexcept {
    ovra::MutexGuard guard(mutex);
    if (detachment != Detachment::None) return;
    detachment = reason;
    try {
        rowAccess.clientLock->run([&] {
            // One the host closed (and so disposed) has nothing left to close.
            if (!clientResultSet->isClosed()) clientResultSet->close();
        });
    } catch (const sql::SQLException&) {
        // Nothing reads it any more either way.
    }
}

// For next() after a second execution the text reads "OResultSet::next: the result set is no
// longer valid: its statement was executed again." Any state other than StatementRanAgain is
// worded as "closed.", so callers must first make sure that the object is detached.
void OResultSet::raiseDetached(const char* operationName) {
    std::string message = operationName;
    message += ": the result set is no longer valid: its statement was ";
    message += detachment == Detachment::StatementRanAgain ? "executed again." : "closed.";
    // Function sequence error: the rows went with the statement's next step.
    raiseSequenceError(message, boundaryContext());
}

// Columns

void OResultSet::raiseIndexOutOfRange() {
    raiseDriverError(ovra::String::fromAscii("index out of range"), boundaryContext(), 1);
}

// Chooses how getFloat and getDouble read a column: true means fetch the text and parse it here,
// false means ask Connector/C++ for a double. Rows read through a prepared statement's handle
// always take the second way, as do BIT columns. The column must have passed checkColumnIndex
// before, because the vector is indexed without a range check.
bool OResultSet::readsNumberFromText(std::int32_t column) {
    if (rowAccess.throughStatement) return false;
    // Empty means not built yet. A built table has columnCount + 1 entries, so it is never empty
    // and the column types are asked for once. Entry 0 is unused, which lets column numbers index
    // directly: INT, BIT, VARCHAR give {false, true, false, true}.
    if (numberTextColumns.empty()) {
        sql::ResultSetMetaData* metaData = clientResultSet->getMetaData();
        std::vector<bool> fromText(static_cast<std::size_t>(columnCount) + 1, false);
        for (std::int32_t i = 1; i <= columnCount; ++i) {
            const int type = metaData->getColumnType(static_cast<unsigned int>(i));
            fromText[static_cast<std::size_t>(i)] = type != sql::DataType::BIT;
        }
        // Filled as a local and moved in at the end: if a type query throws halfway, the member
        // stays empty and the next call starts again, instead of trusting a half-filled table.
        numberTextColumns = std::move(fromText);
    }
    return numberTextColumns[static_cast<std::size_t>(column)];
}

// Common first step of the date and time getters, to be called inside the frame. wasNull speaks of
// the latest read, so it must follow getString directly. SQL NULL is handed to the parsers as an
// empty text, and the host can still tell it apart by calling wasNull afterwards.
sql::SQLString OResultSet::readText(std::int32_t column) {
    checkColumnIndex(column);
    sql::SQLString text = clientResultSet->getString(column);
    if (clientResultSet->wasNull()) return sql::SQLString();
    return text;
}

// Returns the 1-based number of the first column whose name matches, so of two columns "id" and
// "ID" the left one wins whichever is asked for. A name that is not found gives 0 and raises no
// error.
std::int32_t OResultSet::findColumn(const ovra::String& columnName) {
    return guarded(*this, "OResultSet::findColumn", ClientErrorOnly, [&] {
        sql::ResultSetMetaData* metaData = clientResultSet->getMetaData();
        for (std::int32_t i = 1; i <= columnCount; ++i) {
            const sql::SQLString name = metaData->getColumnName(i);
            if (equalsIgnoringAsciiCase(bytesOf(name), columnName.view())) return i;
        }
        // Typed to match `i`: both returns of the lambda must deduce the same type.
        return std::int32_t{0};
    });
}

bool OResultSet::wasNull() {
    // Tells about the column read last, so the host has to ask right after the getter in question,
    // before it reads another column.
    return guarded(*this, "OResultSet::wasNull", ClientErrorOnly, [&] { return clientResultSet->wasNull(); });
}

// NULL is tested before the conversion and gives an empty host string; other values are decoded
// with the text encoding fixed at construction.
ovra::String OResultSet::getString(std::int32_t column) {
    return guarded(*this, "OResultSet::getString", ClientErrorOnly, [&] {
        checkColumnIndex(column);
        const sql::SQLString text = clientResultSet->getString(column);
        if (clientResultSet->wasNull()) return ovra::String();
        return toHostString(text, textEncoding);
    });
}

bool OResultSet::getBoolean(std::int32_t column) {
    return guarded(*this, "OResultSet::getBoolean", ClientErrorOnly, [&] {
        checkColumnIndex(column);
        return clientResultSet->getBoolean(column);
    });
}

std::int8_t OResultSet::getByte(std::int32_t column) {
    return guarded(*this, "OResultSet::getByte", ClientErrorOnly, [&] {
        checkColumnIndex(column);
        // Connector/C++ has no getter for a single byte, so the value is read as an int and its
        // low 8 bits are kept, without a range check: 100 stays 100, while 200 arrives as -56.
        return static_cast<std::int8_t>(clientResultSet->getInt(column));
    });
}

std::int16_t OResultSet::getShort(std::int32_t column) {
    // No index check of its own, unlike its siblings: a bad index has always
    // reported Connector/C++'s own error (its text and SQLSTATE) here, not the
    // driver's "index out of range", and callers may rely on that.
    return guarded(*this, "OResultSet::getShort", ClientErrorOnly,
                   [&] { return static_cast<std::int16_t>(clientResultSet->getInt(column)); });
}

std::int32_t OResultSet::getInt(std::int32_t column) {
    return guarded(*this, "OResultSet::getInt", ClientErrorOnly, [&] {
        checkColumnIndex(column);
        return static_cast<std::int32_t>(clientResultSet->getInt(column));
    });
}

std::int64_t OResultSet::getLong(std::int32_t column) {
    return guarded(*this, "OResultSet::getLong", ClientErrorOnly, [&] {
        checkColumnIndex(column);
        return static_cast<std::int64_t>(clientResultSet->getInt64(column));
    });
}

// The index check has to come first, since readsNumberFromText relies on it. On the text path the
// digits are parsed directly as a float instead of being rounded to a double and then again to a
// float; the temporary text lives until the parser has returned.
float OResultSet::getFloat(std::int32_t column) {
    return guarded(*this, "OResultSet::getFloat", ClientErrorOnly, [&] {
        checkColumnIndex(column);
        if (!readsNumberFromText(column)) return static_cast<float>(clientResultSet->getDouble(column));
        return numberFromClientTextAsFloat(bytesOf(clientResultSet->getString(column)));
    });
}

// Takes the same two ways as getFloat, with the parser for doubles on the text path.
double OResultSet::getDouble(std::int32_t column) {
    return guarded(*this, "OResultSet::getDouble", ClientErrorOnly, [&] {
        checkColumnIndex(column);
        if (!readsNumberFromText(column)) return static_cast<double>(clientResultSet->getDouble(column));
        return numberFromClientTextAsDouble(bytesOf(clientResultSet->getString(column)));
    });
}

ovra::Sequence<std::int8_t> OResultSet::getBytes(std::int32_t column) {
    // No index check and no NULL test: the bytes Connector/C++ gives, as they
    // are. A bad index reports Connector/C++'s own error, as getShort does, and
    // SQL NULL comes back as Connector/C++'s empty text, which wasNull tells apart.
    return guarded(*this, "OResultSet::getBytes", ClientErrorOnly, [&] {
        // Kept in a named variable because the view made on the next line is still read when the
        // sequence is built.
        const sql::SQLString text = clientResultSet->getString(column);
        const std::string_view bytes = bytesOf(text);
        return ovra::Sequence<std::int8_t>(reinterpret_cast<const std::int8_t*>(bytes.data()), bytes.size());
    });
}

// This getter, getTime and getTimestamp differ just in the parser they hand the text to; the index
// check and the handling of NULL happen in readText, inside the frame.
tolq::Date OResultSet::getDate(std::int32_t column) {
    return guarded(*this, "OResultSet::getDate", ClientErrorOnly,
                   [&] { return parseDate(bytesOf(readText(column))); });
}

tolq::Time OResultSet::getTime(std::int32_t column) {
    return guarded(*this, "OResultSet::getTime", ClientErrorOnly,
                   [&] { return parseTime(bytesOf(readText(column))); });
}

tolq::DateTime OResultSet::getTimestamp(std::int32_t column) {
    return guarded(*this, "OResultSet::getTimestamp", ClientErrorOnly, [&] {
        return parseDateTime(bytesOf(readText(column)));
    });
}

ovra::Reference<ovra::XInputStream> OResultSet::getBinaryStream(std::int32_t column) {
    refuseForColumn("OResultSet::getBinaryStream", column);
}

ovra::Reference<ovra::XInputStream> OResultSet::getCharacterStream(std::int32_t column) {
    refuseForColumn("OResultSet::getCharacterStream", column);
}

ovra::Any OResultSet::getObject(std::int32_t column, const ovra::Reference<ovra::XNameAccess>&) {
    refuseForColumn("OResultSet::getObject", column);
}

ovra::Reference<tolq::XRef> OResultSet::getRef(std::int32_t column) { refuseForColumn("OResultSet::getRef", column); }

ovra::Reference<tolq::XBlob> OResultSet::getBlob(std::int32_t column) {
    refuseForColumn("OResultSet::getBlob", column);
}

ovra::Reference<tolq::XClob> OResultSet::getClob(std::int32_t column) {
    refuseForColumn("OResultSet::getClob", column);
}

ovra::Reference<tolq::XArray> OResultSet::getArray(std::int32_t column) {
    refuseForColumn("OResultSet::getArray", column);
}

// Metadata

ovra::Reference<tolq::XResultSetMetaData> OResultSet::getMetaData() {
    // The metadata object is made on the first call and the same one is returned until disposing
    // clears it. It is given the shared result set along with the raw metadata pointer, because
    // Connector/C++'s metadata belongs to its result set and must not be used after it. If the
    // construction throws, the member stays empty and a later call tries again.
    return guarded(*this, "OResultSet::getMetaData", NotImplementedClause, [&] {
        if (!columnMetaData.is())
            columnMetaData = new OResultSetMetaData(clientResultSet, clientResultSet->getMetaData(), textEncoding);
        return columnMetaData;
    });
}

// Refused operations

void OResultSet::refuse(const char* operationName) {
    // The error is raised inside the frame, so the frame's checks come first: on a disposed result
    // set the caller hears about the disposal, not about the missing feature.
    guarded(*this, operationName, ClientErrorOnly,
            [&] { raiseFeatureNotImplemented(operationName, boundaryContext()); });
    // The work above always throws and the frame has to pass an exception on. Should guarded ever
    // return normally here, the behaviour would be undefined.
    __builtin_unreachable();
}

// The index is judged before the feature: with 3 columns, column 4 reports an index out of range
// and column 2 reports that the operation is not implemented. Callers with a return type need no
// return statement, as control does not come back from here.
void OResultSet::refuseForColumn(const char* operationName, std::int32_t column) {
    guarded(*this, operationName, ClientErrorOnly, [&] {
        checkColumnIndex(column);
        raiseFeatureNotImplemented(operationName, boundaryContext());
    });
    __builtin_unreachable();
}

// These act on a whole row and have no column to check, so they use the plain refusal.
void OResultSet::insertRow() { refuse("OResultSet::insertRow"); }
void OResultSet::updateRow() { refuse("OResultSet::updateRow"); }
void OResultSet::deleteRow() { refuse("OResultSet::deleteRow"); }
void OResultSet::cancelRowUpdates() { refuse("OResultSet::cancelRowUpdates"); }
void OResultSet::moveToInsertRow() { refuse("OResultSet::moveToInsertRow"); }

// Accepted without effect: moveToInsertRow is refused, so the cursor cannot have left the current
// row for an insert row.
void OResultSet::moveToCurrentRow() {
    guarded(*this, "OResultSet::moveToCurrentRow", ClientErrorOnly, [] {});
}

// The updates from here to updateNumericObject leave the new value unnamed and unread; the column
// index alone decides which error the caller gets.
void OResultSet::updateNull(std::int32_t column) { refuseForColumn("OResultSet::updateNull", column); }
void OResultSet::updateBoolean(std::int32_t column, bool) { refuseForColumn("OResultSet::updateBoolean", column); }
void OResultSet::updateByte(std::int32_t column, std::int8_t) { refuseForColumn("OResultSet::updateByte", column); }
void OResultSet::updateShort(std::int32_t column, std::int16_t) { refuseForColumn("OResultSet::updateShort", column); }
void OResultSet::updateInt(std::int32_t column, std::int32_t) { refuseForColumn("OResultSet::updateInt", column); }
void OResultSet::updateLong(std::int32_t column, std::int64_t) { refuseForColumn("OResultSet::updateLong", column); }
void OResultSet::updateFloat(std::int32_t column, float) { refuseForColumn("OResultSet::updateFloat", column); }
void OResultSet::updateDouble(std::int32_t column, double) { refuseForColumn("OResultSet::updateDouble", column); }
void OResultSet::updateString(std::int32_t column, const ovra::String&) {
    refuseForColumn("OResultSet::updateString", column);
}
void OResultSet::updateBytes(std::int32_t column, const ovra::Sequence<std::int8_t>&) {
    refuseForColumn("OResultSet::updateBytes", column);
}
void OResultSet::updateDate(std::int32_t column, const tolq::Date&) {
    refuseForColumn("OResultSet::updateDate", column);
}
void OResultSet::updateTime(std::int32_t column, const tolq::Time&) {
    refuseForColumn("OResultSet::updateTime", column);
}
void OResultSet::updateTimestamp(std::int32_t column, const tolq::DateTime&) {
    refuseForColumn("OResultSet::updateTimestamp", column);
}
void OResultSet::updateBinaryStream(std::int32_t column, const ovra::Reference<ovra::XInputStream>&, std::int32_t) {
    refuseForColumn("OResultSet::updateBinaryStream", column);
}
void OResultSet::updateCharacterStream(std::int32_t column, const ovra::Reference<ovra::XInputStream>&, std::int32_t) {
    refuseForColumn("OResultSet::updateCharacterStream", column);
}
void OResultSet::updateObject(std::int32_t column, const ovra::Any&) {
    refuseForColumn("OResultSet::updateObject", column);
}
void OResultSet::updateNumericObject(std::int32_t column, const ovra::Any&, std::int32_t) {
    refuseForColumn("OResultSet::updateNumericObject", column);
}

ovra::Any OResultSet::getBookmark() { refuse("OResultSet::getBookmark"); }

// Says false instead of refusing: getBookmark hands out no bookmarks, so there is none that this
// could move to.
bool OResultSet::moveToBookmark(const ovra::Any&) {
    return guarded(*this, "OResultSet::moveToBookmark", ClientErrorOnly, [] { return false; });
}

bool OResultSet::moveRelativeToBookmark(const ovra::Any&, std::int32_t) {
    refuse("OResultSet::moveRelativeToBookmark");
}

std::int32_t OResultSet::compareBookmarks(const ovra::Any&, const ovra::Any&) {
    refuse("OResultSet::compareBookmarks");
}

// These two answer without the frame, even after disposal.
bool OResultSet::hasOrderedBookmarks() { return false; }

std::int32_t OResultSet::hashBookmark(const ovra::Any&) {
    raiseFeatureNotImplemented("OResultSet::hashBookmark", boundaryContext());
}

ovra::Sequence<std::int32_t> OResultSet::deleteRows(const ovra::Sequence<ovra::Any>&) {
    refuse("OResultSet::deleteRows");
}

// Service information

ovra::String OResultSet::getImplementationName() { return ovra::String::fromAscii(implementationName); }

bool OResultSet::supportsService(const ovra::String& serviceName) {
    return listsService(getSupportedServiceNames(), serviceName);
}

ovra::Sequence<ovra::String> OResultSet::getSupportedServiceNames() {
    // The names are listed by position, so one added to serviceNames must be added here as well,
    // or supportsService will not find it.
    return {ovra::String::fromAscii(serviceNames[0]), ovra::String::fromAscii(serviceNames[1])};
}

// Properties: constants only.

ovra::Reference<ovra::XPropertySetInfo> OResultSet::getPropertySetInfo() {
    return ovra::createPropertySetInfo(getInfoHelper());
}

ovra::IPropertyArrayHelper& OResultSet::getInfoHelper() { return *getSharedArrayHelper(); }

// Describes the five properties on offer. A new one also needs a case in getFastPropertyValue and,
// if it is read-only, an entry in isReadOnlyHandle; its place in the list follows from its name.
ovra::IPropertyArrayHelper* OResultSet::createArrayHelper() const {
    PropertyNameMap& names = PropertyNameMap::instance();
    // The id serves twice: it finds the name in the shared table and becomes the handle that
    // getFastPropertyValue switches on. Id 8, for example, gives "FetchSize" with handle 8.
    const auto describe = [&](std::int32_t id, const ovra::Type& type, std::int16_t attributes) {
        return ovra::Property{names.nameForId(id), id, type, attributes};
    };
    const std::int16_t readOnly = ovra::PropertyAttribute::READONLY;
    // In ascending order of name.
    return new ovra::OPropertyArrayHelper(
        ovra::Sequence<ovra::Property>{
            describe(PropertyId::FETCHDIRECTION, ovra::typeOf<std::int32_t>(), 0),
            describe(PropertyId::FETCHSIZE, ovra::typeOf<std::int32_t>(), 0),
            describe(PropertyId::ISBOOKMARKABLE, ovra::typeOf<bool>(), readOnly),
            describe(PropertyId::RESULTSETCONCURRENCY, ovra::typeOf<std::int32_t>(), readOnly),
            describe(PropertyId::RESULTSETTYPE, ovra::typeOf<std::int32_t>(), readOnly),
        },
        true);
}

// Touches no rows and takes no lock, as each answer is a constant. A handle without a case, such
// as CURSORNAME, leaves `value` as the caller passed it.
void OResultSet::getFastPropertyValue(ovra::Any& value, std::int32_t handle) const {
    switch (handle) {
    case PropertyId::RESULTSETCONCURRENCY: value = tolq::ResultSetConcurrency::READ_ONLY; break;
    case PropertyId::RESULTSETTYPE: value = tolq::ResultSetType::SCROLL_INSENSITIVE; break;
    case PropertyId::FETCHDIRECTION: value = tolq::FetchDirection::FORWARD; break;
    case PropertyId::FETCHSIZE: value = fetchSize; break;
    case PropertyId::ISBOOKMARKABLE: value = false; break;
    default: break;
    }
}

namespace {
// For handle 5 this gives "OResultSet: the property ResultSetConcurrency is read-only." A handle
// outside the name table would leave the name blank, since nameForId answers with an empty string.
ovra::String readOnlyMessage(std::int32_t handle) {
    ovra::StringBuilder message;
    message.appendAscii("OResultSet: the property ")
        .append(PropertyNameMap::instance().nameForId(handle))
        .appendAscii(" is read-only.");
    return message.makeString();
}

// Has to agree with the READONLY attributes in createArrayHelper. CURSORNAME is refused as well,
// although it is not among the properties described there.
bool isReadOnlyHandle(std::int32_t handle) {
    return handle == PropertyId::CURSORNAME || handle == PropertyId::RESULTSETCONCURRENCY ||
           handle == PropertyId::RESULTSETTYPE || handle == PropertyId::ISBOOKMARKABLE;
}
} // namespace

// Read-only handles are refused with an exception. For the others false is returned and neither
// output value is filled, so setting FetchSize to 10 raises no error, yet 50 is still what is read
// back.
bool OResultSet::convertFastPropertyValue(ovra::Any&, ovra::Any&, std::int32_t handle, const ovra::Any&) {
    if (isReadOnlyHandle(handle)) throw ovra::IllegalArgumentException(readOnlyMessage(handle), nullptr, 0);
    return false;
}

// Stores nothing for a writable handle either: there is no member behind the properties that could
// take the value.
void OResultSet::setFastPropertyValue_NoBroadcast(std::int32_t handle, const ovra::Any&) {
    // Not reached through the property set: the conversion refuses these first.
    if (isReadOnlyHandle(handle)) throw ovra::Exception(readOnlyMessage(handle), nullptr);
}

} // namespace connectivity::krelo
