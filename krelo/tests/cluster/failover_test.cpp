// Connect-time failover ("FailoverHosts") against the Galera test cluster:
// a connection goes to the first host of the URL's host and the list that can
// be reached; a refusal or silence moves on, a server's answer (a wrong
// password) does not; the error of a connect that reaches no host names each
// host with its reason; the connection's URL names the host it reached. Dead
// hosts are loopback ports nothing listens on, or a killed node.

#include <statementtest.hpp>

#include <gmock/gmock.h>

#include <chrono>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace krelo::testing;
using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

std::string valueOf(const ovra::Reference<tolq::XConnection>& on, const std::string& sql) {
    ovra::Reference<tolq::XResultSet> rows = on->createStatement()->executeQuery(text(sql));
    if (!rows->next()) throw std::runtime_error("no row from " + sql);
    return toUtf8(as<tolq::XRow>(rows)->getString(1));
}

std::string nodePort(int node) { return std::to_string(testCluster().nodes.at(node - 1).port); }
std::string nodeHost(int node) { return "127.0.0.1:" + nodePort(node); }
std::string urlOf(const std::string& hostAndPort) { return "tolq:krelo:" + hostAndPort + "/" + testCluster().schema; }

// A loopback listener that completes TCP connections and then never answers:
// a host that hangs in the handshake.
class SilentHost {
public:
    SilentHost() : fd(bindLoopbackSocket(port)) {
        if (::listen(fd, 8) != 0) {
            ::close(fd);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
    }
    ~SilentHost() { ::close(fd); }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
    int port = 0;

private:
    int fd;
};

class Failover : public ::testing::Test {
protected:
    void SetUp() override { driver = createDriver(); }
    void TearDown() override { as<ovra::XComponent>(driver)->dispose(); }

    ovra::Reference<tolq::XConnection> connect(const std::string& url, const std::string& failoverHosts,
                                               std::initializer_list<ovra::PropertyValue> more = {}) {
        ovra::Sequence<ovra::PropertyValue> info = clusterCredentials(more);
        info.push_back(property("FailoverHosts", failoverHosts));
        return driver->connect(fromUtf8(url), info);
    }

    // The node a connection reached, by the server's own account.
    static std::string nodeOf(const ovra::Reference<tolq::XConnection>& connection) {
        return valueOf(connection, "SELECT @@wsrep_node_name");
    }

    static std::string reportedUrl(const ovra::Reference<tolq::XConnection>& connection) {
        return toUtf8(connection->getMetaData()->getURL());
    }

