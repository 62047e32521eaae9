// Who keeps whom alive: statements and their connection, result sets and
// their statement, metadata and its result set.

#include "statementtest.hpp"

#include <gmock/gmock.h>

namespace krelo::testing {
namespace {

using ::testing::HasSubstr;

using Lifetime = StatementTest;

// Clearing the only reference held here must run disposal exactly once: told goes from 0 to 1.
// Self-disposal happens while the object is being released, so a 2 here would mean the release
// started disposal a second time.
TEST_F(Lifetime, StatementNobodyHoldsDisposesItselfOnce) {
    ovra::Reference<DisposalProbe> probe = listenForDisposal(statement);
    statement.clear();
    EXPECT_EQ(probe->told, 1);
    // The connection lives on and makes new statements.
    statement = connection->createStatement();
    EXPECT_EQ(firstRow("SELECT 3")->getInt(1), 3);

    // A closed statement is not disposed again when it goes.
    ovra::Reference<DisposalProbe> closedProbe = listenForDisposal(statement);
    // close() disposes at once, while the test still holds its reference, so told is already 1
    // before the clear below. The release that follows must notice the earlier disposal and leave
    // the count alone.
    as<tolq::XCloseable>(statement)->close();
    EXPECT_EQ(closedProbe->told, 1);
    statement.clear();
    EXPECT_EQ(closedProbe->told, 1);
}

// The connection's reference goes first, so the statement is its only remaining holder. If the
// statement held it weakly, the probe would read 1 straight after the clear and the query could
// not run.
TEST_F(Lifetime, StatementKeepsItsConnectionAlive) {
    ovra::Reference<DisposalProbe> connectionProbe = listenForDisposal(connection);
    connection.clear();
    EXPECT_EQ(connectionProbe->told, 0);
    EXPECT_EQ(firstRow("SELECT 4")->getInt(1), 4);
    EXPECT_TRUE(statement->getConnection().is());
    // With the last statement gone, the connection nobody holds disposes itself.
    statement.clear();
    EXPECT_EQ(connectionProbe->told, 1);
}

// Three statements cover both states the connection can meet on closing: two still live, and one
// that is already gone and must not be told again.
TEST_F(Lifetime, ClosingTheConnectionDisposesItsLiveStatements) {
    ovra::Reference<tolq::XStatement> gone = connection->createStatement();
    ovra::Reference<tolq::XStatement> second = connection->createStatement();
    ovra::Reference<DisposalProbe> firstProbe = listenForDisposal(statement);
    ovra::Reference<DisposalProbe> goneProbe = listenForDisposal(gone);
    ovra::Reference<DisposalProbe> secondProbe = listenForDisposal(second);
    // Disposes this statement before the connection closes. Its count is 1 here and has to be 1
    // still after the close.
    gone.clear();
    EXPECT_EQ(goneProbe->told, 1);

    connection->close();
    EXPECT_EQ(firstProbe->told, 1);
    EXPECT_EQ(secondProbe->told, 1);
    EXPECT_EQ(goneProbe->told, 1);
    // The references stay valid after the close. It is the objects behind them that now refuse
    // calls, so the test can still call them and look at the exception.
    expectDisposed([&] { statement->execute(text("DO 1")); }, "execute");
    expectDisposed([&] { second->executeQuery(text("SELECT 1")); }, "executeQuery");
}

TEST_F(Lifetime, ResultSetOutlivesItsStatement) {
    update("CREATE TEMPORARY TABLE items (id INT)");
    update("INSERT INTO items VALUES (1), (2), (3)");
    ovra::Reference<tolq::XResultSet> rows = query("SELECT id FROM items ORDER BY id");
    // Puts the cursor on the first row before the statement goes. The later getInt(1) reads that
    // same row without another next(), which shows that the position survives too.
    ASSERT_TRUE(rows->next());
    EXPECT_TRUE(ovra::sameObject(rows->getStatement().get(), statement.get()));

    // The result set holds its statement weakly: with the test's reference
    // gone the statement disposes itself and is destroyed.
    ovra::Reference<DisposalProbe> probe = listenForDisposal(statement);
    statement.clear();
    EXPECT_EQ(probe->told, 1);
    EXPECT_FALSE(rows->getStatement().is());

    ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
    EXPECT_EQ(row->getInt(1), 1);
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(row->getInt(1), 2);
    // last() jumps instead of stepping, so the whole result must be at hand without the statement:
    // from row 2 it lands on row 3.
    EXPECT_TRUE(rows->last());
    EXPECT_EQ(row->getInt(1), 3);
}

TEST_F(Lifetime, ResultSetOutlivesItsConnection) {
    ovra::Reference<tolq::XResultSet> rows = query("SELECT 'kept' UNION ALL SELECT 'too'");
    ovra::Reference<tolq::XResultSetMetaData> metaData = as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData();
    // The order matters: the statement goes first, then the connection is closed explicitly, then
    // its last reference is dropped. The result set and its metadata face each stage of the
    // teardown.
    statement.clear();
    connection->close();
    connection.clear();
    // The rows were fetched with the query; they stay readable.
    ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(toUtf8(row->getString(1)), "kept");
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(toUtf8(row->getString(1)), "too");
    EXPECT_EQ(metaData->getColumnCount(), 1);
    // Closing after the connection has gone must not throw, since an exception here would fail the
    // test.
    as<tolq::XCloseable>(rows)->close();
}

TEST_F(Lifetime, MetaDataOutlivesItsResultSet) {
    update("CREATE TEMPORARY TABLE items (id INT, label VARCHAR(10))");
    ovra::Reference<tolq::XResultSet> rows = query("SELECT id, label AS caption FROM items");
    ovra::Reference<tolq::XResultSetMetaData> metaData = as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData();

    // Disposed without close, then gone: the metadata keeps what it describes.
    as<ovra::XComponent>(rows)->dispose();
    rows.clear();
    statement.clear();
    EXPECT_EQ(metaData->getColumnCount(), 2);
    // Column numbers start at 1. The second column is selected as "label AS caption", so its name
    // stays "label" while its label is "caption"; mixing up the two calls would show here.
    EXPECT_EQ(toUtf8(metaData->getColumnName(2)), "label");
    EXPECT_EQ(toUtf8(metaData->getColumnLabel(2)), "caption");
    EXPECT_EQ(toUtf8(metaData->getTableName(1)), "items");
    metaData.clear();
}

// Unlike dispose() in the test above, close() makes the metadata unusable. It then answers with an
// SQL error, even though the metadata object itself is still referenced.
TEST_F(Lifetime, MetaDataOfAClosedResultSetFailsWithTheClientsRefusal) {
    ovra::Reference<tolq::XResultSet> rows = query("SELECT 1 AS one");
    ovra::Reference<tolq::XResultSetMetaData> metaData = as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData();
    as<tolq::XCloseable>(rows)->close();
    rows.clear();

    for (const auto& [name, question] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"getColumnCount", [&] { metaData->getColumnCount(); }},
             {"getColumnName", [&] { metaData->getColumnName(1); }},
             {"getColumnDisplaySize", [&] { metaData->getColumnDisplaySize(1); }},
         }) {
        SCOPED_TRACE(name);
        const tolq::SQLException error = sqlErrorOf(question);
        EXPECT_THAT(toUtf8(error.Message), HasSubstr("not valid"));
        // The error names the metadata object as its source, not the result set, whose reference
        // the test has already dropped.
        EXPECT_TRUE(ovra::sameObject(error.Context.get(), metaData.get()));
    }
}

} // namespace
} // namespace krelo::testing
