// The way to the server as real servers make it: TLS in every "SSLMode"
// against a server with TLS, one without, and one that admits TLS clients only
// (its certificate names another host); accounts that require TLS or a client
// certificate; timeouts against a frozen server and a port that never
// answers; the session's SQL mode on a strict and on a lenient server.

#include <componenttest.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace krelo::testing;
using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// Logs in with the password of the given server whatever the user, so the test accounts must share
// it. The extra properties follow the credentials. The server's host goes into the URL as it
// stands, and VERIFY_IDENTITY compares that name with the certificate. An SQLException from
// connect() reaches the caller.
ovra::Reference<tolq::XConnection> connectTo(const ServerSettings& server, const std::string& user,
                                             const std::vector<ovra::PropertyValue>& extra) {
    std::vector<ovra::PropertyValue> properties = {property("user", user), property("password", server.password)};
    properties.insert(properties.end(), extra.begin(), extra.end());
    const std::string url = "tolq:krelo:" + server.host + ":" + std::to_string(server.port) + "/" + server.schema;
    return testDriver()->connect(fromUtf8(url), ovra::Sequence<ovra::PropertyValue>(properties));
}

// Columns count from 1. SHOW STATUS answers with the variable's name in column 1 and its value in
// column 2, so callers that read a status variable pass 2. An empty result throws instead of
// returning an empty string, which would look like a real value.
std::string valueOf(const ovra::Reference<tolq::XConnection>& connection, const std::string& sql, int column = 1) {
    const ovra::Reference<tolq::XResultSet> result = connection->createStatement()->executeQuery(fromUtf8(sql));
    if (!result->next()) throw std::runtime_error("no row from " + sql);
    return toUtf8(ovra::Reference<tolq::XRow>(result, ovra::Query)->getString(column));
}

// SHOW STATUS reports on the asking session by default, so this is the cipher of this very
// connection. It is empty when the connection is not encrypted.
std::string cipherOf(const ovra::Reference<tolq::XConnection>& connection) {
    return valueOf(connection, "SHOW STATUS LIKE 'Ssl_cipher'", 2);
}

// Returns the whole file. One that cannot be opened gives an empty string and no error.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fails the test when a message shows the server's password or a line of one of the keys.
void expectNoSecretIn(const std::string& message, const ServerSettings& server) {
    EXPECT_THAT(message, Not(HasSubstr(server.password)));
    // The keys are taken from the default test server's folder whichever server is passed in,
    // because a server without TLS has no folder. The password above is that of the server passed
    // in.
    for (const char* key : {"/client-key.pem", "/server-key.pem"}) {
        std::istringstream lines(fileText(testServer().tlsDir + key));
        for (std::string line; std::getline(lines, line);) {
            // The BEGIN and END lines of a PEM file are the same in any key of its kind and give
            // nothing away, so they are left out of the search.
            if (line.find("-----") == std::string::npos) {
                EXPECT_THAT(message, Not(HasSubstr(line)));
            }
        }
    }
}

// What a case expects: a session with a cipher, a session without one, or an SQLException from
// connect().
enum class Outcome { Encrypted, Plain, Refused };

