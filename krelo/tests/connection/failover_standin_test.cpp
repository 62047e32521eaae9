// "FailoverHosts" as Connector/C++ sees it (stand-in client): which connect
// errors move on to the next host and which end the attempt, the option maps
// of the attempts (a socket serves the URL's host only), and malformed lists
// refused before anything is connected. The real hosts and errors are in
// krelo/tests/cluster/failover_test.cpp.

#include <standin_control.hpp>
#include <statementtest.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace krelo::testing;
using namespace std::string_literals;
namespace standin = krelo::standin;
using ::testing::Contains;
using ::testing::Not;

class StandinFailover : public ::testing::Test {
protected:
    void SetUp() override {
        standin::reset();
        driver = createDriver(standin::componentPath());
    }
    void TearDown() override { ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose(); }

    ovra::Reference<tolq::XConnection> connect(const std::string& url, const std::string& failoverHosts,
                                               std::initializer_list<ovra::PropertyValue> more = {}) {
        ovra::Sequence<ovra::PropertyValue> info{more};
        info.push_back(property("FailoverHosts", failoverHosts));
        return driver->connect(fromUtf8(url), info);
    }

    // The hosts of the Driver::connect calls so far, as "host:port".
    static std::vector<std::string> hostsTried() {
        std::vector<std::string> hosts;
        for (const standin::Call& call : standin::callsTo("Driver::connect")) {
            std::string host, port;
            for (const std::string& option : call.arguments) {
                if (option.starts_with("hostName=")) host = option.substr(9);
                if (option.starts_with("port=")) port = option.substr(5);
            }
            hosts.push_back(host + ":" + port);
        }
        return hosts;
    }

    ovra::Reference<tolq::XDriver> driver;
};

void failConnectTo(const std::string& host, int errorCode, const std::string& sqlState = "HY000") {
    standin::Failure failure;
    failure.message = "stand-in error " + std::to_string(errorCode);
    failure.sqlState = sqlState;
    failure.errorCode = errorCode;
    failure.whenArgument = "hostName=" + host;
    standin::failOn("Driver::connect", failure);
}

