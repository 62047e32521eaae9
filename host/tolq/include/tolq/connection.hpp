#pragma once

// A session with one database: statements, transactions and metadata.

#include <tolq/common.hpp>
#include <tolq/types.hpp>

namespace tolq {

class XStatement;
class XPreparedStatement;
class XDatabaseMetaData;

class XConnection : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XConnection)
    virtual void close() = 0;
    virtual ovra::Reference<XStatement> createStatement() = 0;
    virtual ovra::Reference<XPreparedStatement> prepareStatement(const ovra::String& sql) = 0;
    // A statement that calls a stored procedure.
    virtual ovra::Reference<XPreparedStatement> prepareCall(const ovra::String& sql) = 0;
    // The statement text as the database will run it.
    virtual ovra::String nativeSQL(const ovra::String& sql) = 0;
    virtual void setAutoCommit(bool autoCommit) = 0;
    virtual bool getAutoCommit() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool isClosed() = 0;
    virtual ovra::Reference<XDatabaseMetaData> getMetaData() = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual bool isReadOnly() = 0;
    virtual void setCatalog(const ovra::String& catalog) = 0;
    virtual ovra::String getCatalog() = 0;
    // A TransactionIsolation level.
    virtual void setTransactionIsolation(std::int32_t level) = 0;
    virtual std::int32_t getTransactionIsolation() = 0;
    // The mapping of SQL type names to the types that represent them.
    virtual ovra::Reference<ovra::XNameAccess> getTypeMap() = 0;
    virtual void setTypeMap(const ovra::Reference<ovra::XNameAccess>& typeMap) = 0;
};

} // namespace tolq

// Completes the statement and metadata interfaces that XConnection hands out.
#include <tolq/databasemetadata.hpp>
#include <tolq/statement.hpp>
