/*
 * Splits the work on a query result over several small interfaces. XResultSet moves the cursor,
 * and XRow reads the columns of the row it stands on. XRowUpdate collects new column values, which
 * XResultSetUpdate then writes as an update or an insert. XResultSetMetaDataSupplier leads to the
 * column descriptions, and XColumnLocate turns a column name into the index that the reading and
 * updating methods take.
 */
#pragma once

// Result sets: cursor, column access, updates and column metadata.
// Column indexes count from 1.

#include <tolq/common.hpp>
#include <tolq/lob.hpp>
#include <tolq/types.hpp>

namespace tolq {

// The cursor can also stand before the first row or after the last, where there is no row to read,
// so a move that returns bool must be checked before columns are read.
class XResultSet : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XResultSet)
    virtual bool next() = 0;
    virtual bool isBeforeFirst() = 0;
    virtual bool isAfterLast() = 0;
    virtual bool isFirst() = 0;
    virtual bool isLast() = 0;
    // This and afterLast return nothing because those positions need no row, while first and last
    // return bool since an empty result has neither.
    virtual void beforeFirst() = 0;
    virtual void afterLast() = 0;
    virtual bool first() = 0;
    virtual bool last() = 0;
    // The current row number; 0 when there is no current row.
    virtual std::int32_t getRow() = 0;
    // Negative rows count back from the end.
    virtual bool absolute(std::int32_t row) = 0;
    // Counts from the current row, unlike absolute: from row 3, relative(2) leads to row 5 and
    // absolute(2) to row 2.
    virtual bool relative(std::int32_t rows) = 0;
    virtual bool previous() = 0;
    virtual void refreshRow() = 0;
    // How far these three can be relied on depends on the set type; updatesAreDetected and its
    // siblings in XDatabaseMetaData tell.
    virtual bool rowUpdated() = 0;
    virtual bool rowInserted() = 0;
    virtual bool rowDeleted() = 0;
    // The statement that produced the rows, or empty.
    virtual ovra::Reference<ovra::XInterface> getStatement() = 0;
};

// The values of the current row.
class XRow : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XRow)
    // Whether the column read last was SQL NULL.
    virtual bool wasNull() = 0;
    // The getters for plain types have no value set aside for NULL, so a returned 0 from getInt
    // may be either. Call wasNull right after the read, before another column replaces its answer.
    virtual ovra::String getString(std::int32_t columnIndex) = 0;
    virtual bool getBoolean(std::int32_t columnIndex) = 0;
    virtual std::int8_t getByte(std::int32_t columnIndex) = 0;
    virtual std::int16_t getShort(std::int32_t columnIndex) = 0;
    virtual std::int32_t getInt(std::int32_t columnIndex) = 0;
    virtual std::int64_t getLong(std::int32_t columnIndex) = 0;
    virtual float getFloat(std::int32_t columnIndex) = 0;
    virtual double getDouble(std::int32_t columnIndex) = 0;
    // The bytes are signed, so 0xFF arrives as -1 and must be converted before it is used as an
    // unsigned value.
    virtual ovra::Sequence<std::int8_t> getBytes(std::int32_t columnIndex) = 0;
    virtual Date getDate(std::int32_t columnIndex) = 0;
    virtual Time getTime(std::int32_t columnIndex) = 0;
    virtual DateTime getTimestamp(std::int32_t columnIndex) = 0;
    virtual ovra::Reference<ovra::XInputStream> getBinaryStream(std::int32_t columnIndex) = 0;
    virtual ovra::Reference<ovra::XInputStream> getCharacterStream(std::int32_t columnIndex) = 0;
    virtual ovra::Any getObject(std::int32_t columnIndex, const ovra::Reference<ovra::XNameAccess>& typeMap) = 0;
    virtual ovra::Reference<XRef> getRef(std::int32_t columnIndex) = 0;
    virtual ovra::Reference<XBlob> getBlob(std::int32_t columnIndex) = 0;
    virtual ovra::Reference<XClob> getClob(std::int32_t columnIndex) = 0;
    virtual ovra::Reference<XArray> getArray(std::int32_t columnIndex) = 0;
};

// XRow and XRowUpdate take only indexes; looking a name up once before a loop over the rows avoids
// repeating the search.
class XColumnLocate : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XColumnLocate)
    // The index of the column of that name.
    virtual std::int32_t findColumn(const ovra::String& columnName) = 0;
};