// The client library's codes for a host it could not reach move on; any
// other answer (the server's, or the client's own about TLS) ends the attempt
// with that error unchanged.
TEST_F(StandinFailover, OnlyUnreachableHostsMoveOnToTheNext) {
    const struct {
        const char* name;
        int errorCode;
        const char* sqlState;
        bool movesOn;
    } cases[] = {
        {"CR_CONNECTION_ERROR", 2002, "HY000", true},  {"CR_CONN_HOST_ERROR", 2003, "HY000", true},
        {"CR_UNKNOWN_HOST", 2005, "HY000", true},      {"CR_SERVER_GONE_ERROR", 2006, "HY000", true},
        {"CR_SERVER_LOST", 2013, "HY000", true},       {"access denied", 1045, "28000", false},
        {"unknown database", 1049, "42000", false},    {"too many connections", 1040, "08004", false},
        {"host blocked", 1129, "HY000", false},        {"TLS error", 2026, "HY000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::reset();
        failConnectTo("db1", c.errorCode, c.sqlState);
        if (c.movesOn) {
            EXPECT_TRUE(connect("tolq:krelo:db1:3307/s", "db2").is());
            EXPECT_EQ(hostsTried(), (std::vector<std::string>{"db1:3307", "db2:3307"}));
        } else {
            const tolq::SQLException error = sqlErrorOf([&] { connect("tolq:krelo:db1:3307/s", "db2"); });
            EXPECT_EQ(toUtf8(error.Message), "stand-in error " + std::to_string(c.errorCode));
            EXPECT_EQ(toUtf8(error.SQLState), c.sqlState);
            EXPECT_EQ(error.ErrorCode, c.errorCode);
            EXPECT_EQ(hostsTried(), (std::vector<std::string>{"db1:3307"}));
        }
    }
}

// The socket is the way to the URL's host (localhost); the failover hosts
// are reached over TCP, with every other option as before.
TEST_F(StandinFailover, SocketServesTheUrlsHostOnly) {
    failConnectTo("localhost", 2002);
    ASSERT_TRUE(connect("tolq:krelo:localhost/sales", "db2:3310",
                        {property("user", "ann"s), property("LocalSocket", "/run/none.sock"s)})
                    .is());
    const auto connects = standin::callsTo("Driver::connect");
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_THAT(connects[0].arguments, Contains("socket=/run/none.sock"));
    EXPECT_THAT(connects[1].arguments, Not(Contains("socket=/run/none.sock")));
    for (const char* kept : {"userName=ann", "schema=sales", "OPT_LOCAL_INFILE=0"}) {
        EXPECT_THAT(connects[1].arguments, Contains(kept));
    }
    EXPECT_EQ(hostsTried(), (std::vector<std::string>{"localhost:3306", "db2:3310"}));
    // What the connection reports as its URL is the host it reached.
    EXPECT_EQ(toUtf8(connect("tolq:krelo:localhost/sales", "db2:3310")->getMetaData()->getURL()),
              "tolq:krelo:db2:3310/sales");
}

// A URL the caller set with "PublicConnectionURL" or "NewURL" is reported as
// given, wherever the connection went.
TEST_F(StandinFailover, UrlPropertyWinsOverTheHostReached) {
    failConnectTo("db1", 2003);
    const ovra::Reference<tolq::XConnection> connection =
        connect("tolq:krelo:db1/s", "db2", {property("NewURL", "tolq:krelo:cluster/s"s)});
    EXPECT_EQ(toUtf8(connection->getMetaData()->getURL()), "tolq:krelo:cluster/s");
}

// A value that is no list of host[:port] is refused before anything is
// connected, naming the property and what is wrong.
TEST_F(StandinFailover, MalformedListIsAClearError) {
    const struct {
        const char* name;
        std::string value;
        const char* problem;
    } cases[] = {
        {"empty value", "", "entry 1 is empty; the list is host[:port] entries separated by commas"},
        {"empty entry in the middle", "db1:1,,db2:2", "entry 2 is empty; the list is host[:port] entries separated by commas"},
        {"trailing comma", "db1:1,", "entry 2 is empty; the list is host[:port] entries separated by commas"},
        {"blank entry", "db1:1, \t", "entry 2 is empty; the list is host[:port] entries separated by commas"},
        {"no host", ":3306", "entry 1 (\":3306\") has no host name"},
        {"empty port", "db1:", "entry 1 (\"db1:\") has a port that is not a number from 1 to 65535"},
        {"port zero", "db1:0", "entry 1 (\"db1:0\") has a port that is not a number from 1 to 65535"},
        {"port too large", "db1:65536", "entry 1 (\"db1:65536\") has a port that is not a number from 1 to 65535"},
        {"port of six digits", "db1:003306", "entry 1 (\"db1:003306\") has a port that is not a number from 1 to 65535"},
        {"port with letters", "db1:33o6", "entry 1 (\"db1:33o6\") has a port that is not a number from 1 to 65535"},
        {"signed port", "db2,db1:+3306", "entry 2 (\"db1:+3306\") has a port that is not a number from 1 to 65535"},
        {"two colons", "db1:3306:1", "entry 1 (\"db1:3306:1\") has more than one \":\""},
        {"bracketed address", "[::1]:3306", "entry 1 (\"[::1]:3306\") is a bracketed address, which is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::reset();
        const tolq::SQLException error = sqlErrorOf([&] { connect("tolq:krelo:db0/s", c.value); });
        EXPECT_EQ(toUtf8(error.Message), std::string("Connection property \"FailoverHosts\": ") + c.problem);
        EXPECT_EQ(toUtf8(error.SQLState), "HY024");
        EXPECT_TRUE(error.Context.is());
        EXPECT_TRUE(standin::callsTo("Driver::connect").empty());
    }
    ovra::Sequence<ovra::PropertyValue> info{property("FailoverHosts", ovra::Any(std::int32_t(5)))};
    const tolq::SQLException error = sqlErrorOf([&] { driver->connect(fromUtf8("tolq:krelo:db0/s"), info); });
    EXPECT_EQ(toUtf8(error.Message), "Connection property \"FailoverHosts\": the value must be a string");
    EXPECT_EQ(toUtf8(error.SQLState), "HY024");
}

} // namespace
