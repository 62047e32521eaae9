// Connections to the throwaway server through the real Connector/C++: ways
// in, refusals, transactions, isolation, schema, session character set, local
// files, closing.

#include <componenttest.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ovra/implbase.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace krelo::testing;
using ::testing::HasSubstr;
using ::testing::Not;

// The statement is a temporary that is released on return, so callers rely on the result set
// staying readable after nobody holds the statement.
ovra::Reference<tolq::XResultSet> query(const ovra::Reference<tolq::XConnection>& connection, const std::string& sql) {
    return connection->createStatement()->executeQuery(fromUtf8(sql));
}

// The first column of the first row of `sql`, run through the driver.
std::string valueOf(const ovra::Reference<tolq::XConnection>& connection, const std::string& sql) {
    // A result starts before its first row, so next() has to move onto it before a column can be
    // read. An empty result throws here, which keeps "no row" apart from a row whose value is an
    // empty string.
    const ovra::Reference<tolq::XResultSet> result = query(connection, sql);
    if (!result->next()) throw std::runtime_error("no row from " + sql);
    return toUtf8(ovra::Reference<tolq::XRow>(result, ovra::Query)->getString(1));
}

// For statements whose result does not matter. A refusal by the server leaves as an SQLException,
// which tests catch by wrapping the call in sqlErrorOf().
void execute(const ovra::Reference<tolq::XConnection>& connection, const std::string& sql) {
    connection->createStatement()->execute(fromUtf8(sql));
}

// Catches the exception and hands back a copy, so that a test can check its fields after the
// handler has ended. When the operation succeeds, the test is marked as failed but goes on with a
// default-constructed error. An exception of another type is not caught here and ends the test.
tolq::SQLException sqlErrorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const tolq::SQLException& error) {
        return error;
    }
    ADD_FAILURE() << "no SQLException";
    return {};
}

// Passes on a DisposedException with an empty message. An SQLException, for instance, is not
// accepted in its place: it leaves this function and ends the test. Since the checks of many calls
// share these few lines, `what` tells in the output which call went wrong.
void expectDisposed(const std::function<void()>& operation, const char* what) {
    try {
        operation();
        ADD_FAILURE() << what << ": no DisposedException";
    } catch (const ovra::DisposedException& error) {
        EXPECT_TRUE(error.Message.isEmpty()) << what;
    }
}

std::string connectionUrl(const std::string& host, int port, const std::string& schema) {
    return "tolq:krelo:" + host + ":" + std::to_string(port) + "/" + schema;
}

// Gives each test a driver of its own and disposes it afterwards. TearDown runs after the test
// body has returned, so connections held in local variables are released before the driver is
// disposed; a connection kept as a fixture member has to be cleared by the derived TearDown to
// keep that order.
class ServerConnection : public ::testing::Test {
protected:
    void SetUp() override { driver = createDriver(); }
    void TearDown() override { ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose(); }

    ovra::Reference<tolq::XDriver> driver;
};

TEST_F(ServerConnection, OverTcpAndOverTheSocket) {
    const auto tcp = connectToTestServer(driver);
    const auto local = connectViaSocket(driver);
    for (const auto* connection : {&tcp, &local}) {
        EXPECT_EQ(toUtf8((*connection)->getCatalog()), testServer().schema);
        // CURRENT_USER() answers with the matched account as user@host. The host part may differ
        // between the two ways in, so the check stops after the six characters "krelo@".
        EXPECT_EQ(valueOf(*connection, "SELECT CURRENT_USER()").substr(0, 6), "krelo@");
    }
    // The server tells the two apart: a TCP peer has a port, a socket peer has none.
    const std::string whoAmI = "SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()";
    EXPECT_THAT(valueOf(tcp, whoAmI), HasSubstr(":"));
    EXPECT_EQ(valueOf(local, whoAmI), "localhost");
}

