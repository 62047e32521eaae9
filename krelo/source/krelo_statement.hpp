#pragma once

// Plain statements and the base they share with prepared statements.

#include "krelo_connection.hpp"
#include "krelo_lifetime.hpp"
#include "krelo_tools.hpp"

#include <ovra/propertyset.hpp>
#include <tolq/statement.hpp>

#include <cppconn/resultset.h>
#include <cppconn/statement.h>

#include <memory>

namespace connectivity::krelo {

class OResultSet;

using OCommonStatement_Base = ovra::WeakComponentImplHelper<tolq::XStatement, tolq::XWarningsSupplier,
                                                            ovra::XCancellable, tolq::XCloseable,
                                                            tolq::XMultipleResults>;

class OCommonStatement : public OBase_Mutex,
                         public OCommonStatement_Base,
                         public ovra::OPropertySetHelper,
                         public OPropertyArrayUsageHelper<OCommonStatement>,
                         public OSubComponent<OConnection> {
public:
    OCommonStatement(OConnection* connection, std::shared_ptr<sql::Statement> clientStatement);

    // XInterface
    ovra::Any queryInterface(const ovra::Type& type) override;
    void acquire() noexcept override;
    void release() noexcept override;

    // XTypeProvider
    ovra::Sequence<ovra::Type> getTypes() override;
    ovra::Sequence<std::int8_t> getImplementationId() override;

    // XPropertySet, XMultiPropertySet
    ovra::Reference<ovra::XPropertySetInfo> getPropertySetInfo() override;

    // XStatement
    ovra::Reference<tolq::XResultSet> executeQuery(const ovra::String& sql) override;
    std::int32_t executeUpdate(const ovra::String& sql) override;
    bool execute(const ovra::String& sql) override;
    ovra::Reference<tolq::XConnection> getConnection() override;

    // XWarningsSupplier
    ovra::Any getWarnings() override;
    void clearWarnings() override;

    // XCancellable
    void cancel() override;

    // XCloseable
    void close() override;

    // XMultipleResults
    ovra::Reference<tolq::XResultSet> getResultSet() override;
    std::int32_t getUpdateCount() override;
    bool getMoreResults() override;

    // For the guarded frame.
    static constexpr WhileDisposing whileDisposing = WhileDisposing::Refuse;
    ovra::XInterface* boundaryContext() noexcept { return static_cast<tolq::XStatement*>(this); }
    ovra::TextEncoding encoding() const noexcept { return textEncoding; }

protected:
    ~OCommonStatement() override;
    void disposing() override;

    // Runs work() holding the connection's client lock: around every call to
    // clientStatement and every result it hands out.
    template <typename Work>
    decltype(auto) onClient(Work&& work) {
        // Released through the member read anew after the work, not through
        // a pointer kept across it: a saved register less in every execution.
        struct Hold {
            OCommonStatement& statement;
            ~Hold() { statement.clientLock->unlock(); }
        };
        clientLock->lock();
        const Hold hold{*this};
        return work();
    }
    // Takes over a Connector/C++ result set (called under the client lock):
    // from here on it is deleted under that lock, whoever lets it go last.
    std::shared_ptr<sql::ResultSet> ownResult(sql::ResultSet* clientResultSet) const {
        return shareClient(clientResultSet, clientLock);
    }
    // Wraps a Connector/C++ result set; called without the client lock. No
    // result set gives an empty reference.
    ovra::Reference<OResultSet> makeResultSet(std::shared_ptr<sql::ResultSet> clientResultSet,
                                              bool readsThroughStatement = false);

    // Connector/C++ leaves the rows of an execute on the wire until they are
    // asked for; any other command on the connection would then fail for good
    // ("Commands out of sync"). So the rows are taken at once and held for
    // getResultSet. Every execution first drops rows nobody asked for.
    void dropPendingResult() noexcept {
        // Mostly there is none: then nothing is written.
        if (pendingResult) pendingResult.reset();
    }
    // After clientStatement's execute, under the client lock: holds its rows
    // when it yielded some; returns `yieldedRows`.
    bool holdResultIf(bool yieldedRows);
    bool holdsResult() const noexcept { return pendingResult != nullptr; }
    std::shared_ptr<sql::ResultSet> takePendingResult() noexcept { return std::move(pendingResult); }

    // OPropertySetHelper
    using ovra::OPropertySetHelper::getFastPropertyValue;
    void getFastPropertyValue(ovra::Any& value, std::int32_t handle) const override;
    ovra::IPropertyArrayHelper& getInfoHelper() override;
    bool convertFastPropertyValue(ovra::Any& convertedValue, ovra::Any& oldValue, std::int32_t handle,
                                  const ovra::Any& value) override;
    void setFastPropertyValue_NoBroadcast(std::int32_t handle, const ovra::Any& value) override;

    // OPropertyArrayUsageHelper
    ovra::IPropertyArrayHelper* createArrayHelper() const override;

    // The connection, while the statement is open (the frame sees to that).
    OConnection& connection() const noexcept { return *parentReference; }

    tolq::SQLWarning lastWarning;
    // Shared so that a prepared statement's metadata object can keep the
    // Connector/C++ statement alive after disposal gives up this share.
    std::shared_ptr<sql::Statement> clientStatement;

private:
    std::shared_ptr<sql::ResultSet> pendingResult;
    const SharedClientLock clientLock;
    // The connection's, kept so the frame can translate errors once the connection is dropped.
    const ovra::TextEncoding textEncoding;
};

class OStatement : public OCommonStatement, public tolq::XBatchExecution, public ovra::XServiceInfo {
public:
    OStatement(OConnection* connection, std::shared_ptr<sql::Statement> clientStatement);

    // XInterface: answers XBatchExecution, then what the common statement answers.
    // XServiceInfo is implemented but, by design of this class, not answered.
    ovra::Any queryInterface(const ovra::Type& type) override;
    void acquire() noexcept override;
    void release() noexcept override;

    // XBatchExecution
    void addBatch(const ovra::String& sql) override;
    void clearBatch() override;
    ovra::Sequence<std::int32_t> executeBatch() override;

    // XServiceInfo
    ovra::String getImplementationName() override;
    bool supportsService(const ovra::String& serviceName) override;
    ovra::Sequence<ovra::String> getSupportedServiceNames() override;

protected:
    ~OStatement() override = default;
};

} // namespace connectivity::krelo
