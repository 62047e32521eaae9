#include "krelo_connection.hpp"

#include "krelo_connectionproperties.hpp"
#include "krelo_conversions.hpp"
#include "krelo_databasemetadata.hpp"
#include "krelo_driver.hpp"
#include "krelo_failover.hpp"
#include "krelo_preparedstatement.hpp"
#include "krelo_statement.hpp"

#include <tolq/helperservices.hpp>

#include <cppconn/metadata.h>
#include <cppconn/statement.h>

#include <utility>

namespace connectivity::krelo {

namespace {

constexpr std::u16string_view urlPrefix = u"tolq:krelo:";
constexpr std::int32_t minimumServerVersion = 40100;
// The client library's code for a host it cannot resolve (CR_UNKNOWN_HOST).
constexpr std::int32_t unknownServerHost = 2005;
// Servers from 5.5.3 on know utf8mb4; older ones only the three-byte utf8.
constexpr std::int32_t firstServerWithUtf8mb4 = 50503;
// ANSI_QUOTES joins the mode the server's administrator chose: replacing the
// whole mode would turn strict mode off and let truncations pass as success.
// NULLIF keeps an empty mode from leaving a stray comma.
constexpr const char* addAnsiQuotesToSqlMode =
    "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'ANSI_QUOTES')";

struct ServerAddress {
    ovra::String host = ovra::String::fromAscii("localhost");
    std::int32_t port = 3306;
    ovra::String schema;
};

// The text between `from` and the next `separator` (or the end).
ovra::String segmentUpTo(const ovra::String& text, std::int32_t from, char16_t separator) {
    const std::int32_t end = text.indexOf(separator, from);
    return end < 0 ? text.copy(from) : text.copy(from, end - from);
}

// host[:port[:...]][/schema[/...]] after the prefix; an empty host keeps every default.
ServerAddress parseServerAddress(const ovra::String& url) {
    ServerAddress address;
    if (!url.startsWith(urlPrefix)) return address;
    const ovra::String rest = url.copy(static_cast<std::int32_t>(urlPrefix.size()));
    const std::int32_t slash = rest.indexOf(u'/');
    const ovra::String hostAndPort = slash < 0 ? rest : rest.copy(0, slash);
    const ovra::String schema = slash < 0 ? ovra::String() : segmentUpTo(rest, slash + 1, u'/');
    if (hostAndPort.isEmpty()) return address;
    const std::int32_t colon = hostAndPort.indexOf(u':');
    const ovra::String host = colon < 0 ? hostAndPort : hostAndPort.copy(0, colon);
    const ovra::String port = colon < 0 ? ovra::String() : segmentUpTo(hostAndPort, colon + 1, u':');
    if (host.isEmpty()) return address;
    address.host = host;
    if (!port.isEmpty()) address.port = port.toInt32();
    if (!schema.isEmpty()) address.schema = schema;
    return address;
}


// The URL of the host a connection reached: its host and port, and the schema.
ovra::String urlOf(const HostAndPort& host, const ovra::String& schema) {
    ovra::StringBuilder url;
    url.append(urlPrefix).append(host.host).append(u':').append(static_cast<std::int64_t>(host.port));
    if (!schema.isEmpty()) url.append(u'/').append(schema);
    return url.makeString();
}

// The driver's own copies of the password for one connect: its client text
// and the option map's entry, which is filled in place so that no further
// copy is made on the way in. Both are wiped when this goes, whether the
// connect succeeded or not. (Connector/C++ keeps copies of its own.)
class PasswordCopies {
public:
    // Converted straight into its member, in room reserved for the longest
    // conversion (the growth steps of a text beyond ASCII included), so no
    // other copy is made and no buffer holding part of it is freed on the way.
    PasswordCopies(sql::ConnectOptionsMap& options, const ovra::String& password, ovra::TextEncoding encoding)
        : options(options) {
        text.reserve(6 * password.view().size() + 16);
        ovra::fromUtf16(password.view(), encoding, text, ovra::ZeroUnits::EndText);
        options["password"] = sql::SQLString();
        *options["password"].get<sql::SQLString>() = this->text;
    }
    PasswordCopies(const PasswordCopies&) = delete;
    PasswordCopies& operator=(const PasswordCopies&) = delete;
    ~PasswordCopies() {
        wipeSecret(text);
        try {
            const auto entry = options.find("password");
            if (entry != options.end())
                wipeSecret(const_cast<std::string&>(entry->second.get<sql::SQLString>()->asStdString()));
        } catch (const sql::InvalidArgumentException&) {
            // The client replaced the entry by one of another type: no text of ours left in it.
        }
    }

private:
    sql::ConnectOptionsMap& options;
    std::string text;
};

// Connector/C++'s commit, rollback and setAutoCommit drop the server's answer,
// so on a lost session they report success. The same commands sent as a
// statement report every failure.
void runTransactionCommand(sql::Connection& client, const char* command) {
    const std::unique_ptr<sql::Statement> statement(client.createStatement());
    statement->execute(command);
}

} // namespace

OConnection::OConnection(KreloDriver& driver, sql::Driver* clientDriver)
    : OConnection_Base(mutex),
      OSubComponent<KreloDriver>(&driver),
      clientDriver(clientDriver) {}

OConnection::~OConnection() {
    // Only a disposal that failed on the way here leaves the connection open;
    // finish it without close(), which would count references of an object
    // already being destroyed.
    if (!broadcastHelper.disposed()) {
        try {
            disposing();
        } catch (...) {
        }
    }
}

void OConnection::release() noexcept { OConnection_Base::release(); }

void OConnection::construct(const ovra::String& url, const ovra::Sequence<ovra::PropertyValue>& info) {
    ovra::MutexGuard guard(mutex);
    settings.encoding = ovra::TEXTENCODING_UTF8;
    const ServerAddress address = parseServerAddress(url);

    ConnectionProperties login;
    login.connectionUrl = url;
    readConnectionProperties(info, login, static_cast<tolq::XConnection*>(this));
    settings.connectionUrl = login.connectionUrl;

    // Connector/C++ reads a host beginning with "[" as a bracketed address,
    // and connects to localhost when the closing bracket is missing. No host
    // name begins so: it is refused the way the client refuses unknown hosts.
    if (address.host.startsWith(u"[")) {
        ovra::StringBuilder message;
        message.appendAscii("Unknown server host '").append(address.host).appendAscii("'");
        raiseSqlError(message.makeString(), boundaryContext(), SqlState::generalError, unknownServerHost);
    }

    withinBoundary("OConnection::construct", static_cast<tolq::XConnection*>(this), settings.encoding,
                   ClientErrorOnly, [&] {
                       const ovra::TextEncoding encoding = settings.encoding;
                       sql::ConnectOptionsMap options;
                       options["userName"] = sql::SQLString(toClientString(login.user, encoding));
                       const PasswordCopies password(options, login.password, encoding);
                       options["schema"] = sql::SQLString(toClientString(address.schema, encoding));
                       if (login.socketSupplied || login.pipeSupplied) {
                           const ovra::String& socket = login.socketSupplied ? login.localSocket : login.namedPipe;
                           options["socket"] = sql::SQLString(toClientString(socket, encoding));
                       }
                       // No server may ask this process for its files.
                       options["OPT_LOCAL_INFILE"] = 0;
                       addTransportOptions(login, encoding, options);
                       const std::vector<HostAndPort> hosts =
                           hostsToTry({address.host, address.port}, login.failoverHosts);
                       Reached reached = onClient([&] {
                           Reached first = connectToFirstReachable(*clientDriver, options, hosts, encoding);
                           ensureEncryptedAsRequired(login.sslMode, *first.connection,
                                                     static_cast<tolq::XConnection*>(this));
                           return first;
                       });
                       settings.clientConnection.reset(reached.connection.release());
                       // Truthful about where it went, unless the caller named the URL to report.
                       if (reached.index > 0 && settings.connectionUrl == url) {
                           settings.connectionUrl = urlOf(hosts[reached.index], address.schema);
                       }
                   });
    settings.schema = address.schema;

    const std::int32_t serverVersion = getMysqlVersion();
    if (serverVersion < minimumServerVersion) {
        raiseDriverError(ovra::String::fromAscii("Tarvex Velmora Connector requires MySQL Server 4.1 or above"),
                         boundaryContext(), 0);
    }

    // Outside the boundary: the driver reports failures here with itself as context.
    onClient([&] {
        const std::unique_ptr<sql::Statement> setup(settings.clientConnection->createStatement());
        setup->executeUpdate(addAnsiQuotesToSqlMode);
        // utf8 carries three bytes a character at most; utf8mb4 keeps the rest.
        setup->executeUpdate(serverVersion >= firstServerWithUtf8mb4 ? "SET NAMES utf8mb4" : "SET NAMES utf8");
    });
}

std::int32_t OConnection::getMysqlVersion() {
    return guarded(*this, "OConnection::getMysqlVersion", ClientErrorOnly, [&] {
        return onClient([&] {
            sql::DatabaseMetaData* metaData = settings.clientConnection->getMetaData();
            return static_cast<std::int32_t>(metaData->getDatabaseMajorVersion() * 10000 +
                                             metaData->getDatabaseMinorVersion() * 100 +
                                             metaData->getDatabasePatchVersion());
        });
    });
}

void OConnection::disposing() {
    ovra::MutexGuard guard(mutex);
    statements.disposeAll();
    metaData.clear();
    // The driver stays referenced until destruction (see krelo_lifetime.hpp).
    OConnection_Base::disposing();
}

void OConnection::close() {
    guarded(*this, "OConnection::close", ClientErrorOnly, [] {});
    dispose();
}

ovra::Reference<tolq::XStatement> OConnection::createStatement() {
    return guarded(*this, "OConnection::createStatement", ClientErrorOnly, [&] {
        std::shared_ptr<sql::Statement> clientStatement =
            onClient([&] { return shareClient(settings.clientConnection->createStatement(), settings.clientLock); });
        ovra::Reference<tolq::XStatement> statement(new OStatement(this, std::move(clientStatement)));
        statements.remember(statement.get());
        return statement;
    });
}

ovra::Reference<tolq::XPreparedStatement> OConnection::prepareStatement(const ovra::String& sql) {
    return guarded(*this, "OConnection::prepareStatement", ClientErrorOnly, [&] {
        const std::string clientText = toClientString(substituteStatementText(sql), settings.encoding);
        std::shared_ptr<sql::PreparedStatement> clientStatement = onClient(
            [&] { return shareClient(settings.clientConnection->prepareStatement(clientText), settings.clientLock); });
        ovra::Reference<tolq::XPreparedStatement> statement(
            new OPreparedStatement(this, std::move(clientStatement), clientText));
        statements.remember(statement.get());
        return statement;
    });
}

ovra::Reference<tolq::XPreparedStatement> OConnection::prepareCall(const ovra::String&) {
    guarded(*this, "OConnection::prepareCall", ClientErrorOnly,
            [&] { raiseFeatureNotImplemented("OConnection::prepareCall", boundaryContext()); });
    __builtin_unreachable();
}

ovra::String OConnection::nativeSQL(const ovra::String& sql) {
    // Not the frame: this one answers after close too, but not for a
    // connection whose set-up failed.
    ovra::MutexGuard guard(mutex);
    if (!settings.clientConnection) throw ovra::DisposedException();
    const ovra::String substituted = substituteStatementText(sql);
    return withinBoundary("OConnection::nativeSQL", boundaryContext(), settings.encoding, ClientErrorOnly, [&] {
        const std::string text = toClientString(substituted, settings.encoding);
        return toHostString(onClient([&] { return settings.clientConnection->nativeSQL(text); }), settings.encoding);
    });
}

void OConnection::setAutoCommit(bool autoCommit) {
    guarded(*this, "OConnection::setAutoCommit", ClientErrorOnly, [&] {
        onClient([&] {
            runTransactionCommand(*settings.clientConnection, autoCommit ? "SET autocommit=1" : "SET autocommit=0");
            // Keeps Connector/C++'s own flag, which getAutoCommit answers, in step.
            settings.clientConnection->setAutoCommit(autoCommit);
        });
    });
}

bool OConnection::getAutoCommit() {
    return guarded(*this, "OConnection::getAutoCommit", ClientErrorOnly,
                   [&] { return onClient([&] { return settings.clientConnection->getAutoCommit(); }); });
}

void OConnection::commit() {
    guarded(*this, "OConnection::commit", ClientErrorOnly,
            [&] { onClient([&] { runTransactionCommand(*settings.clientConnection, "COMMIT"); }); });
}

void OConnection::rollback() {
    guarded(*this, "OConnection::rollback", ClientErrorOnly,
            [&] { onClient([&] { runTransactionCommand(*settings.clientConnection, "ROLLBACK"); }); });
}

bool OConnection::isClosed() {
    ovra::MutexGuard guard(mutex);
    return broadcastHelper.disposed();
}

ovra::Reference<tolq::XDatabaseMetaData> OConnection::getMetaData() {
    return guarded(*this, "OConnection::getMetaData", ClientErrorOnly, [&] {
        // The same object for everyone while somebody holds it.
        ovra::Reference<tolq::XDatabaseMetaData> current = metaData.get();
        if (current.is()) return current;
        current = new ODatabaseMetaData(*this);
        metaData = current;
        return current;
    });
}

void OConnection::setReadOnly(bool readOnly) {
    guarded(*this, "OConnection::setReadOnly", ClientErrorOnly, [&] { settings.readOnly = readOnly; });
}

bool OConnection::isReadOnly() {
    return guarded(*this, "OConnection::isReadOnly", ClientErrorOnly, [&] { return settings.readOnly; });
}

void OConnection::setCatalog(const ovra::String& catalog) {
    guarded(*this, "OConnection::setCatalog", ClientErrorOnly, [&] {
        const std::string name = toClientString(catalog, settings.encoding);
        onClient([&] { settings.clientConnection->setSchema(name); });
    });
}

ovra::String OConnection::getCatalog() {
    return guarded(*this, "OConnection::getCatalog", ClientErrorOnly, [&] {
        return toHostString(onClient([&] { return settings.clientConnection->getSchema(); }), settings.encoding);
    });
}

void OConnection::setTransactionIsolation(std::int32_t level) {
    // NONE and what is no level at all ask for the strictest level.
    const auto clientLevel =
        static_cast<sql::enum_transaction_isolation>(toClientIsolation(level, sql::TRANSACTION_SERIALIZABLE));
    guarded(*this, "OConnection::setTransactionIsolation", ClientErrorOnly,
            [&] { onClient([&] { settings.clientConnection->setTransactionIsolation(clientLevel); }); });
}

std::int32_t OConnection::getTransactionIsolation() {
    return guarded(*this, "OConnection::getTransactionIsolation", ClientErrorOnly, [&] {
        return toHostIsolation(onClient([&] { return settings.clientConnection->getTransactionIsolation(); }));
    });
}

ovra::Reference<ovra::XNameAccess> OConnection::getTypeMap() {
    return guarded(*this, "OConnection::getTypeMap", ClientErrorOnly, [&] { return typeMap; });
}

void OConnection::setTypeMap(const ovra::Reference<ovra::XNameAccess>& map) {
    guarded(*this, "OConnection::setTypeMap", ClientErrorOnly, [&] { typeMap = map; });
}

ovra::Any OConnection::getWarnings() { return ovra::Any(); }

void OConnection::clearWarnings() {}

ovra::String OConnection::getImplementationName() {
    return ovra::String::fromAscii("com.vesk.orlin.tolq.drivers.krelo.OConnection");
}

bool OConnection::supportsService(const ovra::String& serviceName) {
    return listsService(getSupportedServiceNames(), serviceName);
}

ovra::Sequence<ovra::String> OConnection::getSupportedServiceNames() {
    return {ovra::String::fromAscii("com.vesk.orlin.tolq.Connection")};
}

ovra::Reference<ovra::XMultiServiceFactory> OConnection::getServiceManager() const {
    return parentReference->getServiceManager();
}

ovra::Reference<ovra::XStringSubstitution> OConnection::createParameterSubstitution() {
    try {
        ovra::NamedValue activeConnection;
        activeConnection.Name = ovra::String(tolq::helper::ACTIVE_CONNECTION_ARGUMENT);
        activeConnection.Value = ovra::Any(ovra::Reference<tolq::XConnection>(static_cast<tolq::XConnection*>(this)));
        const ovra::Reference<ovra::XMultiServiceFactory> serviceManager = getServiceManager();
        if (!serviceManager.is()) return {};
        const ovra::Reference<ovra::XInterface> created = serviceManager->createInstanceWithArguments(
            ovra::String(tolq::helper::PARAMETER_SUBSTITUTION_SERVICE), {ovra::Any(activeConnection)});
        return ovra::Reference<ovra::XStringSubstitution>(created, ovra::Query);
    } catch (const ovra::Exception&) {
        // Without the service the text is used as written; creation is tried again next time.
        return {};
    }
}

ovra::Reference<ovra::XStringSubstitution> OConnection::currentParameterSubstitution() {
    {
        std::lock_guard<std::mutex> guard(substitutionMutex);
        if (parameterSubstitution.is()) return parameterSubstitution;
    }
    // Created without the lock: the service may call back into this connection.
    ovra::Reference<ovra::XStringSubstitution> created = createParameterSubstitution();
    if (!created.is()) return created;
    std::lock_guard<std::mutex> guard(substitutionMutex);
    if (!parameterSubstitution.is()) parameterSubstitution = std::move(created);
    return parameterSubstitution;
}

ovra::String OConnection::substituteStatementText(const ovra::String& sql) {
    const ovra::Reference<ovra::XStringSubstitution> substitution = currentParameterSubstitution();
    if (!substitution.is()) return sql;
    try {
        return substitution->substituteVariables(sql, true);
    } catch (const ovra::Exception&) {
        return sql;
    }
}

} // namespace connectivity::krelo