TEST_F(ServerConnection, WrongPasswordIsRefusedWithoutShowingIt) {
    // The wrong password has the right one inside it: "abc" becomes "Wr0ng-abc-x". The loop below
    // looks for both, in the message and in the SQL state.
    const std::string wrongPassword = "Wr0ng-" + testServer().password + "-x";
    const tolq::SQLException error = sqlErrorOf([&] {
        driver->connect(fromUtf8(testServerUrl()),
                        {property("user", testServer().user), property("password", wrongPassword)});
    });
    // 28000 and 1045 are the server's own "access denied" codes, so this also checks that the
    // driver passes them on unchanged.
    EXPECT_EQ(toUtf8(error.SQLState), "28000");
    EXPECT_EQ(error.ErrorCode, 1045);
    EXPECT_THAT(toUtf8(error.Message), HasSubstr("Access denied for user 'krelo'"));
    for (const std::string& secret : {wrongPassword, testServer().password}) {
        EXPECT_THAT(toUtf8(error.Message), Not(HasSubstr(secret)));
        EXPECT_THAT(toUtf8(error.SQLState), Not(HasSubstr(secret)));
    }
    // Although connect() returned nothing, the error carries a connection object as its context,
    // and that object still answers a query for its interface.
    EXPECT_TRUE(ovra::Reference<tolq::XConnection>(error.Context, ovra::Query).is());
}

