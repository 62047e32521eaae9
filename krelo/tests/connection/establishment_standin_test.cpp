// Connection set-up as Connector/C++ sees it: the option map, the version
// check, the session statements and their failures (stand-in client).

#include <componenttest.hpp>
#include <standin_control.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using namespace krelo::testing;
namespace standin = krelo::standin;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The first set-up statement: ANSI_QUOTES added to the mode the server was given.
constexpr const char* ansiQuotesStatement =
    "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'ANSI_QUOTES')";

class StandinConnect : public ::testing::Test {
protected:
    void SetUp() override {
        standin::reset();
        driver = createDriver(standin::componentPath());
    }
    void TearDown() override { ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose(); }

    // An SQLException from the driver passes through to the test and fails it; tests that expect a
    // refusal use connectFailure or their own try block instead.
    ovra::Reference<tolq::XConnection> connect(const std::string& url,
                                               const ovra::Sequence<ovra::PropertyValue>& info = {}) {
        ovra::Reference<tolq::XConnection> connection = driver->connect(fromUtf8(url), info);
        EXPECT_TRUE(connection.is());
        return connection;
    }
    // The option map of the one Driver::connect call so far.
    std::vector<std::string> options() {
        // Insists on exactly one recorded connect, so that the map cannot come from an earlier
        // case. A test that connects in a loop therefore has to clear the calls before each round,
        // or the second round would find two.
        const auto connects = standin::callsTo("Driver::connect");
        if (connects.size() != 1) {
            ADD_FAILURE() << connects.size() << " calls of Driver::connect";
            return {};
        }
        // The arguments are "key=value" strings. The exact matches below list them in byte order
        // of the keys, which puts the upper-case "OPT_" names before "hostName".
        return connects[0].arguments;
    }
    // Returns a copy of the error, and its Context is a reference that can keep the half-built
    // connection alive for as long as the caller holds the result. If the connect succeeds, the
    // test is marked failed and goes on with a default exception.
    tolq::SQLException connectFailure(const std::string& url) {
        try {
            driver->connect(fromUtf8(url), {});
        } catch (const tolq::SQLException& error) {
            return error;
        }
        ADD_FAILURE() << "connect succeeded";
        return {};
    }

    ovra::Reference<tolq::XDriver> driver;
};

// Covers how the part after "tolq:krelo:" is split. In "dbhost:3307:9/sales" the second colon and
// what follows it up to the slash are dropped, giving port 3307. Without a host the defaults
// replace the rest too, so ":3307/sales" gives localhost, 3306 and no schema. A port too large for
// 32 bits is capped at 2147483647, and "x7", which does not start with a digit, becomes 0.
TEST_F(StandinConnect, UrlGivesHostPortAndSchema) {
    const struct {
        const char* rest;
        const char* host;
        int port;
        const char* schema;
    } cases[] = {
        {"", "localhost", 3306, ""},
        {"dbhost", "dbhost", 3306, ""},
        {"dbhost:3307", "dbhost", 3307, ""},
        {"dbhost/sales", "dbhost", 3306, "sales"},
        {"dbhost:3307/sales", "dbhost", 3307, "sales"},
        {"dbhost:/sales", "dbhost", 3306, "sales"},
        {"dbhost:3307:9/sales", "dbhost", 3307, "sales"},
        {"dbhost/sales/extra", "dbhost", 3306, "sales"},
        {":3307/sales", "localhost", 3306, ""},
        {"/sales", "localhost", 3306, ""},
        {"dbhost:99999999999/sales", "dbhost", 2147483647, "sales"},
        {"dbhost:x7/sales", "dbhost", 0, "sales"},
        {"h\xC3\xB6st/s\xC3\xA4les", "h\xC3\xB6st", 3306, "s\xC3\xA4les"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("tolq:krelo:") + c.rest);
        // Without this, options would count the connects of the earlier cases and report a
        // failure.
        standin::clearCalls();
        const auto connection = connect(std::string("tolq:krelo:") + c.rest);
        const std::vector<std::string> map = options();
        // Looks for three entries and leaves the rest of the map to the two tests that follow,
        // which compare it whole.
        EXPECT_THAT(map, ::testing::Contains(std::string("hostName=") + c.host));
        EXPECT_THAT(map, ::testing::Contains("port=" + std::to_string(c.port)));
        EXPECT_THAT(map, ::testing::Contains(std::string("schema=") + c.schema));
    }
}