// To insert, call moveToInsertRow, set the values through XRowUpdate, then insertRow, and return
// with moveToCurrentRow. To change a row, set the values and call updateRow while the cursor is
// still on it.
class XResultSetUpdate : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XResultSetUpdate)
    virtual void insertRow() = 0;
    virtual void updateRow() = 0;
    virtual void deleteRow() = 0;
    // Drops values set on the current row, so it has to come before updateRow to have an effect.
    virtual void cancelRowUpdates() = 0;
    virtual void moveToInsertRow() = 0;
    virtual void moveToCurrentRow() = 0;
};

// New values for the columns of the current row or the insert row.
class XRowUpdate : public ovra::XInterface {
    // NULL has a method of its own because parameters such as an int32 or a bool cannot carry it.
    OVRA_INTERFACE("tolq", XRowUpdate)
    virtual void updateNull(std::int32_t columnIndex) = 0;
    virtual void updateBoolean(std::int32_t columnIndex, bool x) = 0;
    virtual void updateByte(std::int32_t columnIndex, std::int8_t x) = 0;
    virtual void updateShort(std::int32_t columnIndex, std::int16_t x) = 0;
    virtual void updateInt(std::int32_t columnIndex, std::int32_t x) = 0;
    virtual void updateLong(std::int32_t columnIndex, std::int64_t x) = 0;
    virtual void updateFloat(std::int32_t columnIndex, float x) = 0;
    virtual void updateDouble(std::int32_t columnIndex, double x) = 0;
    virtual void updateString(std::int32_t columnIndex, const ovra::String& x) = 0;
    virtual void updateBytes(std::int32_t columnIndex, const ovra::Sequence<std::int8_t>& x) = 0;
    virtual void updateDate(std::int32_t columnIndex, const Date& x) = 0;
    virtual void updateTime(std::int32_t columnIndex, const Time& x) = 0;
    virtual void updateTimestamp(std::int32_t columnIndex, const DateTime& x) = 0;
    // The length is passed separately, as the stream argument alone does not state how much of it
    // belongs to the column.
    virtual void updateBinaryStream(std::int32_t columnIndex, const ovra::Reference<ovra::XInputStream>& x,
                                    std::int32_t length) = 0;
    virtual void updateCharacterStream(std::int32_t columnIndex, const ovra::Reference<ovra::XInputStream>& x,
                                       std::int32_t length) = 0;
    virtual void updateObject(std::int32_t columnIndex, const ovra::Any& x) = 0;
    virtual void updateNumericObject(std::int32_t columnIndex, const ovra::Any& x, std::int32_t scale) = 0;
};

// Descriptions of the columns of a result.
class XResultSetMetaData : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XResultSetMetaData)
    virtual std::int32_t getColumnCount() = 0;
    // Valid columns run from 1 to getColumnCount inclusive, so a loop starting at 0 or stopping
    // before the count misses the mark.
    virtual bool isAutoIncrement(std::int32_t column) = 0;
    virtual bool isCaseSensitive(std::int32_t column) = 0;
    virtual bool isSearchable(std::int32_t column) = 0;
    virtual bool isCurrency(std::int32_t column) = 0;
    // A ColumnValue code.
    virtual std::int32_t isNullable(std::int32_t column) = 0;
    virtual bool isSigned(std::int32_t column) = 0;
    virtual std::int32_t getColumnDisplaySize(std::int32_t column) = 0;
    // For SELECT a AS b, the label is b and the name is a; headings want the label.
    virtual ovra::String getColumnLabel(std::int32_t column) = 0;
    virtual ovra::String getColumnName(std::int32_t column) = 0;
    virtual ovra::String getSchemaName(std::int32_t column) = 0;
    // For a DECIMAL(10,2) column the precision is 10 and the scale 2, leaving eight digits before
    // the point.
    virtual std::int32_t getPrecision(std::int32_t column) = 0;
    virtual std::int32_t getScale(std::int32_t column) = 0;
    virtual ovra::String getTableName(std::int32_t column) = 0;
    virtual ovra::String getCatalogName(std::int32_t column) = 0;
    // A DataType code.
    virtual std::int32_t getColumnType(std::int32_t column) = 0;
    virtual ovra::String getColumnTypeName(std::int32_t column) = 0;
    virtual bool isReadOnly(std::int32_t column) = 0;
    virtual bool isWritable(std::int32_t column) = 0;
    virtual bool isDefinitelyWritable(std::int32_t column) = 0;
    virtual ovra::String getColumnServiceName(std::int32_t column) = 0;
};

// Kept apart from XResultSet, so code that needs only the column descriptions can ask an object
// for this interface alone.
class XResultSetMetaDataSupplier : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XResultSetMetaDataSupplier)
    virtual ovra::Reference<XResultSetMetaData> getMetaData() = 0;
};

} // namespace tolq