TEST(Transport, EverySslModeAgainstEachKindOfServer) {
    const ServerSettings& tls = testServer();
    const ServerSettings& plain = testServer("plain");
    const ServerSettings& secure = testServer("secure");
    // An empty folder marks a server without TLS. Were the two mixed up, the cases below would run
    // against the wrong kind of server, so the test stops here.
    ASSERT_FALSE(tls.tlsDir.empty());
    ASSERT_TRUE(plain.tlsDir.empty());
    const std::string ca = tls.tlsDir + "/ca.pem";
    const auto mode = [](const char* value) { return property("SSLMode", std::string(value)); };
    const auto file = [](const char* name, const std::string& path) { return property(name, path); };
    // `refusal` is null in the cases that connect, and it may be read only once the outcome is
    // known to be Refused.
    const struct {
        const char* name;
        const ServerSettings& server;
        std::string user;
        std::vector<ovra::PropertyValue> properties;
        Outcome outcome;
        const char* refusal; // part of the message when refused
    } cases[] = {
        {"TLS server, default encrypts", tls, "krelo", {}, Outcome::Encrypted, nullptr},
        {"TLS server, PREFERRED", tls, "krelo", {mode("PREFERRED")}, Outcome::Encrypted, nullptr},
        {"TLS server, DISABLED", tls, "krelo", {mode("DISABLED")}, Outcome::Plain, nullptr},
        {"TLS server, REQUIRED", tls, "krelo", {mode("REQUIRED")}, Outcome::Encrypted, nullptr},
        {"TLS server, VERIFY_CA", tls, "krelo", {mode("VERIFY_CA"), file("SSLCA", ca)}, Outcome::Encrypted, nullptr},
        {"TLS server, VERIFY_CA by folder", tls, "krelo",
         {mode("VERIFY_CA"), file("SSLCAPath", tls.tlsDir + "/capath")}, Outcome::Encrypted, nullptr},
        {"TLS server, VERIFY_CA with the wrong CA", tls, "krelo",
         {mode("VERIFY_CA"), file("SSLCA", tls.tlsDir + "/other-ca.pem")}, Outcome::Refused, "certificate"},
        {"TLS server, VERIFY_IDENTITY, right name", tls, "krelo", {mode("VERIFY_IDENTITY"), file("SSLCA", ca)},
         Outcome::Encrypted, nullptr},
        {"TLS server, VERIFY_IDENTITY without our CA", tls, "krelo", {mode("VERIFY_IDENTITY")}, Outcome::Refused,
         "certificate"},
        {"TLS server, no such cipher", tls, "krelo", {mode("REQUIRED"), property("SSLCipher", std::string("NONE-X"))},
         Outcome::Refused, "cipher"},
        {"plain server, default", plain, "krelo", {}, Outcome::Plain, nullptr},
        {"plain server, DISABLED", plain, "krelo", {mode("DISABLED")}, Outcome::Plain, nullptr},
        {"plain server, REQUIRED", plain, "krelo", {mode("REQUIRED")}, Outcome::Refused, "must be encrypted"},
        {"plain server, VERIFY_CA", plain, "krelo", {mode("VERIFY_CA"), file("SSLCA", ca)}, Outcome::Refused,
         "must be encrypted"},
        {"plain server, VERIFY_IDENTITY", plain, "krelo", {mode("VERIFY_IDENTITY"), file("SSLCA", ca)},
         Outcome::Refused, "SSL is required"},
        {"secure transport, DISABLED", secure, "krelo", {mode("DISABLED")}, Outcome::Refused, "Access denied"},
        {"secure transport, default", secure, "krelo", {}, Outcome::Encrypted, nullptr},
        {"secure transport, VERIFY_CA does not look at the name", secure, "krelo",
         {mode("VERIFY_CA"), file("SSLCA", secure.tlsDir + "/ca.pem")}, Outcome::Encrypted, nullptr},
        {"secure transport, VERIFY_IDENTITY with the wrong name", secure, "krelo",
         {mode("VERIFY_IDENTITY"), file("SSLCA", secure.tlsDir + "/ca.pem")}, Outcome::Refused, "certificate"},
        {"REQUIRE SSL account, DISABLED", tls, "krelo_ssl", {mode("DISABLED")}, Outcome::Refused, "Access denied"},
        {"REQUIRE SSL account, REQUIRED", tls, "krelo_ssl", {mode("REQUIRED")}, Outcome::Encrypted, nullptr},
        {"REQUIRE X509 account without a certificate", tls, "krelo_x509", {mode("REQUIRED")}, Outcome::Refused,
         "Access denied"},
        {"REQUIRE X509 account with its certificate", tls, "krelo_x509",
         {mode("VERIFY_IDENTITY"), file("SSLCA", ca), file("SSLCert", tls.tlsDir + "/client-cert.pem"),
          file("SSLKey", tls.tlsDir + "/client-key.pem")},
         Outcome::Encrypted, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto connection = connectTo(c.server, c.user, c.properties);
            // Fatal: a connection that should have been refused ends the whole test, and the cases
            // after it do not run.
            ASSERT_NE(c.outcome, Outcome::Refused) << "connected";
            const std::string cipher = cipherOf(connection);
            // One comparison covers both remaining outcomes: Plain needs an empty cipher and
            // Encrypted needs one that is not empty.
            EXPECT_EQ(cipher.empty(), c.outcome == Outcome::Plain) << "cipher '" << cipher << "'";
        } catch (const tolq::SQLException& error) {
            // Must stay ahead of the message check. For an unexpected refusal c.refusal is null,
            // and making a string from a null pointer is undefined; returning here avoids that and
            // prints the message instead.
            ASSERT_EQ(c.outcome, Outcome::Refused) << toUtf8(error.Message);
            EXPECT_THAT(toUtf8(error.Message), HasSubstr(c.refusal));
            EXPECT_NE(error.ErrorCode, 0);
            expectNoSecretIn(toUtf8(error.Message), c.server);
        }
    }
}