TEST_F(StandinConnect, OptionMapWithCredentials) {
    const auto connection = connect("tolq:krelo:dbhost:3307/sales",
                                    {property("user", std::string("alice")), property("password", std::string("s3cret")),
                                     property("Unrelated", std::string("x"))});
    // The comparison is exact, so it also shows that a property the driver does not know, here
    // "Unrelated", does not reach the client library.
    EXPECT_THAT(options(), ElementsAre("OPT_LOCAL_INFILE=0", "hostName=dbhost", "password=s3cret", "port=3307",
                                       "schema=sales", "sslEnforce=true", "userName=alice"));
}

TEST_F(StandinConnect, OptionMapWithoutProperties) {
    const auto connection = connect("tolq:krelo:");
    // User, password and schema stay in the map as keys without a value when the host gives none;
    // they are not left out.
    EXPECT_THAT(options(), ElementsAre("OPT_LOCAL_INFILE=0", "hostName=localhost", "password=", "port=3306",
                                       "schema=", "sslEnforce=true", "userName="));
}

// The encryption and timeout properties, as the Connector/C++ options that
// the client library was measured to honour.
TEST_F(StandinConnect, TransportOptionsForEachProperty) {
    standin::setResultForSql("SHOW STATUS LIKE 'Ssl_cipher'",
                             {{{"Variable_name"}, {"Value"}}, {{std::string("Ssl_cipher"), std::string("TLS_X")}}});
    // The expected lists follow the key order of the map because the comparison is ordered.
    // REQUIRED and VERIFY_CA both come out as sslEnforce, and VERIFY_IDENTITY adds sslVerify.
    // DISABLED drops even a given SSLCA. In "later entry wins" the second SSLMode turns TLS off
    // and the second ReadTimeout replaces 1 by 2, which leaves a single option.
    const struct {
        const char* name;
        std::vector<ovra::PropertyValue> properties;
        std::vector<std::string> transport; // the options beyond address, credentials and OPT_LOCAL_INFILE
    } cases[] = {
        {"default: TLS when offered", {}, {"sslEnforce=true"}},
        {"disabled sends no TLS option at all",
         {property("SSLMode", std::string("DISABLED")), property("SSLCA", std::string("/ca.pem"))},
         {}},
        {"required with every TLS setting",
         {property("SSLMode", std::string("REQUIRED")), property("SSLCert", std::string("/c.pem")),
          property("SSLKey", std::string("/k.pem")), property("SSLCipher", std::string("AES256-SHA")),
          property("TLSVersion", std::string("TLSv1.2"))},
         {"OPT_TLS_VERSION=TLSv1.2", "sslCert=/c.pem", "sslCipher=AES256-SHA", "sslEnforce=true", "sslKey=/k.pem"}},
        {"verify CA by folder",
         {property("SSLMode", std::string("VERIFY_CA")), property("SSLCAPath", std::string("/certs"))},
         {"sslCAPath=/certs", "sslEnforce=true"}},
        {"verify identity, mode in any case",
         {property("SSLMode", std::string("verify_identity")), property("SSLCA", std::string("/ca.pem"))},
         {"sslCA=/ca.pem", "sslEnforce=true", "sslVerify=true"}},
        {"verify identity against the system's CAs", {property("SSLMode", std::string("VERIFY_IDENTITY"))},
         {"sslEnforce=true", "sslVerify=true"}},
        {"timeouts as integers and digit strings",
         {property("ConnectTimeout", ovra::Any(std::int32_t(5))), property("ReadTimeout", std::string("30")),
          property("WriteTimeout", ovra::Any(std::int64_t(0)))},
         {"OPT_CONNECT_TIMEOUT=5", "OPT_READ_TIMEOUT=30", "OPT_WRITE_TIMEOUT=0", "sslEnforce=true"}},
        {"later entry wins",
         {property("SSLMode", std::string("REQUIRED")), property("SSLMode", std::string("DISABLED")),
          property("ReadTimeout", std::string("1")), property("ReadTimeout", std::string("2"))},
         {"OPT_READ_TIMEOUT=2"}},
        {"an empty file name is no file", {property("SSLCA", std::string(""))}, {"sslEnforce=true"}},
    };
    // What a connect to "tolq:krelo:dbhost" sends without credentials. Entries are filtered out by
    // their full text, so one with a changed value, such as another port, would remain in the list
    // and fail the comparison.
    const std::set<std::string> base = {"OPT_LOCAL_INFILE=0", "hostName=dbhost", "password=", "port=3306",
                                        "schema=", "userName="};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::clearCalls();
        const auto connection = connect("tolq:krelo:dbhost", ovra::Sequence<ovra::PropertyValue>(c.properties));
        std::vector<std::string> transport;
        for (const std::string& option : options())
            if (!base.count(option)) transport.push_back(option);
        EXPECT_THAT(transport, ElementsAreArray(c.transport));
    }
}

