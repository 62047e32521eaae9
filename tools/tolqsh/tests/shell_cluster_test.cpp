// tolqsh against the Galera test cluster: --failover takes the connection to
// the first node that answers when the server named first cannot be reached,
// and a connect that reaches no host fails as the mariadb client fails, with
// the driver's error naming every host tried.

#include "process.hpp"

#include <testserver.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace tolqsh::testing {
namespace {

using krelo::testing::testCluster;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class ShellCluster : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tolqsh-cluster.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        passwordFile = dir + "/password";
        std::ofstream(passwordFile) << testCluster().password << "\n";
        ::chmod(passwordFile.c_str(), 0600);
    }
    void TearDown() override {
        ::unlink(passwordFile.c_str());
        ::rmdir(dir.c_str());
    }

    ProcessResult tolqsh(const std::string& url, const std::string& failover, const std::string& sql) {
        return run({tolqshProgram(), "-u", testCluster().user, "--password-file", passwordFile, "--failover",
                    failover, "-e", sql, url});
    }

    // A host that refuses connections for the rest of the test.
    std::string deadHost() { return refusing.emplace_back().hostAndPort(); }

    static std::string node(int n) { return "127.0.0.1:" + std::to_string(testCluster().nodes.at(n - 1).port); }
    static std::string url(const std::string& host) { return "tolq:krelo:" + host + "/" + testCluster().schema; }

    std::string dir;
    std::string passwordFile;
    std::deque<krelo::testing::RefusingPort> refusing; // a deque never moves its elements
};

TEST_F(ShellCluster, FailoverReachesTheFirstNodeThatAnswers) {
    const ProcessResult result = tolqsh(url(deadHost()), deadHost() + "," + node(3), "SELECT @@wsrep_node_name; \\info");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("@@wsrep_node_name\nnode3\n"));
    // The connection information names the node reached.
    EXPECT_THAT(result.out, HasSubstr("URL\t" + url(node(3)) + "\n"));
}

// The reconnect at a terminal goes through the same list: its URL's host is
// dead, so only the failover host can take the new connection.
TEST_F(ShellCluster, ReconnectGoesThroughTheFailoverList) {
    const std::string dead = deadHost();
    TerminalProcess terminal({tolqshProgram(), "-u", testCluster().user, "--password-file", passwordFile,
                              "--failover", node(2), "tolq:krelo:" + dead + "/information_schema"},
                             {{"HOME", dir}, {"TERM", "dumb"}});
    ASSERT_TRUE(terminal.waitForOutput("]> ", std::chrono::seconds(60))) << terminal.output();
    // The shell's session ended from a second one (the only other krelo session there).
    const ProcessResult kill = tolqsh(url(node(2)), node(2),
                                      "SELECT CONCAT('KILL ', ID) INTO @k FROM information_schema.PROCESSLIST "
                                      "WHERE USER = 'krelo' AND DB = 'information_schema' AND ID <> CONNECTION_ID() "
                                      "LIMIT 1; EXECUTE IMMEDIATE @k;");
    ASSERT_EQ(kill.exitCode, 0) << kill.err;
    std::size_t mark = terminal.output().size();
    terminal.type("SELECT 1;\r");
    ASSERT_TRUE(terminal.waitForOutput("Current database: information_schema\r\n", std::chrono::seconds(30), mark))
        << terminal.output();
    EXPECT_NE(terminal.output().find("No connection. Trying to reconnect...\r\nConnection id:    ", mark),
              std::string::npos)
        << terminal.output();
    mark = terminal.output().size();
    terminal.type("SELECT @@wsrep_node_name AS node;\r");
    ASSERT_TRUE(terminal.waitForOutput("1 row in set", std::chrono::seconds(30), mark)) << terminal.output();
    EXPECT_NE(terminal.output().find("| node2 |", mark), std::string::npos) << terminal.output();
    terminal.type("\\q\r");
    EXPECT_EQ(terminal.wait(std::chrono::seconds(30)).exitCode, 0);
}

TEST_F(ShellCluster, NoHostReachedIsAConnectionFailure) {
    const std::string dead[] = {deadHost(), deadHost(), deadHost()};
    const ProcessResult result = tolqsh(url(dead[0]), dead[1] + "," + dead[2], "SELECT 1");
    EXPECT_EQ(result.exitCode, 2);
    std::string tried;
    for (const std::string& host : dead) {
        if (!tried.empty()) tried += "; ";
        tried += host + " \\(Can't connect[^)]*\\)\\)";
    }
    EXPECT_THAT(result.err, MatchesRegex("ERROR 2002 \\(HY000\\): Could not connect to any of the 3 hosts tried: " +
                                         tried + "\n"));
    EXPECT_TRUE(result.out.empty());
}

TEST_F(ShellCluster, MalformedFailoverListIsRefused) {
    const ProcessResult result = tolqsh(url(node(1)), "127.0.0.1:2,,", "SELECT 1");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr("Connection property \"FailoverHosts\": entry 2 is empty"));
}

} // namespace
} // namespace tolqsh::testing
