#pragma once

// One server connection as the host sees it: opened from the URL and the
// connection properties (construct), then its statements, transactions,
// isolation, schema and metadata. It owns the Connector/C++ connection and
// the client lock that every object made from it shares, and the record of
// session settings those objects read.

#include "krelo_clientlock.hpp"
#include "krelo_lifetime.hpp"
#include "krelo_tools.hpp"

#include <tolq/connection.hpp>

#include <cppconn/connection.h>
#include <cppconn/driver.h>

#include <memory>
#include <mutex>
#include <vector>

namespace connectivity::krelo {

class KreloDriver;

// What every object made from a connection reads. Fixed after construct,
// except readOnly.
struct SessionSettings {
    ovra::TextEncoding encoding = ovra::TEXTENCODING_UTF8;
    // Held around every use of clientConnection and of the Connector/C++
    // objects made from it; shared by them all, so it outlives each.
    SharedClientLock clientLock = std::make_shared<ClientLock>();
    ClientOwned<sql::Connection> clientConnection{nullptr, ClientDeleter{clientLock}};
    ovra::String schema;
    ovra::String connectionUrl;
    bool readOnly = false;
};

using OConnection_Base = ovra::WeakComponentImplHelper<tolq::XConnection, tolq::XWarningsSupplier, ovra::XServiceInfo>;

class OConnection : public OBase_Mutex,
                    public OConnection_Base,
                    public OSubComponent<KreloDriver> {
public:
    OConnection(KreloDriver& driver, sql::Driver* clientDriver);

    // Opens and prepares the server connection; called once, right after construction.
    virtual void construct(const ovra::String& url, const ovra::Sequence<ovra::PropertyValue>& info);

    void release() noexcept override;

    // XConnection
    void close() override;
    ovra::Reference<tolq::XStatement> createStatement() override;
    ovra::Reference<tolq::XPreparedStatement> prepareStatement(const ovra::String& sql) override;
    ovra::Reference<tolq::XPreparedStatement> prepareCall(const ovra::String& sql) override;
    ovra::String nativeSQL(const ovra::String& sql) override;
    void setAutoCommit(bool autoCommit) override;
    bool getAutoCommit() override;
    void commit() override;
    void rollback() override;
    bool isClosed() override;
    ovra::Reference<tolq::XDatabaseMetaData> getMetaData() override;
    void setReadOnly(bool readOnly) override;
    bool isReadOnly() override;
    void setCatalog(const ovra::String& catalog) override;
    ovra::String getCatalog() override;
    void setTransactionIsolation(std::int32_t level) override;
    std::int32_t getTransactionIsolation() override;
    ovra::Reference<ovra::XNameAccess> getTypeMap() override;
    void setTypeMap(const ovra::Reference<ovra::XNameAccess>& typeMap) override;

    // XWarningsSupplier
    ovra::Any getWarnings() override;
    void clearWarnings() override;

    // XServiceInfo
    ovra::String getImplementationName() override;
    bool supportsService(const ovra::String& serviceName) override;
    ovra::Sequence<ovra::String> getSupportedServiceNames() override;

    // For the guarded frame.
    static constexpr WhileDisposing whileDisposing = WhileDisposing::Accept;
    ovra::XInterface* boundaryContext() noexcept { return static_cast<tolq::XConnection*>(this); }
    ovra::TextEncoding encoding() const noexcept { return settings.encoding; }

    // For the objects made from this connection.
    const SessionSettings& getSettings() const noexcept { return settings; }
    // The statement text with its named parameters replaced through the host
    // service; the text as written when the service is missing or fails.
    // Safe from any thread; takes no connection lock.
    ovra::String substituteStatementText(const ovra::String& sql);
    // major * 10000 + minor * 100 + patch.
    std::int32_t getMysqlVersion();
    KreloDriver& getDriver() const noexcept { return *parentReference; }
    ovra::Reference<ovra::XMultiServiceFactory> getServiceManager() const;

protected:
    ~OConnection() override;
    void disposing() override;

private:
    // Runs work() holding the client lock.
    template <typename Work>
    decltype(auto) onClient(Work&& work) {
        return settings.clientLock->run(std::forward<Work>(work));
    }
    // The substitution service, created on first use; empty while it cannot be created.
    ovra::Reference<ovra::XStringSubstitution> currentParameterSubstitution();
    ovra::Reference<ovra::XStringSubstitution> createParameterSubstitution();

    SessionSettings settings;
    ovra::Reference<ovra::XNameAccess> typeMap;
    std::mutex substitutionMutex; // guards parameterSubstitution only
    ovra::Reference<ovra::XStringSubstitution> parameterSubstitution;
    ovra::WeakReference<tolq::XDatabaseMetaData> metaData;
    WeakChildren statements;
    sql::Driver* clientDriver;
};

} // namespace connectivity::krelo