// A value the driver cannot take is refused before anything is sent.
TEST_F(StandinConnect, BadTransportValuesAreRefusedBeforeConnecting) {
    // A null message means that the case checks just the common prefix, the SQLSTATE and the code.
    // The range is tested on both sides: -1 lies below it, and 2147484 is one more than the
    // largest accepted number of seconds. Strings must be digits throughout, so a unit, a sign, a
    // leading blank or a fraction is refused.
    const struct {
        ovra::PropertyValue property;
        const char* message;
    } cases[] = {
        {property("SSLMode", std::string("STRICT")),
         "Connection property \"SSLMode\": unknown value; the accepted values are DISABLED, PREFERRED, REQUIRED, "
         "VERIFY_CA and VERIFY_IDENTITY"},
        {property("SSLMode", ovra::Any(std::int32_t(3))), nullptr},
        {property("SSLMode", std::string("")), nullptr},
        {property("SSLMode", std::string("VERIFY_CA")),
         "Connection property \"SSLMode\": VERIFY_CA needs the CA to check against: give \"SSLCA\" or "
         "\"SSLCAPath\""},
        {property("SSLCA", ovra::Any(true)), "Connection property \"SSLCA\": the value must be a string"},
        {property("SSLKey", ovra::Any(std::int32_t(1))), nullptr},
        {property("ConnectTimeout", ovra::Any(std::int32_t(-1))),
         "Connection property \"ConnectTimeout\": the value must be whole seconds from 0 to 2147483, as an "
         "integer or a string of digits"},
        {property("ReadTimeout", std::string("2s")), nullptr},
        {property("ReadTimeout", std::string("-2")), nullptr},
        {property("ReadTimeout", std::string(" 2")), nullptr},
        {property("ReadTimeout", std::string("")), nullptr},
        {property("WriteTimeout", std::string("99999999999999999999")), nullptr},
        {property("WriteTimeout", ovra::Any(std::int64_t(2147484))), nullptr},
        {property("WriteTimeout", ovra::Any(2.5)), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.property.Name));
        standin::clearCalls();
        try {
            driver->connect(fromUtf8("tolq:krelo:dbhost"), {c.property});
            // Reached when the driver took the value; the failure is recorded and the loop goes on
            // with the next case.
            ADD_FAILURE() << "accepted";
        } catch (const tolq::SQLException& error) {
            if (c.message) {
                EXPECT_EQ(toUtf8(error.Message), c.message);
            }
            // Holds for all cases: the message begins with the name of the offending property, so
            // the host can tell which setting to correct.
            EXPECT_THAT(toUtf8(error.Message), ::testing::StartsWith("Connection property \"" +
                                                                     toUtf8(c.property.Name) + "\": "));
            EXPECT_EQ(toUtf8(error.SQLState), "HY024");
            EXPECT_EQ(error.ErrorCode, 0);
        }
        // Shows that the value was checked before the client library was called, not refused by
        // it.
        EXPECT_THAT(standin::callsTo("Driver::connect"), IsEmpty());
    }
}

