// Self-test of the test-server fixture: the throwaway MariaDB server started
// by scripts/test-server.sh answers over TCP and over its unix socket through
// the real MySQL Connector/C++ library, with the account and schema that
// connection.conf names, and krelo::testing's helpers work.

#include "testserver.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cppconn/connection.h>
#include <cppconn/driver.h>
#include <cppconn/exception.h>
#include <cppconn/resultset.h>
#include <cppconn/statement.h>
#include <mysql_driver.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using krelo::testing::parseServerSettings;
using krelo::testing::runAsRoot;
using krelo::testing::ServerSettings;
using krelo::testing::testServer;
using ::testing::HasSubstr;
using ::testing::Not;

// Tests the fixture from the bottom up: first the parsing of connection text given inline, then
// the live server over both transports, then SQL run as root. The live tests take their settings
// from testServer(), open a connection of their own with connectTcp or connectSocket, and read
// single values through queryString and queryInt. The root tests change data with runAsRoot and
// look at the result through a separate connection of the test account. They create databases on
// the shared server under names of their own and drop them at the end.
std::unique_ptr<sql::Connection> connectTcp(const std::string& password) {
    const ServerSettings& s = testServer();
    sql::ConnectOptionsMap options;
    options["hostName"] = sql::SQLString(s.host);
    options["port"] = s.port;
    options["userName"] = sql::SQLString(s.user);
    options["password"] = sql::SQLString(password);
    options["schema"] = sql::SQLString(s.schema);
    // The driver instance belongs to the library and must not be deleted; only the connection is
    // owned here.
    return std::unique_ptr<sql::Connection>(
        sql::mysql::get_mysql_driver_instance()->connect(options));
}

std::unique_ptr<sql::Connection> connectSocket() {
    const ServerSettings& s = testServer();
    sql::ConnectOptionsMap options;
    options["hostName"] = sql::SQLString("localhost");
    options["socket"] = sql::SQLString(s.socket);
    options["userName"] = sql::SQLString(s.user);
    options["password"] = sql::SQLString(s.password);
    options["schema"] = sql::SQLString(s.schema);
    return std::unique_ptr<sql::Connection>(
        sql::mysql::get_mysql_driver_instance()->connect(options));
}

// Returns the first column of the first row and ignores further rows. The result set is declared
// after its statement, so it is destroyed before it.
std::string queryString(sql::Connection& con, const std::string& sql) {
    std::unique_ptr<sql::Statement> st(con.createStatement());
    std::unique_ptr<sql::ResultSet> rs(st->executeQuery(sql));
    if (!rs->next()) throw std::runtime_error("no row from: " + sql);
    return std::string(rs->getString(1));
}

int queryInt(sql::Connection& con, const std::string& sql) {
    std::unique_ptr<sql::Statement> st(con.createStatement());
    std::unique_ptr<sql::ResultSet> rs(st->executeQuery(sql));
    // Without this check a query with no rows would go on to read a value where there is no
    // current row.
    if (!rs->next()) throw std::runtime_error("no row from: " + sql);
    return rs->getInt(1);
}

// The client host the server sees: "host:port" over TCP, no port over the socket.
std::string clientHost(sql::Connection& con) {
    // Filtering by CONNECTION_ID() picks the row of this very connection, whatever else is
    // connected to the server.
    return queryString(con,
                       "SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()");
}

// Connection file parsing: what testServer() builds on.
TEST(TestServerSettings, ParsesEveryKey) {
    const ServerSettings s = parseServerSettings(
        "host=127.0.0.1\nport=40123\nsocket=/tmp/x/mysqld.sock\nuser=krelo\n"
        "password=ab=cd\nschema=krelo_test\nroot_user=root\npid=77\n",
        "inline");
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 40123);
    EXPECT_EQ(s.socket, "/tmp/x/mysqld.sock");
    EXPECT_EQ(s.user, "krelo");
    EXPECT_EQ(s.password, "ab=cd");  // only the first '=' separates
    EXPECT_EQ(s.schema, "krelo_test");
}

TEST(TestServerSettings, ToleratesCrLfCommentsAndBlankLines) {
    // Splitting at the newline leaves a carriage return at the end of each line, so this text
    // passes only if keys and values are trimmed. The blanks around the first '=' are covered too.
    const ServerSettings s = parseServerSettings(
        "# written by test-server.sh\r\n\r\nhost = 127.0.0.1\r\nport=1\r\nsocket=/s\r\n"
        "user=u\r\npassword=p\r\nschema=d\r\n",
        "inline");
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 1);
    EXPECT_EQ(s.password, "p");
    EXPECT_EQ(s.schema, "d");
}