TEST(Transport, ChosenProtocolAndCipherAreTheSessionsOwn) {
    // The protocol is pinned together with the cipher because this suite belongs to TLS 1.2. TLS
    // 1.3 has suites of its own under other names, so a session that settled on it would not
    // report this one.
    const auto connection = connectTo(testServer(), "krelo",
                                      {property("SSLMode", std::string("REQUIRED")),
                                       property("TLSVersion", std::string("TLSv1.2")),
                                       property("SSLCipher", std::string("ECDHE-ECDSA-AES128-GCM-SHA256"))});
    // Both values are read from the server's side of the session, so they show what was negotiated
    // and not merely what was asked for.
    EXPECT_EQ(cipherOf(connection), "ECDHE-ECDSA-AES128-GCM-SHA256");
    EXPECT_EQ(valueOf(connection, "SHOW STATUS LIKE 'Ssl_version'", 2), "TLSv1.2");
}

// A key that does not belong to the certificate, and a "key" file that holds
// the password: neither the key nor the password shows in the refusal.
TEST(Transport, BadClientKeysAreRefusedWithoutShowingSecrets) {
    const ServerSettings& server = testServer();
    char path[] = "/tmp/krelo-not-a-key.XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // The password is the file's entire content, so an error message that quoted the file would
    // show it and be caught below.
    const std::string text = server.password + "\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    for (const std::string& key : {server.tlsDir + "/server-key.pem", std::string(path)}) {
        SCOPED_TRACE(key);
        try {
            // The certificate is the right one for this account in both rounds; the key alone is
            // at fault, so the refusal must be about the key.
            connectTo(server, "krelo_x509",
                      {property("SSLMode", std::string("REQUIRED")),
                       property("SSLCert", server.tlsDir + "/client-cert.pem"), property("SSLKey", key)});
            // Not fatal, so the loop goes on to the second key and the temporary file is still
            // removed.
            ADD_FAILURE() << "connected";
        } catch (const tolq::SQLException& error) {
            EXPECT_NE(error.ErrorCode, 0);
            expectNoSecretIn(toUtf8(error.Message), server);
        }
    }
    ::unlink(path);
}

TEST(Transport, ConnectTimeoutEndsAWaitForAPortThatNeverAnswers) {
    // Listens, never accepts, never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    // The port stays 0 from the initialisation above, which lets the system pick a free one at
    // bind(). getsockname() then tells which it was.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes the TCP handshake for queued connections without an accept(). The
    // client therefore does get connected and then waits for a greeting that never comes, which is
    // the wait the timeout has to end. Nothing takes connections off this queue, so adding more
    // rounds may call for a larger backlog.
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // A copy, so that the new port does not change the shared settings.
    ServerSettings silent = testServer();
    silent.port = ntohs(address.sin_port);
    // The same second as a number and as text: the option must be understood in both forms.
    for (const ovra::Any& timeout : {ovra::Any(std::int32_t(1)), ovra::Any(ovra::String::fromAscii("1"))}) {
        const auto start = Clock::now();
        try {
            connectTo(silent, "krelo", {property("ConnectTimeout", timeout)});
            ADD_FAILURE() << "connected";
        } catch (const tolq::SQLException& error) {
            // 2013 is the client library's code for a connection lost while in use. A refused port
            // gives 2002 instead, because there the TCP connection itself fails.
            EXPECT_EQ(error.ErrorCode, 2013) << toUtf8(error.Message);
            EXPECT_EQ(toUtf8(error.SQLState), "HY000");
        }
        // The timeout is one second; the rest of the bound is slack for a slow machine.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
    }
    ::close(listener);
}