// The client library lets REQUIRED and VERIFY_CA pass unencrypted: the driver
// asks the session and refuses it; the modes below REQUIRED never ask.
TEST_F(StandinConnect, UnencryptedSessionIsRefusedWhereTlsIsRequired) {
    // Scripts the answer that the driver takes for an unencrypted session, although the connect
    // itself succeeds.
    standin::setResultForSql("SHOW STATUS LIKE 'Ssl_cipher'",
                             {{{"Variable_name"}, {"Value"}}, {{std::string("Ssl_cipher"), std::string("")}}});
    for (const char* mode : {"REQUIRED", "VERIFY_CA", "VERIFY_IDENTITY"}) {
        SCOPED_TRACE(mode);
        try {
            // SSLCA is given in all three modes because VERIFY_CA without a CA is refused earlier,
            // with SQLSTATE HY024, and the session check would not be reached.
            driver->connect(fromUtf8("tolq:krelo:dbhost"),
                            {property("SSLMode", std::string(mode)), property("SSLCA", std::string("/ca.pem"))});
            ADD_FAILURE() << "accepted";
        } catch (const tolq::SQLException& error) {
            EXPECT_THAT(toUtf8(error.Message), HasSubstr("must be encrypted"));
            EXPECT_EQ(toUtf8(error.SQLState), "HY000");
            EXPECT_EQ(error.ErrorCode, 2026);
        }
        // The caught error is gone at this point and no longer holds a connection through its
        // Context, so a count above zero would mean that the refused session was leaked.
        EXPECT_EQ(standin::liveObjects("Connection"), 0);
    }
    for (const char* mode : {"DISABLED", "PREFERRED"}) {
        SCOPED_TRACE(mode);
        standin::clearCalls();
        EXPECT_NO_THROW(driver->connect(fromUtf8("tolq:krelo:dbhost"), {property("SSLMode", std::string(mode))}));
        // No query at all was sent, so the cipher was not asked for; the scripted unencrypted
        // answer would otherwise be there to refuse the connect.
        EXPECT_THAT(standin::callsTo("Statement::executeQuery"), IsEmpty());
    }
}

