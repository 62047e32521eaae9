// Access to the throwaway MariaDB server of the tests (scripts/test-server.sh).
//
// A test program registered with krelo_add_test(... SERVER) runs after ctest
// started the server; testServer() reads its connection.conf. When the file
// is missing or incomplete, testServer() throws std::runtime_error, so a test
// that needs the server fails, it never skips.
#pragma once

#include <string>

namespace krelo::testing {

struct ServerSettings {
    std::string host;      // 127.0.0.1
    int port = 0;          // TCP port on host
    std::string socket;    // unix socket path
    std::string user;      // krelo: ALL PRIVILEGES ON *.* WITH GRANT OPTION
    std::string password;  // random; never print or log it
    std::string schema;    // krelo_test, utf8mb4
};

// The settings of the running test server, read once from
// KRELO_TEST_SERVER_FILE (or from the path in the environment variable
// KRELO_TEST_SERVER_FILE, when set). Throws std::runtime_error when the file is
// missing, unreadable or lacks a key.
const ServerSettings& testServer();

// Parses the text of a connection.conf (key=value lines). Throws
// std::runtime_error naming `origin` when a key is missing or malformed.
ServerSettings parseServerSettings(const std::string& text, const std::string& origin);

// Runs `sql` as the server's root user over the unix socket with the mariadb
// command-line client. Throws std::runtime_error (with the client's messages)
// when the client cannot be run or reports an error. The SQL is passed on the
// client's standard input, so it may hold several statements.
void runAsRoot(const std::string& sql);

}  // namespace krelo::testing
