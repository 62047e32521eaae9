// The example host program (examples/query.cpp) against the test server: what
// it prints when everything works, and how a host sees a foreign URL (an empty
// connection reference) and a refused login (an SQLException).

#include "process.hpp"

#include "testserver.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using krelo::testing::testServer;
using tolqsh::testing::ProcessResult;
using tolqsh::testing::run;

std::string serverUrl() {
    const auto& server = testServer();
    return "tolq:krelo:" + server.host + ":" + std::to_string(server.port) + "/" + server.schema;
}

// The URL and user are arguments, while the password goes through the environment variable
// KRELO_PASSWORD.
ProcessResult runExample(const std::string& url, const std::string& password) {
    return run({KRELO_EXAMPLE_PROGRAM, url, testServer().user}, {}, {{"KRELO_PASSWORD", password}});
}

// The refused statement is part of the normal run: its error is expected on standard output, with
// exit code 0 and nothing on standard error.
TEST(ExampleTest, PrintsTheColumnsTheRowAndTheRefusedStatement) {
    const ProcessResult result = runExample(serverUrl(), testServer().password);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "greeting VARCHAR\n"
              "answer BIGINT\n"
              "leap_day DATE\n"
              "hello, world | 42 | 2024-02-29\n"
              "refused: SQLSTATE 42S22, error 1054: Unknown column 'no_such_column' in 'SELECT'\n");
}

// Exit code 2 separates a URL the driver doesn't accept from the failed login below, which exits
// with 1.
TEST(ExampleTest, ForeignUrlGivesNoConnectionAndNoException) {
    const ProcessResult result = runExample("tolq:odbc:somewhere", testServer().password);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "not a krelo URL: tolq:odbc:somewhere\n");
}

TEST(ExampleTest, RefusedLoginIsAnSqlExceptionWithItsSqlState) {
    // The prefix makes this differ from the real password whatever that is, even an empty one.
    const std::string wrong = "not-the-" + testServer().password;
    const ProcessResult result = runExample(serverUrl(), wrong);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // rfind with position 0 matches at the very start only, so this checks a prefix and leaves the
    // rest of the server's message open.
    EXPECT_EQ(result.err.rfind("SQLSTATE 28000, error 1045: Access denied for user '" + testServer().user + "'", 0), 0u)
        << result.err;
    // The password that was tried must not show up in the error output.
    EXPECT_EQ(result.err.find(wrong), std::string::npos);
}

} // namespace