// Both properties end up under the client's one "socket" key. LocalSocket beats NamedPipe in
// whichever order they come, while among repeated LocalSocket entries the last one counts. A
// LocalSocket that is no string still produces the key, unlike a user or password of the wrong
// type, which is ignored.
TEST_F(StandinConnect, SocketAndPipeChoice) {
    const ovra::Any notAString(std::int32_t(5));
    const struct {
        const char* name;
        std::vector<ovra::PropertyValue> properties;
        std::optional<std::string> socket; // nullopt: no "socket" key
    } cases[] = {
        {"neither", {}, std::nullopt},
        {"socket", {property("LocalSocket", std::string("/run/a.sock"))}, "/run/a.sock"},
        {"pipe", {property("NamedPipe", std::string("pipe-b"))}, "pipe-b"},
        {"both, socket first",
         {property("LocalSocket", std::string("/run/a.sock")), property("NamedPipe", std::string("pipe-b"))},
         "/run/a.sock"},
        {"both, pipe first",
         {property("NamedPipe", std::string("pipe-b")), property("LocalSocket", std::string("/run/a.sock"))},
         "/run/a.sock"},
        {"socket that is no string", {property("LocalSocket", notAString)}, ""},
        {"later entry wins",
         {property("LocalSocket", std::string("/run/a.sock")), property("LocalSocket", std::string("/run/c.sock"))},
         "/run/c.sock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::clearCalls();
        const auto connection = connect("tolq:krelo:dbhost", ovra::Sequence<ovra::PropertyValue>(c.properties));
        std::vector<std::string> sockets;
        // Collects all matches instead of the first, so a key sent twice would fail the
        // comparison. The 7 is the length of "socket=".
        for (const std::string& option : options())
            if (option.rfind("socket=", 0) == 0) sockets.push_back(option.substr(7));
        if (c.socket) {
            EXPECT_THAT(sockets, ElementsAre(*c.socket));
        } else {
            EXPECT_THAT(sockets, IsEmpty());
        }
        // Host and port are sent along even when a socket or pipe is chosen.
        EXPECT_THAT(options(), ::testing::Contains("hostName=dbhost"));
        EXPECT_THAT(options(), ::testing::Contains("port=3306"));
    }
}

// The second "user" is a boolean and does not displace the string before it, so "later entry wins"
// holds among string values. The integer password is not converted to "1234"; the option keeps its
// default.
TEST_F(StandinConnect, PropertyValuesThatAreNoStringsAreIgnored) {
    const auto connection =
        connect("tolq:krelo:dbhost", {property("user", std::string("alice")), property("user", ovra::Any(true)),
                                      property("password", ovra::Any(std::int32_t(1234)))});
    EXPECT_THAT(options(), ::testing::Contains("userName=alice"));
    EXPECT_THAT(options(), ::testing::Contains("password="));
}

// PublicConnectionURL and NewURL set the same reported value, so their position in the list
// decides and not their name. A value that is no string leaves the connect URL in place.
TEST_F(StandinConnect, ReportedUrlIsTheLastUrlProperty) {
    const struct {
        const char* name;
        std::vector<ovra::PropertyValue> properties;
        const char* reported;
    } cases[] = {
        {"none", {}, "tolq:krelo:dbhost/sales"},
        {"public", {property("PublicConnectionURL", std::string("tolq:krelo:public"))}, "tolq:krelo:public"},
        {"public then new",
         {property("PublicConnectionURL", std::string("tolq:krelo:public")),
          property("NewURL", std::string("tolq:krelo:new"))},
         "tolq:krelo:new"},
        {"new then public",
         {property("NewURL", std::string("tolq:krelo:new")),
          property("PublicConnectionURL", std::string("tolq:krelo:public"))},
         "tolq:krelo:public"},
        {"no string", {property("NewURL", ovra::Any(std::int32_t(1)))}, "tolq:krelo:dbhost/sales"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto connection = connect("tolq:krelo:dbhost/sales", ovra::Sequence<ovra::PropertyValue>(c.properties));
        EXPECT_EQ(toUtf8(connection->getMetaData()->getURL()), c.reported);
    }
}

TEST_F(StandinConnect, SessionStatementsForEachServerVersion) {
    // 5.5.2 and 5.5.3 stand on the two sides of the switch to utf8mb4, and 4.1.0 is the oldest
    // version the driver accepts.
    const struct {
        int major, minor, patch;
        const char* names;
    } cases[] = {
        {4, 1, 0, "SET NAMES utf8"},
        {5, 5, 2, "SET NAMES utf8"},
        {5, 5, 3, "SET NAMES utf8mb4"},
        {10, 11, 19, "SET NAMES utf8mb4"},
    };
    for (const auto& c : cases) {
        // The inner parentheses make a std::string first; adding the two character pointers
        // directly would not compile.
        SCOPED_TRACE(c.names + (" at " + std::to_string(c.major) + "." + std::to_string(c.minor)) + "." +
                     std::to_string(c.patch));
        // Starts the round with an empty call log, so the list below holds the statements of a
        // single connect.
        standin::reset();
        standin::setServerVersion(c.major, c.minor, c.patch);
        // Held to the end of the round, so the statement count below is taken while the connection
        // is still open and cannot reach zero merely because the connection was destroyed.
        const auto connection = connect("tolq:krelo:dbhost");
        std::vector<std::string> sent;
        for (const auto& call : standin::callsTo("Statement::executeUpdate")) sent.push_back(call.arguments.at(0));
        // The order counts as well: the SQL mode is set first, then the character set.
        EXPECT_THAT(sent, ElementsAre(ansiQuotesStatement, c.names));
        // The set-up statement is gone once set-up is done.
        EXPECT_EQ(standin::liveObjects("Statement"), 0);
    }
}

// The version can be learned from the server alone, so one connect does take place; the refusal
// comes before a set-up statement is sent. The error is the driver's own and carries code 0, and
// its Context is the half-built connection, not the driver.
TEST_F(StandinConnect, ServersBefore41AreRefusedAfterConnecting) {
    standin::setServerVersion(4, 0, 30);
    const tolq::SQLException error = connectFailure("tolq:krelo:dbhost");
    EXPECT_EQ(toUtf8(error.Message), "Tarvex Velmora Connector requires MySQL Server 4.1 or above");
    EXPECT_EQ(toUtf8(error.SQLState), "");
    EXPECT_EQ(error.ErrorCode, 0);
    EXPECT_TRUE(ovra::Reference<tolq::XConnection>(error.Context, ovra::Query).is());
    EXPECT_EQ(standin::callsTo("Driver::connect").size(), 1u);
    EXPECT_THAT(standin::callsTo("Statement::executeUpdate"), IsEmpty());
}

TEST_F(StandinConnect, RefusedConnectionIsDeletedWithTheHalfBuiltObject) {
    standin::setServerVersion(4, 0, 30);
    // The result is dropped on purpose: a stored error would hold the half-built connection
    // through its Context while the objects are counted.
    connectFailure("tolq:krelo:dbhost"); // the exception and its context are gone again
    EXPECT_EQ(standin::liveObjects("Connection"), 0);
    // Proves that a client connection was made and then destroyed; the count of zero alone would
    // also hold if none had been created.
    EXPECT_THAT(standin::methodLog(), ::testing::Contains("Connection::~Connection"));
}

// Lets the two set-up statements fail in turn. The server's message, SQLSTATE and code have to
// arrive unchanged, and here the Context is the driver itself, whereas a refused connect or a too
// old server gives the half-built connection.
TEST_F(StandinConnect, FailingSessionStatementIsReportedWithTheDriverAsContext) {
    for (const char* failing : {ansiQuotesStatement, "SET NAMES utf8mb4"}) {
        SCOPED_TRACE(failing);
        standin::reset();
        standin::Failure failure;
        failure.message = "Variable 'sql_mode' can't be set";
        failure.sqlState = "42000";
        failure.errorCode = 1231;
        // Restricts the failure to the statement with this text. In the second round the SQL mode
        // statement therefore succeeds and SET NAMES is the one that fails.
        failure.whenArgument = failing;
        standin::failOn("Statement::executeUpdate", failure);
        {
            // Lives in its own block so that the error and its references are released before the
            // objects are counted.
            const tolq::SQLException error = connectFailure("tolq:krelo:dbhost");
            EXPECT_EQ(toUtf8(error.Message), failure.message);
            EXPECT_EQ(toUtf8(error.SQLState), "42000");
            EXPECT_EQ(error.ErrorCode, 1231);
            EXPECT_TRUE(ovra::sameObject(error.Context.get(), driver.get()));
        }
        EXPECT_EQ(standin::liveObjects("Statement"), 0);
        EXPECT_EQ(standin::liveObjects("Connection"), 0);
    }
}

// A failure inside the client's own connect call keeps its message, SQLSTATE and code on the way
// to the host. The Context is a connection object even though no server was reached.
TEST_F(StandinConnect, RefusedConnectIsTranslatedWithItsOwnCodes) {
    standin::Failure failure;
    failure.message = "Unknown MySQL server host 'nohost' (-2)";
    failure.sqlState = "HY000";
    failure.errorCode = 2005;
    standin::failOn("Driver::connect", failure);
    const tolq::SQLException error = connectFailure("tolq:krelo:nohost");
    EXPECT_EQ(toUtf8(error.Message), failure.message);
    EXPECT_EQ(toUtf8(error.SQLState), "HY000");
    EXPECT_EQ(error.ErrorCode, 2005);
    EXPECT_TRUE(ovra::Reference<tolq::XConnection>(error.Context, ovra::Query).is());
}

TEST_F(StandinConnect, HalfBuiltConnectionInTheErrorIsClosed) {
    // The error's context is the connection that failed; the host may call it.
    const struct {
        const char* name;
        std::function<void()> script;
    } cases[] = {
        {"refused connect", [] { standin::failOn("Driver::connect"); }},
        {"old server", [] { standin::setServerVersion(4, 0, 30); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::reset();
        c.script();
        // Kept in a variable for the whole round, because its Context is the object under test.
        const tolq::SQLException error = connectFailure("tolq:krelo:dbhost");
        const ovra::Reference<tolq::XConnection> halfBuilt(error.Context, ovra::Query);
        // Stops the test when the Context is no connection, since the calls below go through this
        // reference.
        ASSERT_TRUE(halfBuilt.is());
        EXPECT_TRUE(halfBuilt->isClosed());
        // A closed connection still answers isClosed, but calls that need the session throw
        // DisposedException, so a host that uses the error's Context gets a defined error.
        EXPECT_THROW(halfBuilt->getCatalog(), ovra::DisposedException);
        EXPECT_THROW(halfBuilt->createStatement(), ovra::DisposedException);
        if (std::string(c.name) == "refused connect") {
            EXPECT_THROW(halfBuilt->nativeSQL(fromUtf8("SELECT 1")), ovra::DisposedException);
        }
    }
}

TEST_F(StandinConnect, FailedAttemptsLeaveLaterConnectsAndDisposalIntact) {
    standin::Failure once;
    // Makes the failure strike a single call, so the first connect is refused and the second one,
    // on the same driver, goes through.
    once.times = 1;
    standin::failOn("Driver::connect", once);
    connectFailure("tolq:krelo:dbhost");
    const auto connection = connect("tolq:krelo:dbhost");
    // Disposing the driver closes the connection the test still holds. TearDown disposes the same
    // driver once more, so a repeated dispose has to go through without an exception.
    ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose();
    EXPECT_TRUE(connection->isClosed());
}

} // namespace
