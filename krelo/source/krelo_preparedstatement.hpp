#pragma once

// Prepared statements: parameter values set through the host's XParameters and
// handed to the Connector/C++ prepared statement as typed calls.

#include "krelo_conversions.hpp"
#include "krelo_resultset.hpp"
#include "krelo_statement.hpp"

#include <ovra/implbase.hpp>
#include <tolq/resultset.hpp>
#include <tolq/statement.hpp>

#include <cppconn/prepared_statement.h>

#include <memory>
#include <string_view>
#include <vector>

namespace connectivity::krelo {

// XParameters first, and these bases before the common statement's: the
// object then starts with it, and a setter called through it (the hottest
// calls) needs no thunk to adjust `this`.
using OPreparedStatement_Base =
    ovra::ImplHelper<tolq::XParameters, tolq::XPreparedStatement, tolq::XPreparedBatchExecution,
                     tolq::XResultSetMetaDataSupplier, ovra::XServiceInfo>;

class OPreparedStatement : public OPreparedStatement_Base, public OCommonStatement {
public:
    // Reads the number of parameter markers; a Connector/C++ failure there is
    // raised as the host SQLException and no statement is made. `statementText`
    // is the text prepared, looked at only to see whether it calls a procedure.
    OPreparedStatement(OConnection* connection, std::shared_ptr<sql::PreparedStatement> clientStatement,
                       std::string_view statementText);

    // XInterface: what the common statement answers, then the interfaces above.
    ovra::Any queryInterface(const ovra::Type& type) override;
    void acquire() noexcept override;
    void release() noexcept override;

    // XTypeProvider
    ovra::Sequence<ovra::Type> getTypes() override;

    // XStatement: the text forms stay those of the common statement.
    using OCommonStatement::execute;
    using OCommonStatement::executeQuery;
    using OCommonStatement::executeUpdate;

    // XPreparedStatement
    ovra::Reference<tolq::XResultSet> executeQuery() override;
    std::int32_t executeUpdate() override;
    bool execute() override;
    ovra::Reference<tolq::XConnection> getConnection() override;

    // XParameters
    void setNull(std::int32_t parameterIndex, std::int32_t sqlType) override;
    void setObjectNull(std::int32_t parameterIndex, std::int32_t sqlType, const ovra::String& typeName) override;
    void setBoolean(std::int32_t parameterIndex, bool x) override;
    void setByte(std::int32_t parameterIndex, std::int8_t x) override;
    void setShort(std::int32_t parameterIndex, std::int16_t x) override;
    void setInt(std::int32_t parameterIndex, std::int32_t x) override;
    void setLong(std::int32_t parameterIndex, std::int64_t x) override;
    void setFloat(std::int32_t parameterIndex, float x) override;
    void setDouble(std::int32_t parameterIndex, double x) override;
    void setString(std::int32_t parameterIndex, const ovra::String& x) override;
    void setBytes(std::int32_t parameterIndex, const ovra::Sequence<std::int8_t>& x) override;
    void setDate(std::int32_t parameterIndex, const tolq::Date& x) override;
    void setTime(std::int32_t parameterIndex, const tolq::Time& x) override;
    void setTimestamp(std::int32_t parameterIndex, const tolq::DateTime& x) override;
    void setBinaryStream(std::int32_t parameterIndex, const ovra::Reference<ovra::XInputStream>& x,
                         std::int32_t length) override;
    void setCharacterStream(std::int32_t parameterIndex, const ovra::Reference<ovra::XInputStream>& x,
                            std::int32_t length) override;
    void setObject(std::int32_t parameterIndex, const ovra::Any& x) override;
    void setObjectWithInfo(std::int32_t parameterIndex, const ovra::Any& x, std::int32_t targetSqlType,
                           std::int32_t scale) override;
    void setRef(std::int32_t parameterIndex, const ovra::Reference<tolq::XRef>& x) override;
    void setBlob(std::int32_t parameterIndex, const ovra::Reference<tolq::XBlob>& x) override;
    void setClob(std::int32_t parameterIndex, const ovra::Reference<tolq::XClob>& x) override;
    void setArray(std::int32_t parameterIndex, const ovra::Reference<tolq::XArray>& x) override;
    void clearParameters() override;

    // XPreparedBatchExecution
    void addBatch() override;
    void clearBatch() override;
    ovra::Sequence<std::int32_t> executeBatch() override;

    // XResultSetMetaDataSupplier
    ovra::Reference<tolq::XResultSetMetaData> getMetaData() override;