TEST(TestServerSettings, RejectsIncompleteFiles) {
    // The last line must end with a newline as well: the loop below moves on to j + 1, and if find
    // returned npos that would wrap to 0 and start over without end.
    const std::string full =
        "host=h\nport=3306\nsocket=/s\nuser=u\npassword=p\nschema=d\n";
    // Each round drops one key and keeps the other five, so the error can only be about that key.
    for (const char* key : {"host", "port", "socket", "user", "password", "schema"}) {
        std::string text;
        std::string line;
        for (size_t i = 0, j; i < full.size(); i = j + 1) {
            j = full.find('\n', i);
            line = full.substr(i, j - i);
            // rfind with position 0 can match only at the start of the line, which makes it a
            // prefix test.
            if (line.rfind(std::string(key) + "=", 0) != 0) text += line + "\n";
        }
        try {
            parseServerSettings(text, "inline");
            ADD_FAILURE() << "no error without " << key;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(std::string("'") + key + "'"));
        }
    }
    // The key now occurs twice and the later, empty value replaces the earlier one, so the
    // password is missing although a good line came first.
    EXPECT_THROW(parseServerSettings(full + "password=\n", "inline"), std::runtime_error)
        << "an empty value counts as missing";
}

TEST(TestServerSettings, RejectsBadPorts) {
    const std::string rest = "host=h\nsocket=/s\nuser=u\npassword=p\nschema=d\n";
    // These fail for different reasons: 0 and -1 are below the range, 65536 is one above it, 12ab
    // leaves ab unread, and x holds no number at all.
    for (const char* port : {"0", "65536", "-1", "12ab", "x"}) {
        EXPECT_THROW(parseServerSettings(rest + "port=" + port + "\n", "inline"),
                     std::runtime_error)
            << "port=" << port;
    }
    // The upper limit itself is still accepted.
    EXPECT_EQ(parseServerSettings(rest + "port=65535\n", "inline").port, 65535);
}

TEST(TestServerSettings, ErrorsDoNotRevealThePassword) {
    try {
        // The bad port makes parsing fail while the password is present in the same text, so a
        // message that quoted the whole input would be caught.
        parseServerSettings("host=h\nport=bad\nsocket=/s\nuser=u\npassword=S3cretValue\nschema=d\n",
                            "inline");
        ADD_FAILURE() << "bad port accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), Not(HasSubstr("S3cretValue")));
    }
}

// The running server, through the real Connector/C++.
TEST(TestServerConnection, SettingsOfTheRunningServer) {
    const ServerSettings& s = testServer();
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_GT(s.port, 0);
    EXPECT_FALSE(s.socket.empty());
    EXPECT_EQ(s.user, "krelo");
    EXPECT_GE(s.password.size(), 16u);
    EXPECT_EQ(s.schema, "krelo_test");
    // Compares addresses, not contents: both calls must return the same cached object.
    EXPECT_EQ(&s, &testServer()) << "read once";
}

TEST(TestServerConnection, AnswersOverTcp) {
    auto con = connectTcp(testServer().password);
    EXPECT_THAT(queryString(*con, "SELECT VERSION()"), HasSubstr("MariaDB"));
    EXPECT_EQ(queryInt(*con, "SELECT 1"), 1);
    EXPECT_EQ(queryString(*con, "SELECT DATABASE()"), testServer().schema);
    EXPECT_EQ(std::string(con->getSchema()), testServer().schema);
    // The colon before the client's port shows which transport was used. Without this check, a
    // connection that went over the socket could pass the other expectations.
    EXPECT_THAT(clientHost(*con), HasSubstr(":")) << "not a TCP connection";
    EXPECT_EQ(queryString(*con, "SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1)"), "krelo");
}

TEST(TestServerConnection, AnswersOverTheUnixSocket) {
    auto con = connectSocket();
    EXPECT_THAT(queryString(*con, "SELECT VERSION()"), HasSubstr("MariaDB"));
    EXPECT_EQ(queryInt(*con, "SELECT 1"), 1);
    EXPECT_EQ(queryString(*con, "SELECT DATABASE()"), testServer().schema);
    EXPECT_THAT(clientHost(*con), Not(HasSubstr(":"))) << "not a socket connection";
    EXPECT_EQ(queryString(*con, "SELECT @@socket"), testServer().socket);
}

TEST(TestServerConnection, WrongPasswordIsRefusedWith1045) {
    try {
        // Appending a character to the real password gives one that is certain to differ from it.
        auto con = connectTcp(testServer().password + "x");
        ADD_FAILURE() << "connected with a wrong password";
    } catch (const sql::SQLException& e) {
        // 1045 with SQLSTATE 28000 is the server's own "access denied" answer, so a failure to
        // reach the server does not pass for a refused password.
        EXPECT_EQ(e.getErrorCode(), 1045) << e.what();
        EXPECT_EQ(e.getSQLState(), "28000");
    }
}

TEST(TestServerConnection, ServerIsSetUpAsTheTestsExpect) {
    auto con = connectTcp(testServer().password);
    // Tests of the client check that it refuses LOCAL INFILE: the server allows it.
    EXPECT_EQ(queryInt(*con, "SELECT @@local_infile"), 1);
    EXPECT_EQ(queryString(*con, "SELECT @@character_set_database"), "utf8mb4");
    EXPECT_EQ(queryString(*con, "SELECT @@bind_address"), "127.0.0.1");
    EXPECT_EQ(queryInt(*con, "SELECT COUNT(*) FROM mysql.user WHERE User = ''"), 0)
        << "anonymous accounts left";
    std::unique_ptr<sql::Statement> st(con->createStatement());
    std::unique_ptr<sql::ResultSet> rs(st->executeQuery("SHOW GRANTS"));
    // ASSERT rather than EXPECT, because the next line needs a current row.
    ASSERT_TRUE(rs->next());
    // Only the first row is looked at; it must hold the global grant.
    const std::string grant = rs->getString(1);
    EXPECT_THAT(grant, HasSubstr("ALL PRIVILEGES ON *.*"));
    EXPECT_THAT(grant, HasSubstr("WITH GRANT OPTION"));
}

