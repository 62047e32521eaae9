#pragma once

// The connection properties that OConnection::construct reads, from one
// table (each property's name, the field it fills and how its value is
// taken), and what the transport properties (encryption, timeouts) become in
// the Connector/C++ option map.

#include "krelo_failover.hpp"

#include <ovra/lang.hpp>
#include <ovra/textencoding.hpp>
#include <tolq/types.hpp>

#include <cppconn/connection.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace connectivity::krelo {

enum class SslMode { Disabled, Preferred, Required, VerifyCa, VerifyIdentity };

struct ConnectionProperties {
    ovra::String user;
    ovra::String password;
    ovra::String localSocket;
    ovra::String namedPipe;
    bool socketSupplied = false;
    bool pipeSupplied = false;
    ovra::String connectionUrl; // the caller's URL unless a property replaces it
    std::vector<HostAndPort> failoverHosts;
    SslMode sslMode = SslMode::Preferred;
    ovra::String sslCA;
    ovra::String sslCAPath;
    ovra::String sslCert;
    ovra::String sslKey;
    ovra::String sslCipher;
    ovra::String tlsVersion;
    std::optional<std::int32_t> connectTimeout; // seconds; absent: the client library's default
    std::optional<std::int32_t> readTimeout;
    std::optional<std::int32_t> writeTimeout;
};

// Reads `info` in sequence order into `properties` (a later entry wins; names
// the table does not know are ignored). A bad value of one of the transport
// properties, or a combination that cannot be honoured, throws SQLException
// (SQLSTATE HY024) with `context`, before anything reaches the server.
void readConnectionProperties(const ovra::Sequence<ovra::PropertyValue>& info, ConnectionProperties& properties,
                              const ovra::Reference<ovra::XInterface>& context);

// Adds the encryption and timeout options of `properties` to `options`.
void addTransportOptions(const ConnectionProperties& properties, ovra::TextEncoding encoding,
                         sql::ConnectOptionsMap& options);

// For the modes that demand encryption: throws SQLException (the client
// library's 2026, HY000) with `context` when the opened session is not
// encrypted, which the client library lets pass for REQUIRED and VERIFY_CA.
void ensureEncryptedAsRequired(SslMode mode, sql::Connection& connection,
                               const ovra::Reference<ovra::XInterface>& context);

} // namespace connectivity::krelo
