#pragma once

// Plain and prepared statements and their parameters. Parameter indexes
// count from 1.

#include <tolq/common.hpp>
#include <tolq/lob.hpp>
#include <tolq/resultset.hpp>
#include <tolq/types.hpp>

namespace tolq {

class XConnection;

class XStatement : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XStatement)
    virtual ovra::Reference<XResultSet> executeQuery(const ovra::String& sql) = 0;
    // The number of rows changed.
    virtual std::int32_t executeUpdate(const ovra::String& sql) = 0;
    // True when the first result is a result set.
    virtual bool execute(const ovra::String& sql) = 0;
    virtual ovra::Reference<XConnection> getConnection() = 0;
};

// The results of an execute, one after the other.
class XMultipleResults : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XMultipleResults)
    virtual ovra::Reference<XResultSet> getResultSet() = 0;
    // -1 when the current result is a result set or there is none.
    virtual std::int32_t getUpdateCount() = 0;
    virtual bool getMoreResults() = 0;
};

class XBatchExecution : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XBatchExecution)
    virtual void addBatch(const ovra::String& sql) = 0;
    virtual void clearBatch() = 0;
    // One update count per statement of the batch.
    virtual ovra::Sequence<std::int32_t> executeBatch() = 0;
};

class XPreparedStatement : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XPreparedStatement)
    virtual ovra::Reference<XResultSet> executeQuery() = 0;
    virtual std::int32_t executeUpdate() = 0;
    virtual bool execute() = 0;
    virtual ovra::Reference<XConnection> getConnection() = 0;
};

// The parameter values of a prepared statement.
class XParameters : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XParameters)
    // sqlType is a DataType code.
    virtual void setNull(std::int32_t parameterIndex, std::int32_t sqlType) = 0;
    virtual void setObjectNull(std::int32_t parameterIndex, std::int32_t sqlType, const ovra::String& typeName) = 0;
    virtual void setBoolean(std::int32_t parameterIndex, bool x) = 0;
    virtual void setByte(std::int32_t parameterIndex, std::int8_t x) = 0;
    virtual void setShort(std::int32_t parameterIndex, std::int16_t x) = 0;
    virtual void setInt(std::int32_t parameterIndex, std::int32_t x) = 0;
    virtual void setLong(std::int32_t parameterIndex, std::int64_t x) = 0;
    virtual void setFloat(std::int32_t parameterIndex, float x) = 0;
    virtual void setDouble(std::int32_t parameterIndex, double x) = 0;
    virtual void setString(std::int32_t parameterIndex, const ovra::String& x) = 0;
    virtual void setBytes(std::int32_t parameterIndex, const ovra::Sequence<std::int8_t>& x) = 0;
    virtual void setDate(std::int32_t parameterIndex, const Date& x) = 0;
    virtual void setTime(std::int32_t parameterIndex, const Time& x) = 0;
    virtual void setTimestamp(std::int32_t parameterIndex, const DateTime& x) = 0;
    virtual void setBinaryStream(std::int32_t parameterIndex, const ovra::Reference<ovra::XInputStream>& x,
                                 std::int32_t length) = 0;
    virtual void setCharacterStream(std::int32_t parameterIndex, const ovra::Reference<ovra::XInputStream>& x,
                                    std::int32_t length) = 0;
    virtual void setObject(std::int32_t parameterIndex, const ovra::Any& x) = 0;
    // The value converted for the DataType code targetSqlType.
    virtual void setObjectWithInfo(std::int32_t parameterIndex, const ovra::Any& x, std::int32_t targetSqlType,
                                   std::int32_t scale) = 0;
    virtual void setRef(std::int32_t parameterIndex, const ovra::Reference<XRef>& x) = 0;
    virtual void setBlob(std::int32_t parameterIndex, const ovra::Reference<XBlob>& x) = 0;
    virtual void setClob(std::int32_t parameterIndex, const ovra::Reference<XClob>& x) = 0;
    virtual void setArray(std::int32_t parameterIndex, const ovra::Reference<XArray>& x) = 0;
    virtual void clearParameters() = 0;
};

// Batches of one prepared statement with different parameter values.
class XPreparedBatchExecution : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XPreparedBatchExecution)
    // Adds the current parameter values.
    virtual void addBatch() = 0;
    virtual void clearBatch() = 0;
    virtual ovra::Sequence<std::int32_t> executeBatch() = 0;
};

} // namespace tolq

// Completes XConnection for users of getConnection (the two headers refer to each other).
#include <tolq/connection.hpp>