    ovra::Reference<tolq::XDriver> driver;
};

TEST_F(Failover, TheFirstHostThatAnswersTakesTheConnection) {
    const RefusingPort refused[3];
    const std::string dead1 = refused[0].hostAndPort();
    const std::string dead2 = refused[1].hostAndPort();
    const std::string deadPort = std::to_string(refused[2].port());
    const struct {
        const char* name;
        std::string url;
        std::string failoverHosts;
        std::string node;        // the node reached
        std::string reachedUrl;  // what the connection reports as its URL
    } cases[] = {
        {"the URL's host answers: the list is not used", urlOf(nodeHost(3)), nodeHost(1), "node3", urlOf(nodeHost(3))},
        {"first host dead", urlOf(dead1), nodeHost(1), "node1", urlOf(nodeHost(1))},
        {"first two dead", urlOf(dead1), dead2 + "," + nodeHost(2), "node2", urlOf(nodeHost(2))},
        {"blanks around the entries", urlOf(dead1), " " + dead2 + " ,\t" + nodeHost(3) + " ", "node3",
         urlOf(nodeHost(3))},
        // An entry without a port takes the URL's: here the dead one, so the next entry is reached.
        {"entries with ports and without", urlOf("127.0.0.1:" + deadPort), "127.0.0.1," + nodeHost(2), "node2",
         urlOf(nodeHost(2))},
        {"the URL's schema is kept", "tolq:krelo:" + dead1 + "/information_schema", nodeHost(1), "node1",
         "tolq:krelo:" + nodeHost(1) + "/information_schema"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ovra::Reference<tolq::XConnection> connection = connect(c.url, c.failoverHosts);
        ASSERT_TRUE(connection.is());
        EXPECT_EQ(nodeOf(connection), c.node);
        EXPECT_EQ(reportedUrl(connection), c.reachedUrl);
        connection->close();
    }
}

TEST_F(Failover, ConnectionReachingNoHostNamesEveryHostWithItsReason) {
    const RefusingPort refused[3];
    const std::string dead1 = refused[0].hostAndPort();
    const std::string dead2 = refused[1].hostAndPort();
    const std::string dead3 = refused[2].hostAndPort();
    const struct {
        const char* name;
        std::string url;
        std::string failoverHosts;
        std::vector<std::string> tried;
    } cases[] = {
        {"all three dead", urlOf(dead1), dead2 + "," + dead3, {dead1, dead2, dead3}},
        {"an entry without a port tries the URL's port", urlOf(dead1), "127.0.0.1", {dead1, dead1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tolq::SQLException error = sqlErrorOf([&] { connect(c.url, c.failoverHosts); });
        const std::string message = toUtf8(error.Message);
        EXPECT_THAT(message, StartsWith("Could not connect to any of the " + std::to_string(c.tried.size()) +
                                        " hosts tried: "));
        std::string expected;
        for (const std::string& host : c.tried) {
            if (!expected.empty()) expected += "; ";
            expected += host + " \\(Can't connect to server on '127.0.0.1' \\([0-9]+\\)\\)";
        }
        EXPECT_THAT(message, MatchesRegex(".*: " + expected)) << message;
        // The last host's error, as the client library gave it.
        EXPECT_EQ(toUtf8(error.SQLState), "HY000");
        EXPECT_EQ(error.ErrorCode, 2002);
        EXPECT_TRUE(error.Context.is());
    }
}

// A server's refusal is an answer: a wrong password or an unknown schema is
// not retried elsewhere, and the error is the server's own.
TEST_F(Failover, ServerErrorsAreNotRetriedOnTheNextHost) {
    const RefusingPort refused;
    const std::string dead = refused.hostAndPort();
    const std::string wrongPassword = "Wr0ng-" + testCluster().password;
    const ovra::PropertyValue wrong = property("password", wrongPassword);
    const struct {
        const char* name;
        std::string url;
        std::string failoverHosts;
        std::optional<ovra::PropertyValue> extra;
        std::int32_t errorCode;
        const char* sqlState;
        std::string message;  // a regular expression
    } cases[] = {
        {"first host alive but wrong password: no failover", urlOf(nodeHost(1)), nodeHost(2), wrong, 1045, "28000",
         "Access denied for user 'krelo'@'[^']*' \\(using password: YES\\)"},
        {"dead host, then wrong password: the hosts after it are not tried", urlOf(dead), nodeHost(1) + "," + nodeHost(2),
         wrong, 1045, "28000",
         "Access denied for user 'krelo'@'[^']*' \\(using password: YES\\) \\(at " + nodeHost(1) +
             "; hosts tried before: " + dead + " \\(Can't connect[^)]*\\)\\)\\)"},
        {"unknown schema", "tolq:krelo:" + nodeHost(1) + "/krelo_no_such_schema", nodeHost(2), std::nullopt, 1049,
         "42000", "Unknown database 'krelo_no_such_schema'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::Sequence<ovra::PropertyValue> info = clusterCredentials();
        if (c.extra) info.push_back(*c.extra);  // a later "password" wins
        info.push_back(property("FailoverHosts", c.failoverHosts));
        const tolq::SQLException error = sqlErrorOf([&] { driver->connect(fromUtf8(c.url), info); });
        EXPECT_EQ(error.ErrorCode, c.errorCode);
        EXPECT_EQ(toUtf8(error.SQLState), c.sqlState);
        EXPECT_THAT(toUtf8(error.Message), MatchesRegex(c.message));
        EXPECT_THAT(toUtf8(error.Message), Not(HasSubstr(wrongPassword)));
        EXPECT_THAT(toUtf8(error.Message), Not(HasSubstr(testCluster().password)));
    }
}

// A host that accepts the TCP connection and then says nothing is left when
// "ConnectTimeout" runs out, and the next host takes the connection.
TEST_F(Failover, SilentHostIsLeftAfterTheConnectTimeout) {
    const SilentHost silent;
    const auto started = std::chrono::steady_clock::now();
    const ovra::Reference<tolq::XConnection> connection =
        connect(urlOf("127.0.0.1:" + std::to_string(silent.port)), nodeHost(2), {property("ConnectTimeout", "1"s)});
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(nodeOf(connection), "node2");
    // Without the timeout the client would wait for the greeting forever.
    EXPECT_LT(waited, std::chrono::seconds(30));
    connection->close();
}

} // namespace