    // XMultipleResults: the rows of the latest execute, once; else nothing.
    ovra::Reference<tolq::XResultSet> getResultSet() override;

    // XCloseable: clears warnings and parameters before closing; a failure of
    // either leaves the statement open and is not reported.
    void close() override;

    // XServiceInfo
    ovra::String getImplementationName() override;
    bool supportsService(const ovra::String& serviceName) override;
    ovra::Sequence<ovra::String> getSupportedServiceNames() override;

protected:
    ~OPreparedStatement() override = default;
    void disposing() override;
    // From here on every setter is refused (the parameter count is 0).
    void disposalBegins() noexcept override;

private:
    // The result sets handed out read through this statement's handle; each
    // execution and the disposal detach the live ones first (OResultSet::detach).
    ovra::Reference<tolq::XResultSet> handOut(const ovra::Reference<OResultSet>& resultSet);
    void detachResultSets(OResultSet::Detachment reason) noexcept;
    // Before every execution: rows nobody asked for go, result sets handed out stop serving.
    void leaveEarlierResults() noexcept;
    // After an execution that yielded rows, under the client lock: deletes
    // `current`, its result set, then reads and deletes every further result,
    // so that nothing is left unread on the connection.
    void discardResults(std::shared_ptr<sql::ResultSet> current);
    // The same from the execution's current result on; out of line, so that
    // an execution keeps nothing for this rare way.
    [[gnu::noinline]] void discardCurrentResults();
    // A procedure's rows sit in this statement's handle, and reading past them
    // to the procedure's further results deletes them; left unread, those
    // results block every later command on the connection. So the rows of a
    // prepared CALL are discarded with the rest and the execution is refused.
    [[noreturn]] void refuseRowsOfProcedure(const char* operationName);

    // The one path of every setter: the guarded frame named `setterName`
    // (waiting aside: `Setter`, the public setter, is called again with
    // `parameterIndex` and `x` once another thread's hold ends), the index
    // check, then `work` with the parameter's index. Without
    // the client lock: Connector/C++'s setters only fill its statement's own
    // parameter buffers (no server, no connection state), which nothing but
    // this object's operations touch, under its mutex; the execution that
    // sends them holds the client lock.
    template <auto Setter, typename Value, typename Work>
    void setParameter(const char* setterName, std::int32_t parameterIndex, const Value& x, Work&& work);
    // A setter this driver does not support, after the same checks.
    void refuseParameter(const char* setterName, std::int32_t parameterIndex);
    // Throws "Parameter index out of range" unless 1 <= index <=
    // parameterCount, and DisposedException once disposal has begun (the
    // count is 0 from then on): the setters' only disposed check.
    void checkColumnIndex(std::int32_t parameterIndex) {
        // One unsigned compare: 0 and negative indexes wrap past any count.
        if (static_cast<std::uint32_t>(parameterIndex) - 1 < static_cast<std::uint32_t>(parameterCount)) [[likely]]
            return;
        refuseParameterIndex();
    }
    [[noreturn]] void refuseParameterIndex();
    [[noreturn]] void raiseInvalidObject();
    // `text` as the value of parameter `index`, the way Connector/C++'s
    // setDateTime takes date and time texts.
    void setDateTimeText(unsigned int index, const TimeText& text);
    // The same for a text of at most a client string's small capacity, which
    // `write(out)` writes into that string's own buffer (of that capacity),
    // answering the text's end: no copy, no allocation.
    template <typename Write>
    void setSmallDateTimeText(unsigned int index, Write&& write);

    // Only valid while the statement is open (the guarded frame sees to that).
    sql::PreparedStatement& clientPrepared() noexcept {
        return static_cast<sql::PreparedStatement&>(*clientStatement);
    }

    // The statement's parameter markers while it is live; 0 once its
    // disposal begins (disposalBegins), so that the index compare refuses
    // every index then.
    std::int32_t parameterCount = 0;
    // What string parameters (and long date-time texts) are written into
    // before Connector/C++ copies them: kept from call to call, so that
    // setting one costs no allocation; storage that a long text grew is given
    // back after it.
    sql::SQLString parameterText;
    // Only a CALL answers a prepared execution with more than one result.
    const bool callsProcedure;
    ovra::Reference<tolq::XResultSetMetaData> resultMetaData;
    // Every execution detaches and forgets them all, so this holds only
    // result sets of the current execution.
    std::vector<WeakObject<OResultSet>> handedOut;
};

} // namespace connectivity::krelo
