#include "krelo_driver.hpp"

#include "krelo_connection.hpp"
#include "krelo_tools.hpp"

#include <utility>

namespace connectivity::krelo {

namespace {

constexpr std::u16string_view urlPrefix = u"tolq:krelo:";
// The platform's file name of Connector/C++ 1.1. The load errors below keep
// "mysqlcppconn.dll", the name of the platform the driver was first built
// for: it is the text the host has always shown, and callers match on it.
constexpr const char* clientLibraryFile = "libmysqlcppconn.so.7";
constexpr const char* clientDriverEntry = "sql_mysql_get_driver_instance";

using ClientDriverEntry = void* (*)();

[[noreturn]] void raiseClientLoadError(const char* message, KreloDriver* driver) {
    raiseUnableToConnect(message, static_cast<tolq::XDriver*>(driver));
}

tolq::DriverPropertyInfo requiredProperty(const char* name, const char* description, const char* defaultValue) {
    tolq::DriverPropertyInfo info;
    info.Name = ovra::String::fromAscii(name);
    info.Description = ovra::String::fromAscii(description);
    info.IsRequired = true;
    info.Value = ovra::String::fromAscii(defaultValue);
    return info;
}

} // namespace

// The mutex is a member built after the base; the base only keeps a reference
// to it and does not lock it before the constructor body or after the destructor body.
KreloDriver::KreloDriver(const ovra::Reference<ovra::XMultiServiceFactory>& serviceManager)
    : KreloDriver_Base(mutex), serviceManager(serviceManager) {}

KreloDriver::~KreloDriver() = default;

ovra::String KreloDriver::getImplementationName_Static() {
    return ovra::String::fromAscii("com.vesk.orlin.comp.tolq.krelo.KreloDriver");
}

ovra::Sequence<ovra::String> KreloDriver::getSupportedServiceNames_Static() {
    return {ovra::String::fromAscii("com.vesk.orlin.tolq.Driver")};
}

void KreloDriver::disposing() {
    ovra::MutexGuard guard(mutex);
    connections.disposeAll();
    KreloDriver_Base::disposing();
}

void KreloDriver::ensureClientDriver() {
    if (!clientLoadAttempted) {
        // Any address inside this library locates its directory.
        clientLibrary = ovra::loadModuleRelative(reinterpret_cast<const void*>(&raiseClientLoadError),
                                                 clientLibraryFile);
        clientLoadAttempted = true;
    }
    if (!clientLibrary) raiseClientLoadError("Unable to load the mysqlcppconn.dll library.", this);
    auto entry = reinterpret_cast<ClientDriverEntry>(ovra::getModuleSymbol(clientLibrary, clientDriverEntry));
    if (!entry) raiseClientLoadError("mysqlcppconn.dll is invalid: missing the driver factory function.", this);
    clientDriver = static_cast<sql::Driver*>(entry());
    if (!clientDriver) raiseClientLoadError("Unable to obtain the MySQL_Driver instance from Connector/C++.", this);
}

sql::Driver* KreloDriver::loadedClientDriver() {
    ovra::MutexGuard guard(mutex);
    if (!clientDriver) ensureClientDriver();
    return clientDriver;
}

// The driver mutex guards the one-time load and the list only: connects run
// side by side, so one that waits on a server that does not answer delays no
// other. Connector/C++'s driver object serves parallel connects once it exists.
ovra::Reference<tolq::XConnection> KreloDriver::connect(const ovra::String& url,
                                                        const ovra::Sequence<ovra::PropertyValue>& info) {
    if (!acceptsURL(url)) return {};
    sql::Driver* const client = loadedClientDriver();
    const bool startedBeforeDisposal = !disposedOrDisposing();
    ovra::Reference<tolq::XConnection> connection =
        withinBoundary("KreloDriver::connect", static_cast<tolq::XDriver*>(this), ovra::TEXTENCODING_UTF8,
                       ClientErrorOnly, [&] {
                           OConnection* created = new OConnection(*this, client);
                           ovra::Reference<tolq::XConnection> opened(created);
                           try {
                               created->construct(url, info);
                           } catch (...) {
                               // The failure's context may keep the half-built connection
                               // alive; it must not be usable.
                               created->dispose();
                               throw;
                           }
                           return opened;
                       });
    ovra::MutexGuard guard(mutex);
    // A connect under way while the driver was disposed ends as if it had
    // come first: its connection is disposed with the others. (One begun
    // after the disposal is not refused.)
    if (startedBeforeDisposal && broadcastHelper.disposedOrDisposing()) {
        ovra::Reference<ovra::XComponent>(connection, ovra::Query)->dispose();
        return connection;
    }
    connections.remember(connection.get());
    return connection;
}

bool KreloDriver::disposedOrDisposing() {
    ovra::MutexGuard guard(mutex);
    return broadcastHelper.disposedOrDisposing();
}

bool KreloDriver::acceptsURL(const ovra::String& url) { return url.startsWith(urlPrefix); }

ovra::Sequence<tolq::DriverPropertyInfo> KreloDriver::getPropertyInfo(const ovra::String& url,
                                                                      const ovra::Sequence<ovra::PropertyValue>&) {
    if (!acceptsURL(url)) return {};
    return {requiredProperty("Hostname", "Name of host", "localhost"), requiredProperty("Port", "Port", "3306")};
}

std::int32_t KreloDriver::getMajorVersion() { return 1; }

std::int32_t KreloDriver::getMinorVersion() { return 0; }

ovra::String KreloDriver::getImplementationName() { return getImplementationName_Static(); }

bool KreloDriver::supportsService(const ovra::String& serviceName) {
    return listsService(getSupportedServiceNames_Static(), serviceName);
}

ovra::Sequence<ovra::String> KreloDriver::getSupportedServiceNames() { return getSupportedServiceNames_Static(); }

} // namespace connectivity::krelo
