#include "krelo_connectionproperties.hpp"

#include "krelo_tools.hpp"

#include <cppconn/resultset.h>
#include <cppconn/statement.h>

#include <charconv>
#include <memory>
#include <string>
#include <string_view>

namespace connectivity::krelo {

namespace {

using Context = ovra::Reference<ovra::XInterface>;

// The client library's own code for a TLS failure, also used when the driver
// finds a session unencrypted that had to be encrypted.
constexpr std::int32_t tlsErrorCode = 2026;
// Whole seconds whose milliseconds still fit the client library's 32-bit timers.
constexpr std::int64_t maximumTimeoutSeconds = 2147483;

[[noreturn]] void raiseBadValue(const ovra::PropertyValue& property, const ovra::String& problem,
                                const Context& context) {
    ovra::StringBuilder message;
    message.appendAscii("Connection property \"").append(property.Name).appendAscii("\": ").append(problem);
    raiseSqlError(message.makeString(), context, SqlState::invalidPropertyValue, 0);
}

[[noreturn]] void raiseBadValue(const ovra::PropertyValue& property, std::string_view problem, const Context& context) {
    raiseBadValue(property, ovra::String::fromAscii(problem), context);
}

using Take = void (*)(const ovra::PropertyValue&, ConnectionProperties&, const Context&);

// The properties the driver always had: a value that is not a string is ignored.
template <ovra::String ConnectionProperties::*field>
void lenientText(const ovra::PropertyValue& property, ConnectionProperties& properties, const Context&) {
    property.Value.extract(properties.*field);
}

// Also records that the property was given, whatever its value.
template <ovra::String ConnectionProperties::*field, bool ConnectionProperties::*given>
void lenientTextGiven(const ovra::PropertyValue& property, ConnectionProperties& properties, const Context& context) {
    lenientText<field>(property, properties, context);
    properties.*given = true;
}

// The newer properties: a value that is not a string is an error, not a silent default.
template <ovra::String ConnectionProperties::*field>
void text(const ovra::PropertyValue& property, ConnectionProperties& properties, const Context& context) {
    if (!property.Value.extract(properties.*field)) raiseBadValue(property, "the value must be a string", context);
}

std::optional<std::int64_t> wholeNumber(const ovra::Any& value) {
    std::int64_t number = 0;
    if (value.extract(number)) return number;
    ovra::String digits;
    if (!value.extract(digits) || digits.isEmpty()) return std::nullopt;
    const std::string ascii = digits.toAsciiLossy();
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), number);
    if (error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
    return number;
}

template <std::optional<std::int32_t> ConnectionProperties::*field>
void seconds(const ovra::PropertyValue& property, ConnectionProperties& properties, const Context& context) {
    const std::optional<std::int64_t> number = wholeNumber(property.Value);
    if (!number || *number < 0 || *number > maximumTimeoutSeconds) {
        raiseBadValue(property, "the value must be whole seconds from 0 to 2147483, as an integer or a string of digits",
                      context);
    }
    properties.*field = static_cast<std::int32_t>(*number);
}

// A malformed list is refused: silently dropping hosts would leave a
// connection without the failover it was given.
void failoverHosts(const ovra::PropertyValue& property, ConnectionProperties& properties, const Context& context) {
    ovra::String value;
    if (!property.Value.extract(value)) raiseBadValue(property, "the value must be a string", context);
    if (const std::optional<ovra::String> problem = parseFailoverHosts(value, properties.failoverHosts)) {
        raiseBadValue(property, *problem, context);
    }
}

void sslMode(const ovra::PropertyValue& property, ConnectionProperties& properties, const Context& context) {
    static constexpr struct {
        std::string_view name;
        SslMode mode;
    } modes[] = {
        {"DISABLED", SslMode::Disabled},  {"PREFERRED", SslMode::Preferred},
        {"REQUIRED", SslMode::Required},  {"VERIFY_CA", SslMode::VerifyCa},
        {"VERIFY_IDENTITY", SslMode::VerifyIdentity},
    };
    ovra::String value;
    if (property.Value.extract(value)) {
        for (const auto& known : modes) {
            if (value.equalsIgnoreAsciiCase(ovra::String::fromAscii(known.name))) {
                properties.sslMode = known.mode;
                return;
            }
        }
    }
    raiseBadValue(property,
                  "unknown value; the accepted values are DISABLED, PREFERRED, REQUIRED, VERIFY_CA and VERIFY_IDENTITY",
                  context);
}

using P = ConnectionProperties;

// Every connection property the driver reads. Names are exact and case-sensitive.
constexpr struct {
    std::string_view name;
    Take take;
} propertyTable[] = {
    {"user", lenientText<&P::user>},
    {"password", lenientText<&P::password>},
    {"LocalSocket", lenientTextGiven<&P::localSocket, &P::socketSupplied>},
    {"NamedPipe", lenientTextGiven<&P::namedPipe, &P::pipeSupplied>},
    {"PublicConnectionURL", lenientText<&P::connectionUrl>},
    {"NewURL", lenientText<&P::connectionUrl>},
    {"SSLMode", sslMode},
    {"SSLCA", text<&P::sslCA>},
    {"SSLCAPath", text<&P::sslCAPath>},
    {"SSLCert", text<&P::sslCert>},
    {"SSLKey", text<&P::sslKey>},
    {"SSLCipher", text<&P::sslCipher>},
    {"TLSVersion", text<&P::tlsVersion>},
    {"ConnectTimeout", seconds<&P::connectTimeout>},
    {"ReadTimeout", seconds<&P::readTimeout>},
    {"WriteTimeout", seconds<&P::writeTimeout>},
    {"FailoverHosts", failoverHosts},
};

void addText(sql::ConnectOptionsMap& options, const char* key, const ovra::String& value, ovra::TextEncoding encoding) {
    if (!value.isEmpty()) options[key] = sql::SQLString(toClientString(value, encoding));
}

void addSeconds(sql::ConnectOptionsMap& options, const char* key, const std::optional<std::int32_t>& value) {
    if (value) options[key] = static_cast<int>(*value);
}

} // namespace