// Its own server, frozen by its pid before a statement that then waits for
// its answer. (Frozen first: a freeze that came late on a loaded machine
// would let SLEEP(1) answer.)
TEST(Transport, ReadTimeoutEndsAStatementOnAFrozenServer) {
    // The shared server cannot be used here: freezing it would stall other tests that run against
    // it at the same time.
    OwnTestServer own;
    const ServerSettings& server = own.settings();
    const auto connection = connectTo(server, "krelo", {property("ReadTimeout", std::string("2"))});
    // Created before the freeze, so that the time measured below is that of executeQuery() alone.
    const auto statement = connection->createStatement();
    ::kill(server.pid, SIGSTOP);
    const auto start = Clock::now();
    try {
        // An unfrozen server would answer after one second, within the read timeout of two, and
        // the test would fail at the next line. A timeout can thus only come from the freeze.
        statement->executeQuery(fromUtf8("SELECT SLEEP(1)"));
        ADD_FAILURE() << "answered";
    } catch (const tolq::SQLException& error) {
        EXPECT_EQ(error.ErrorCode, 2013) << toUtf8(error.Message);
        EXPECT_EQ(toUtf8(error.SQLState), "HY000");
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    // Afterwards the connection answers at once, with errors.
    const auto after = Clock::now();
    // The server is still frozen here. If either of these calls went back to waiting for it, that
    // call alone would use up the two-second read timeout and break the bound below.
    EXPECT_THROW(connection->createStatement()->executeQuery(fromUtf8("SELECT 1")), tolq::SQLException);
    EXPECT_THROW(connection->commit(), tolq::SQLException);
    EXPECT_LT(Clock::now() - after, std::chrono::seconds(2));
    ::kill(server.pid, SIGCONT);
    // Uses a new connection, since the old one stays lost after its timeout. It shows that the
    // server itself took no harm from being stopped and resumed.
    EXPECT_EQ(valueOf(connectTo(server, "krelo", {}), "SELECT 1"), "1");
}

// ANSI_QUOTES joins the server's own mode: a strict server still refuses a
// truncation, a lenient one still truncates, and "name" is an identifier in both.
TEST(Transport, SessionKeepsTheServersSqlMode) {
    // `mode` is the full list expected, so a mode that the driver dropped from the server's own
    // setting would show, as would one that it added beyond ANSI_QUOTES.
    const struct {
        const char* name;
        const ServerSettings& server;
        const char* mode;
        bool strict;
    } cases[] = {
        {"strict", testServer(), "ANSI_QUOTES,STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,"
                                 "NO_ENGINE_SUBSTITUTION", true},
        {"empty", testServer("plain"), "ANSI_QUOTES", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto connection = connectTo(c.server, "krelo", {});
        EXPECT_EQ(valueOf(connection, "SELECT @@SESSION.sql_mode"), c.mode);
        const auto statement = connection->createStatement();
        // Without ANSI_QUOTES the server reads "short text" as a string and rejects the statement.
        // A temporary table is visible to its own session only and goes away with it, so both
        // rounds can use the same name and nothing needs dropping.
        statement->execute(fromUtf8("CREATE TEMPORARY TABLE \"short text\" (\"n\" VARCHAR(5)) ENGINE=InnoDB"));
        try {
            // Ten characters for a column of five. The lenient server stores 'abcde' and merely
            // warns; the strict one refuses the row.
            statement->executeUpdate(fromUtf8("INSERT INTO \"short text\" (\"n\") VALUES ('abcdefghij')"));
            EXPECT_FALSE(c.strict) << "truncated without an error";
        } catch (const tolq::SQLException& error) {
            // Reached when the insert fails, which is right for the strict server alone. 22001 and
            // 1406 are the codes for data too long for its column.
            EXPECT_TRUE(c.strict) << toUtf8(error.Message);
            EXPECT_EQ(toUtf8(error.SQLState), "22001");
            EXPECT_EQ(error.ErrorCode, 1406);
        }
        // Confirms the result in the table itself: the refused row is absent (0) and the truncated
        // one was stored (1).
        EXPECT_EQ(valueOf(connection, "SELECT COUNT(*) FROM \"short text\""), c.strict ? "0" : "1");
    }
}

} // namespace