// runAsRoot: SQL as root over the socket.
TEST(TestServerRunAsRoot, RunsSeveralStatementsVisibleToTheTestAccount) {
    // The last statement has no closing semicolon or newline and holds a doubled quote, which SQL
    // reads as one quote, so v becomes it's root.
    runAsRoot(
        "DROP DATABASE IF EXISTS krelo_fixture_selftest;\n"
        "CREATE DATABASE krelo_fixture_selftest DEFAULT CHARACTER SET utf8mb4;\n"
        "CREATE TABLE krelo_fixture_selftest.t (v VARCHAR(20));\n"
        "INSERT INTO krelo_fixture_selftest.t VALUES ('it''s root')");  // no final newline
    auto con = connectTcp(testServer().password);
    EXPECT_EQ(queryString(*con, "SELECT v FROM krelo_fixture_selftest.t"), "it's root");
    runAsRoot("DROP DATABASE krelo_fixture_selftest");
    EXPECT_EQ(queryInt(*con, "SELECT COUNT(*) FROM information_schema.SCHEMATA "
                             "WHERE SCHEMA_NAME = 'krelo_fixture_selftest'"),
              0);
}

TEST(TestServerRunAsRoot, RunsAsRoot) {
    runAsRoot("CREATE DATABASE IF NOT EXISTS krelo_fixture_whoami");
    // CURRENT_USER() is evaluated in root's session and stored in the table. The test account can
    // then read who ran the statement, since runAsRoot returns no output.
    runAsRoot("CREATE OR REPLACE TABLE krelo_fixture_whoami.t AS SELECT CURRENT_USER() AS u");
    auto con = connectTcp(testServer().password);
    EXPECT_EQ(queryString(*con, "SELECT u FROM krelo_fixture_whoami.t"), "root@localhost");
    runAsRoot("DROP DATABASE krelo_fixture_whoami");
}

TEST(TestServerRunAsRoot, ThrowsWithTheServerMessageOnError) {
    try {
        runAsRoot("SELECT * FROM krelo_no_such_schema.no_such_table");
        ADD_FAILURE() << "no error for a missing table";
    } catch (const std::runtime_error& e) {
        // 1146 is the server's error number for a table that does not exist. Finding it here shows
        // that the client's error output reaches the exception.
        EXPECT_THAT(e.what(), HasSubstr("1146"));
        EXPECT_THAT(e.what(), HasSubstr("doesn't exist"));
    }
    EXPECT_THROW(runAsRoot("THIS IS NOT SQL"), std::runtime_error);
}

TEST(TestServerRunAsRoot, StopsAtTheFirstFailingStatement) {
    runAsRoot("CREATE DATABASE IF NOT EXISTS krelo_fixture_stop");
    // The broken statement stands between two good ones. The count of 1 below means that table a
    // was created before the failure and table b was not attempted after it.
    EXPECT_THROW(runAsRoot("CREATE TABLE krelo_fixture_stop.a (i INT);\n"
                           "BROKEN STATEMENT;\n"
                           "CREATE TABLE krelo_fixture_stop.b (i INT);"),
                 std::runtime_error);
    auto con = connectTcp(testServer().password);
    EXPECT_EQ(queryInt(*con, "SELECT COUNT(*) FROM information_schema.TABLES "
                             "WHERE TABLE_SCHEMA = 'krelo_fixture_stop'"),
              1);
    runAsRoot("DROP DATABASE krelo_fixture_stop");
}

TEST(TestServerRunAsRoot, FeedsLargeScripts) {
    // More than a pipe buffer of SQL, with output the client writes back.
    std::string sql = "CREATE DATABASE IF NOT EXISTS krelo_fixture_large;\n"
                      "CREATE OR REPLACE TABLE krelo_fixture_large.t (i INT);\n";
    // Each round adds more than 54 bytes, so the script exceeds 270,000 bytes, well over the 64
    // KiB a Linux pipe holds by default. The SELECTs make the client write while it is still being
    // fed.
    for (int i = 0; i < 5000; ++i) {
        sql += "INSERT INTO krelo_fixture_large.t VALUES (" + std::to_string(i) + "); SELECT " +
               std::to_string(i) + ";\n";
    }
    runAsRoot(sql);
    auto con = connectTcp(testServer().password);
    // A full count shows that no part of the script was lost on its way to the client.
    EXPECT_EQ(queryInt(*con, "SELECT COUNT(*) FROM krelo_fixture_large.t"), 5000);
    runAsRoot("DROP DATABASE krelo_fixture_large");
}

}  // namespace