TEST_F(ServerConnection, UnknownSchemaAndRefusedPort) {
    // Declared before the cases and kept until the end of the test, because the second URL is
    // built from its port and dialled in the loop.
    const RefusingPort refused;
    // The two failures come from different ends. 1049 with state 42000 is the server's answer
    // about a schema it does not know; 2002 is raised by the client library, which never reached a
    // server and so reports the general state HY000.
    const struct {
        const char* name;
        std::string url;
        const char* sqlState;
        std::int32_t errorCode;
        const char* messagePart;
    } cases[] = {
        {"unknown schema", connectionUrl("127.0.0.1", testServer().port, "krelo_no_such_schema"), "42000", 1049,
         "krelo_no_such_schema"},
        {"refused port", connectionUrl("127.0.0.1", refused.port(), testServer().schema), "HY000", 2002,
         "Can't connect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tolq::SQLException error =
            sqlErrorOf([&] { driver->connect(fromUtf8(c.url), credentials()); });
        EXPECT_EQ(toUtf8(error.SQLState), c.sqlState);
        EXPECT_EQ(error.ErrorCode, c.errorCode);
        EXPECT_THAT(toUtf8(error.Message), HasSubstr(c.messagePart));
    }
    // The driver is not harmed by the refusals.
    EXPECT_TRUE(connectToTestServer(driver).is());
}

// A table of its own for the transaction tests, seen by root as a second session.
class Transactions : public ServerConnection {
protected:
    // The base comes first because the connection needs its driver. CREATE OR REPLACE also clears
    // a table left behind by a run that was cut short. The engine has to be a transactional one:
    // rollback() would not remove rows from a table without transactions.
    void SetUp() override {
        ServerConnection::SetUp();
        runAsRoot("CREATE OR REPLACE TABLE " + table() + " (id INT PRIMARY KEY) ENGINE=InnoDB");
        connection = connectToTestServer(driver);
    }
    // The connection is released before the table is dropped. With autocommit off, even a SELECT
    // leaves a transaction open that holds a metadata lock on the table, and DROP TABLE would wait
    // for it. The driver is disposed last, by the base.
    void TearDown() override {
        connection.clear();
        runAsRoot("DROP TABLE IF EXISTS " + table());
        ServerConnection::TearDown();
    }
    // One table per test: ctest runs the tests of this fixture side by side.
    std::string table() const {
        // The running test's name is part of the table name, as in
        // krelo_transactions_CommitKeepsAndRollbackDropsRows. The server allows 64 characters for
        // a table name and the prefix takes 19, so a test of this fixture may have a name of at
        // most 45.
        return testServer().schema + ".krelo_transactions_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // Counts from root's session, which does not see rows that the tested connection has yet to
    // commit. That is what tells a commit from a mere insert.
    int rowsSeenByOthers() { return std::stoi(queryValueAsRoot("SELECT COUNT(*) FROM " + table())); }

    ovra::Reference<tolq::XConnection> connection;
};

TEST_F(Transactions, AutoCommitIsOnAtFirstAndReachesTheServer) {
    EXPECT_TRUE(connection->getAutoCommit());
    // No commit() follows, so a count of 1 in the other session shows that the server itself
    // commits the insert.
    execute(connection, "INSERT INTO " + table() + " VALUES (1)");
    EXPECT_EQ(rowsSeenByOthers(), 1);

    connection->setAutoCommit(false);
    EXPECT_FALSE(connection->getAutoCommit());
    // Asks the server for its session variable, since getAutoCommit() alone could be answering
    // from a value kept in the driver.
    EXPECT_EQ(valueOf(connection, "SELECT @@autocommit"), "0");
    connection->setAutoCommit(true);
    EXPECT_EQ(valueOf(connection, "SELECT @@autocommit"), "1");
}

TEST_F(Transactions, CommitKeepsAndRollbackDropsRows) {
    connection->setAutoCommit(false);
    execute(connection, "INSERT INTO " + table() + " VALUES (1)");
    // The row is still uncommitted, so the other session must count 0, though this session could
    // already read it.
    EXPECT_EQ(rowsSeenByOthers(), 0);
    connection->commit();
    EXPECT_EQ(rowsSeenByOthers(), 1);

    execute(connection, "INSERT INTO " + table() + " VALUES (2)");
    execute(connection, "INSERT INTO " + table() + " VALUES (3)");
    connection->rollback();
    EXPECT_EQ(rowsSeenByOthers(), 1);
    // The count from outside would be 1 even if rollback() had done nothing, because rows 2 and 3
    // were never committed. This session would then still see 3 rows; 1 proves that they are gone.
    EXPECT_EQ(valueOf(connection, "SELECT COUNT(*) FROM " + table()), "1");
}

TEST_F(ServerConnection, IsolationLevelsAsTheServerKeepsThem) {
    const auto connection = connectToTestServer(driver);
    EXPECT_EQ(connection->getTransactionIsolation(), 4); // the server's default, REPEATABLE READ
    // The first four values each stand for one level and read back as they were set. 0 and 5 match
    // none of them and end up as SERIALIZABLE, so reading back gives 8 instead of the value passed
    // in.
    const struct {
        std::int32_t set;
        const char* server;
        std::int32_t readBack;
    } cases[] = {
        {1, "READ-UNCOMMITTED", 1}, {2, "READ-COMMITTED", 2}, {4, "REPEATABLE-READ", 4},
        {8, "SERIALIZABLE", 8},     {0, "SERIALIZABLE", 8},   {5, "SERIALIZABLE", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // The cases share one connection. Without this step, the cases for 0 and 5 would find
        // SERIALIZABLE left over from the case before and pass even if setting them did nothing.
        connection->setTransactionIsolation(2); // a different level first
        connection->setTransactionIsolation(c.set);
        EXPECT_EQ(valueOf(connection, "SELECT @@tx_isolation"), c.server);
        EXPECT_EQ(connection->getTransactionIsolation(), c.readBack);
    }
}

TEST_F(ServerConnection, CatalogIsTheServersCurrentSchema) {
    // The name holds a two-byte and a three-byte character, so it comes back equal only if it is
    // converted properly on the way to the server and on the way back.
    const std::string other = "krelo_catalog_\xC3\xBC\xE4\xB8\x80"; // "krelo_catalog_ü一"
    runAsRoot("CREATE DATABASE IF NOT EXISTS `" + other + "` CHARACTER SET utf8mb4");
    const auto connection = connectToTestServer(driver);
    connection->setCatalog(fromUtf8(other));
    EXPECT_EQ(toUtf8(connection->getCatalog()), other);
    // Compared with the server's own answer as well, because a driver that merely remembered the
    // last name it was given would pass the line above.
    EXPECT_EQ(valueOf(connection, "SELECT DATABASE()"), other);

    const tolq::SQLException error = sqlErrorOf([&] { connection->setCatalog(fromUtf8("krelo_no_such_schema")); });
    EXPECT_EQ(error.ErrorCode, 1049);
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), connection.get()));
    // A refused switch must leave the former schema in force, not an empty or the refused name.
    EXPECT_EQ(toUtf8(connection->getCatalog()), other);
    runAsRoot("DROP DATABASE `" + other + "`");
}