void readConnectionProperties(const ovra::Sequence<ovra::PropertyValue>& info, ConnectionProperties& properties,
                              const Context& context) {
    for (const ovra::PropertyValue& property : info) {
        for (const auto& known : propertyTable) {
            if (property.Name.equalsAscii(known.name)) {
                known.take(property, properties, context);
                break;
            }
        }
    }
    // The client library checks the server's certificate chain only against a
    // CA it is given: without one, VERIFY_CA would silently check nothing.
    if (properties.sslMode == SslMode::VerifyCa && properties.sslCA.isEmpty() && properties.sslCAPath.isEmpty()) {
        ovra::PropertyValue mode;
        mode.Name = ovra::String::fromAscii("SSLMode");
        raiseBadValue(mode, "VERIFY_CA needs the CA to check against: give \"SSLCA\" or \"SSLCAPath\"", context);
    }
}

// What the client library (libmariadb under Connector/C++ 1.1) was measured to
// honour: "sslEnforce" turns TLS on when the server offers it but does not
// refuse a server without it; a given CA makes it check the certificate chain;
// "sslVerify" checks the chain and the host name and refuses a server without
// TLS; "OPT_SSL_MODE" has no effect at all, so it is not used.
void addTransportOptions(const ConnectionProperties& properties, ovra::TextEncoding encoding,
                         sql::ConnectOptionsMap& options) {
    if (properties.sslMode != SslMode::Disabled) {
        options["sslEnforce"] = true;
        addText(options, "sslCA", properties.sslCA, encoding);
        addText(options, "sslCAPath", properties.sslCAPath, encoding);
        addText(options, "sslCert", properties.sslCert, encoding);
        addText(options, "sslKey", properties.sslKey, encoding);
        addText(options, "sslCipher", properties.sslCipher, encoding);
        addText(options, "OPT_TLS_VERSION", properties.tlsVersion, encoding);
        if (properties.sslMode == SslMode::VerifyIdentity) options["sslVerify"] = true;
    }
    addSeconds(options, "OPT_CONNECT_TIMEOUT", properties.connectTimeout);
    addSeconds(options, "OPT_READ_TIMEOUT", properties.readTimeout);
    addSeconds(options, "OPT_WRITE_TIMEOUT", properties.writeTimeout);
}

void ensureEncryptedAsRequired(SslMode mode, sql::Connection& connection, const Context& context) {
    if (mode == SslMode::Disabled || mode == SslMode::Preferred) return;
    const std::unique_ptr<sql::Statement> statement(connection.createStatement());
    const std::unique_ptr<sql::ResultSet> cipher(statement->executeQuery("SHOW STATUS LIKE 'Ssl_cipher'"));
    if (cipher->next() && !cipher->getString(2).asStdString().empty()) return;
    raiseSqlError(ovra::String::fromAscii("TLS/SSL error: the connection must be encrypted (\"SSLMode\" requires "
                                          "it), but the server does not offer TLS"),
                  context, SqlState::generalError, tlsErrorCode);
}

} // namespace connectivity::krelo
