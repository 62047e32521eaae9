// Access to the throwaway MariaDB server of the tests (scripts/test-server.sh)
// and to the 3-node Galera cluster of the cluster tests (scripts/test-cluster.sh).
//
// A test program registered with krelo_add_test(... SERVER) runs after ctest
// started the server; testServer() reads its connection.conf. When the file
// is missing or incomplete, testServer() throws std::runtime_error, so a test
// that needs the server fails, it never skips.
#pragma once

#include <string>
#include <vector>

#include <unistd.h>

namespace krelo::testing {

struct ServerSettings {
    std::string host;      // 127.0.0.1
    int port = 0;          // TCP port on host
    std::string socket;    // unix socket path
    std::string user;      // krelo: ALL PRIVILEGES ON *.* WITH GRANT OPTION
    std::string password;  // random; never print or log it
    std::string schema;    // krelo_test, utf8mb4
    int pid = 0;           // the server process
    // The certificates of a server that serves TLS (ca.pem, capath/, client-cert.pem,
    // client-key.pem, other-ca.pem; see scripts/test-server.sh); empty without TLS.
    std::string tlsDir;
};

// The settings of the running test server, read once from
// KRELO_TEST_SERVER_FILE (or from the path in the environment variable
// KRELO_TEST_SERVER_FILE, when set). Throws std::runtime_error when the file is
// missing, unreadable or lacks a key.
const ServerSettings& testServer();

// The settings of the extra server fixture `name` (krelo_add_test(... SERVERS name)),
// whose connection.conf lies in <test-server>-<name>/ beside the main one.
const ServerSettings& testServer(const std::string& name);

// A server of the test's own, for what would disturb a shared one (stopping
// it, freezing it): started by scripts/test-server.sh with `options` in a
// fresh directory, and stopped by its pid when the object goes away.
class OwnTestServer {
public:
    explicit OwnTestServer(const std::vector<std::string>& options = {"--no-tls"});
    ~OwnTestServer();
    OwnTestServer(const OwnTestServer&) = delete;
    OwnTestServer& operator=(const OwnTestServer&) = delete;
    const ServerSettings& settings() const { return serverSettings; }

private:
    std::string dir;
    ServerSettings serverSettings;
};

// Parses the text of a connection.conf (key=value lines). Throws
// std::runtime_error naming `origin` when a key is missing or malformed.
ServerSettings parseServerSettings(const std::string& text, const std::string& origin);

// Runs `sql` as the server's root user over the unix socket with the mariadb
// command-line client. Throws std::runtime_error (with the client's messages)
// when the client cannot be run or reports an error. The SQL is passed on the
// client's standard input, so it may hold several statements.
void runAsRoot(const std::string& sql);

// One node of the test cluster.
struct ClusterNode {
    int port = 0;        // SQL port on 127.0.0.1
    std::string socket;  // unix socket path
    int pid = 0;         // the node's mariadbd
};

struct ClusterSettings {
    std::string host;      // 127.0.0.1
    std::string user;      // krelo, on every node (ALL PRIVILEGES)
    std::string password;  // random; never print or log it
    std::string schema;    // krelo_test
    std::vector<ClusterNode> nodes;  // node 1 first
};

// The settings of the running test cluster, read afresh (a restarted node has
// a new pid) from KRELO_TEST_CLUSTER_FILE or the path in that environment
// variable. Throws std::runtime_error when the file is missing or incomplete.
ClusterSettings testCluster();

// Parses the text of the cluster's connection.conf; throws like
// parseServerSettings.
ClusterSettings parseClusterSettings(const std::string& text, const std::string& origin);

// A TCP socket bound to 127.0.0.1 on a port the system chose, stored in
// `port`; the caller closes it. Throws std::runtime_error when that fails.
int bindLoopbackSocket(int& port);
// A port on 127.0.0.1 that refuses connections while the object lives: bound
// but not listening, so no other process (a server started meanwhile by a
// parallel test) can take it.
class RefusingPort {
public:
    RefusingPort() : fd(bindLoopbackSocket(number)) {}
    ~RefusingPort() { ::close(fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return number; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(number); }

private:
    int number = 0; // before fd: filled in by fd's initialiser
    int fd;
};

// Starts node `number` (1-based) of the test cluster again after it was
// stopped or killed, and returns when it is Synced with the others again.
// Throws std::runtime_error with the script's messages when it fails.
void restartClusterNode(int number);

}  // namespace krelo::testing