TEST_F(ServerConnection, FourByteCharactersSurviveTheServer) {
    // U+1F600 and U+20000, four bytes each in UTF-8, beside three- and two-byte ones.
    const std::string text = "\xF0\x9F\x98\x80 \xF0\xA0\x80\x80 \xE4\xB8\x80 \xC3\xBC";
    const std::string table = testServer().schema + ".krelo_characters";
    runAsRoot("CREATE OR REPLACE TABLE " + table + " (t VARCHAR(40)) CHARACTER SET utf8mb4");
    const auto connection = connectToTestServer(driver);
    // One variable governs the statements sent and the other the rows returned. Both must be
    // utf8mb4: the server's older three-byte utf8 cannot hold the two four-byte characters.
    EXPECT_EQ(valueOf(connection, "SELECT @@character_set_client"), "utf8mb4");
    EXPECT_EQ(valueOf(connection, "SELECT @@character_set_results"), "utf8mb4");

    execute(connection, "INSERT INTO " + table + " VALUES ('" + text + "')");
    // Stored as sent, as another session reads it ...
    EXPECT_EQ(queryValueAsRoot("SELECT HEX(t) FROM " + table), "F09F988020F0A0808020E4B88020C3BC");
    // ... and read back unchanged through the driver.
    EXPECT_EQ(valueOf(connection, "SELECT t FROM " + table), text);
    // CHAR_LENGTH counts characters: four symbols and three spaces make 7. The same text is 16
    // bytes long, which is what a server that took it for a single-byte character set would count.
    EXPECT_EQ(valueOf(connection, "SELECT CHAR_LENGTH(t) FROM " + table), "7");
    runAsRoot("DROP TABLE " + table);
}

TEST_F(ServerConnection, ServerCannotAskForLocalFiles) {
    // A precondition for the rest: with the server willing, the refusal below has to come from the
    // settings of the connection.
    EXPECT_EQ(queryValueAsRoot("SELECT @@GLOBAL.local_infile"), "1"); // the server would take them
    const std::string table = testServer().schema + ".krelo_infile";
    runAsRoot("CREATE OR REPLACE TABLE " + table + " (line VARCHAR(200))");
    // mkstemp() writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/krelo-infile-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "secret line\n", 12), 12);
    ::close(fd);

    const auto connection = connectToTestServer(driver);
    const tolq::SQLException error = sqlErrorOf([&] {
        execute(connection, std::string("LOAD DATA LOCAL INFILE '") + path + "' INTO TABLE " + table);
    });
    EXPECT_EQ(error.ErrorCode, 4166);
    EXPECT_THAT(toUtf8(error.Message), HasSubstr("local infile"));
    // The error alone would not show that the file stayed unread; the empty table shows that its
    // line did not arrive.
    EXPECT_EQ(queryValueAsRoot("SELECT COUNT(*) FROM " + table), "0");
    std::remove(path);
    runAsRoot("DROP TABLE " + table);
}

TEST_F(ServerConnection, NamesWarningsTypeMapAndRefusedCalls) {
    const auto connection = connectToTestServer(driver);
    const ovra::Reference<ovra::XServiceInfo> info(connection, ovra::Query);
    ASSERT_TRUE(info.is());
    EXPECT_EQ(toUtf8(info->getImplementationName()), "com.vesk.orlin.tolq.drivers.krelo.OConnection");
    // Fatal on a mismatch, because the next line reads element 0.
    ASSERT_EQ(info->getSupportedServiceNames().size(), 1u);
    EXPECT_EQ(toUtf8(info->getSupportedServiceNames()[0]), "com.vesk.orlin.tolq.Connection");
    EXPECT_TRUE(info->supportsService(fromUtf8("com.vesk.orlin.tolq.Connection")));
    // Differs from the supported name in the case of one letter: service names are compared
    // exactly.
    EXPECT_FALSE(info->supportsService(fromUtf8("com.vesk.orlin.tolq.connection")));
    EXPECT_FALSE(info->supportsService(fromUtf8("com.vesk.orlin.tolq.Driver")));

    // The driver refuses this by itself. HYC00 is the standard state for an optional feature that
    // is not implemented, and the error code is 0 because no server error lies behind it.
    const tolq::SQLException refused = sqlErrorOf([&] { connection->prepareCall(fromUtf8("CALL p()")); });
    EXPECT_EQ(toUtf8(refused.Message), "OConnection::prepareCall: feature not implemented.");
    EXPECT_EQ(toUtf8(refused.SQLState), "HYC00");
    EXPECT_EQ(refused.ErrorCode, 0);
    EXPECT_TRUE(ovra::sameObject(refused.Context.get(), connection.get()));

    const ovra::Reference<tolq::XWarningsSupplier> warnings(connection, ovra::Query);
    // Provokes a failure first, so that the next line can show that errors are not collected as
    // warnings. The returned error is ignored on purpose.
    sqlErrorOf([&] { connection->setCatalog(fromUtf8("krelo_no_such_schema")); });
    EXPECT_FALSE(warnings->getWarnings().hasValue());
    warnings->clearWarnings();

    EXPECT_FALSE(connection->getTypeMap().is());
    const ovra::Reference<ovra::XNameAccess> none;
    // A null map must be accepted without an exception.
    connection->setTypeMap(none);
    EXPECT_FALSE(connection->getTypeMap().is());

    EXPECT_FALSE(connection->isReadOnly());
    connection->setReadOnly(true);
    EXPECT_TRUE(connection->isReadOnly());
    // The flag belongs to one connection: a new one from the same driver starts out writable while
    // the first is still read-only.
    EXPECT_FALSE(connectToTestServer(driver)->isReadOnly());
}

