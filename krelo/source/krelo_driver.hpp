#pragma once

// The driver the host's connectivity layer talks to first: which URLs are its
// own, the connection properties it describes, and the connections it opens.
// It loads Connector/C++ at its first connect, so the component can be loaded
// where the client library is missing.

#include "krelo_lifetime.hpp"

#include <ovra/implbase.hpp>
#include <ovra/module.hpp>
#include <tolq/driver.hpp>

#include <cppconn/driver.h>

#include <vector>

namespace connectivity::krelo {

using KreloDriver_Base = ovra::WeakComponentImplHelper<tolq::XDriver, ovra::XServiceInfo>;

// The entry of the host's connectivity layer: accepts "tolq:krelo:" URLs and
// opens connections through Connector/C++, which it loads at the first connect.
class KreloDriver : public KreloDriver_Base {
public:
    explicit KreloDriver(const ovra::Reference<ovra::XMultiServiceFactory>& serviceManager);

    static ovra::String getImplementationName_Static();
    static ovra::Sequence<ovra::String> getSupportedServiceNames_Static();

    // XDriver
    ovra::Reference<tolq::XConnection> connect(const ovra::String& url,
                                               const ovra::Sequence<ovra::PropertyValue>& info) override;
    bool acceptsURL(const ovra::String& url) override;
    ovra::Sequence<tolq::DriverPropertyInfo> getPropertyInfo(const ovra::String& url,
                                                             const ovra::Sequence<ovra::PropertyValue>& info) override;
    std::int32_t getMajorVersion() override;
    std::int32_t getMinorVersion() override;

    // XServiceInfo
    ovra::String getImplementationName() override;
    bool supportsService(const ovra::String& serviceName) override;
    ovra::Sequence<ovra::String> getSupportedServiceNames() override;

    const ovra::Reference<ovra::XMultiServiceFactory>& getServiceManager() const noexcept { return serviceManager; }

protected:
    ~KreloDriver() override;
    void disposing() override;

private:
    // Loads the client library once and obtains its driver object.
    void ensureClientDriver();
    // ensureClientDriver under the driver mutex, once; the client's driver object.
    sql::Driver* loadedClientDriver();
    // Whether dispose has begun, read under the driver mutex.
    bool disposedOrDisposing();

    ovra::Reference<ovra::XMultiServiceFactory> serviceManager;
    ovra::Mutex mutex;
    WeakChildren connections;
    ovra::ModuleHandle clientLibrary = nullptr;
    bool clientLoadAttempted = false;
    sql::Driver* clientDriver = nullptr;
};

} // namespace connectivity::krelo