TEST_F(ServerConnection, CloseDisposesAndLaterCallsFail) {
    auto connection = connectToTestServer(driver);
    // Read while the connection still works, since no statement can be made after close(). The id
    // is needed at the end to look for the session from outside.
    const std::string id = valueOf(connection, "SELECT CONNECTION_ID()");
    EXPECT_FALSE(connection->isClosed());
    connection->close();
    EXPECT_TRUE(connection->isClosed());

    // Closing twice is an error here, not a silent repeat.
    expectDisposed([&] { connection->close(); }, "second close");
    expectDisposed([&] { connection->createStatement(); }, "createStatement");
    expectDisposed([&] { connection->prepareStatement(fromUtf8("SELECT 1")); }, "prepareStatement");
    // On an open connection this call fails with an SQLException for the missing feature. Here the
    // disposed check has to come first.
    expectDisposed([&] { connection->prepareCall(fromUtf8("CALL p()")); }, "prepareCall");
    expectDisposed([&] { connection->setAutoCommit(false); }, "setAutoCommit");
    expectDisposed([&] { connection->getAutoCommit(); }, "getAutoCommit");
    expectDisposed([&] { connection->commit(); }, "commit");
    expectDisposed([&] { connection->rollback(); }, "rollback");
    expectDisposed([&] { connection->getMetaData(); }, "getMetaData");
    expectDisposed([&] { connection->setReadOnly(true); }, "setReadOnly");
    expectDisposed([&] { connection->isReadOnly(); }, "isReadOnly");
    expectDisposed([&] { connection->setCatalog(fromUtf8("x")); }, "setCatalog");
    expectDisposed([&] { connection->getCatalog(); }, "getCatalog");
    expectDisposed([&] { connection->setTransactionIsolation(2); }, "setTransactionIsolation");
    expectDisposed([&] { connection->getTransactionIsolation(); }, "getTransactionIsolation");
    expectDisposed([&] { connection->getTypeMap(); }, "getTypeMap");
    expectDisposed([&] { connection->setTypeMap({}); }, "setTypeMap");

    // These still answer.
    EXPECT_EQ(toUtf8(connection->nativeSQL(fromUtf8("SELECT :a"))), "SELECT ?");
    EXPECT_FALSE(ovra::Reference<tolq::XWarningsSupplier>(connection, ovra::Query)->getWarnings().hasValue());
    EXPECT_FALSE(ovra::Reference<ovra::XServiceInfo>(connection, ovra::Query)->getImplementationName().isEmpty());

    // The server session lasts until the object goes, not until close.
    EXPECT_EQ(sessionsWithId(id), 1);
    // Drops the last reference held here, which is why `connection` is not const in this test. The
    // server may take a moment to notice that a client has left, hence the wait of up to ten
    // seconds.
    connection.clear();
    EXPECT_TRUE(sessionEndsWithin(id, std::chrono::seconds(10)));
}

TEST_F(ServerConnection, ClosingDisposesTheStatementsStillAlive) {
    const auto connection = connectToTestServer(driver);
    const auto kept = connection->createStatement();
    const auto prepared = connection->prepareStatement(fromUtf8("SELECT 1"));
    // This statement is already released when close() runs. It sits between live ones, so closing
    // has to pass over it and still reach the statement made after it.
    connection->createStatement(); // gone at once
    const auto alsoKept = connection->createStatement();
    connection->close();
    expectDisposed([&] { kept->execute(fromUtf8("SELECT 1")); }, "statement");
    expectDisposed([&] { alsoKept->executeQuery(fromUtf8("SELECT 1")); }, "second statement");
    expectDisposed([&] { prepared->executeQuery(); }, "prepared statement");
}

} // namespace
