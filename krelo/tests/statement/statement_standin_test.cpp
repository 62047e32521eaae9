// Statements as Connector/C++ sees them (stand-in client): what is deleted
// when, and what never reaches the client.

#include <standinstatementtest.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace krelo::testing {
namespace {

namespace standin = krelo::standin;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

class StandinStatement : public StandinStatementTest {
protected:
    // Keeps the log entries that start with "Statement::". Matching at position 0 leaves out names
    // that merely contain the word, such as "Connection::createStatement", but lets the destructor
    // entry "Statement::~Statement" through.
    std::vector<std::string> statementCalls() {
        std::vector<std::string> calls;
        for (const std::string& method : standin::methodLog())
            if (method.rfind("Statement::", 0) == 0) calls.push_back(method);
        return calls;
    }
};

// Checks three ways for a client statement to be deleted: the last reference goes, the statement
// is closed, or its connection is closed. The live count is compared each time, because a leaked
// client object would otherwise go unnoticed.
TEST_F(StandinStatement, ClientStatementIsDeletedWhenTheStatementIsDisposed) {
    EXPECT_EQ(standin::liveObjects("Statement"), 1);
    statement.clear(); // nobody holds it: it disposes itself
    EXPECT_EQ(standin::liveObjects("Statement"), 0);
    EXPECT_THAT(standin::methodLog(), Contains("Statement::~Statement"));

    statement = connection->createStatement();
    as<tolq::XCloseable>(statement)->close();
    // The test still holds the closed statement, so a count of 0 proves that close() itself
    // deletes the client object and does not wait for the last release.
    EXPECT_EQ(standin::liveObjects("Statement"), 0) << "close keeps the client statement";
    expectDisposed([&] { statement->execute(text("DO 1")); }, "execute after close");

    ovra::Reference<tolq::XStatement> first = connection->createStatement();
    ovra::Reference<tolq::XStatement> second = connection->createStatement();
    // Only the two new statements count. The closed one is still referenced but has no client
    // object any more, so the sum is 2 and not 3.
    EXPECT_EQ(standin::liveObjects("Statement"), 2);
    connection->close();
    EXPECT_EQ(standin::liveObjects("Statement"), 0) << "closing the connection keeps client statements";
}

// The fixture clears the log after it has created the statement, and the statement stays alive
// until the last check. Neither its creation nor its destruction can therefore put an entry into
// the list that must be empty.
TEST_F(StandinStatement, ConstantAnswersNeverReachTheClient) {
    ovra::Reference<tolq::XMultipleResults> results = as<tolq::XMultipleResults>(statement);
    ovra::Reference<tolq::XBatchExecution> batch = as<tolq::XBatchExecution>(statement);
    ovra::Reference<ovra::XPropertySet> properties = as<ovra::XPropertySet>(statement);
    as<ovra::XCancellable>(statement)->cancel();
    EXPECT_FALSE(results->getMoreResults());
    EXPECT_EQ(results->getUpdateCount(), 0);
    batch->addBatch(text("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(batch->executeBatch().empty());
    batch->clearBatch();
    // One integer is written to properties of quite different meaning. Nothing may be checked or
    // forwarded, so the value 10 has to be accepted for each of them.
    for (const char* name : {"QueryTimeOut", "MaxFieldSize", "MaxRows", "FetchSize", "FetchDirection",
                             "ResultSetType", "ResultSetConcurrency"})
        properties->setPropertyValue(text(name), ovra::Any(std::int32_t{10}));
    properties->setPropertyValue(text("CursorName"), ovra::Any(text("c")));
    properties->setPropertyValue(text("EscapeProcessing"), ovra::Any(false));
    properties->getPropertyValue(text("MaxRows"));
    as<tolq::XWarningsSupplier>(statement)->getWarnings();
    as<tolq::XWarningsSupplier>(statement)->clearWarnings();
    EXPECT_THAT(statementCalls(), IsEmpty());
}

TEST_F(StandinStatement, ExecutionTextAndErrorsAsTheClientSeesThem) {
    // The count is scripted for this exact text. The non-ASCII letter makes the conversion to the
    // client's string visible: the text must arrive byte for byte as written here.
    standin::setUpdateCountForSql("UPDATE t SET a = 'ä'", 7);
    EXPECT_EQ(statement->executeUpdate(text("UPDATE t SET a = 'ä'")), 7);
    EXPECT_THAT(standin::callsTo("Statement::executeUpdate").at(0).arguments, ElementsAre("UPDATE t SET a = 'ä'"));

    standin::failOn("Statement::executeUpdate",
                    {standin::FailureKind::NotImplemented, "not here", "", 0, "", 1});
    const tolq::SQLException notImplemented = sqlErrorOf([&] { statement->executeUpdate(text("DO 1")); });
    // Only the client's translation: a statement's boundary has no not-implemented clause.
    EXPECT_EQ(toUtf8(notImplemented.Message), "not here");
    EXPECT_TRUE(ovra::sameObject(notImplemented.Context.get(), statement.get()));

    // The call reaches the client although the last successful execution returned no rows, so the
    // scripted failure surfaces. State and vendor code must pass through unchanged.
    standin::failOn("Statement::getResultSet", {standin::FailureKind::SQLError, "gone away", "08S01", 2006, "", 1});
    const tolq::SQLException lost = sqlErrorOf([&] { as<tolq::XMultipleResults>(statement)->getResultSet(); });
    EXPECT_EQ(toUtf8(lost.Message), "gone away");
    EXPECT_EQ(toUtf8(lost.SQLState), "08S01");
    EXPECT_EQ(lost.ErrorCode, 2006);
    EXPECT_EQ(statement->executeUpdate(text("UPDATE t SET a = 'ä'")), 7) << "the statement stays open";
}

// A client error that says nothing, or says "00000" (success), as a damaged
// stream can make Connector/C++ report: the host still learns that and where
// it failed. The vendor code stays as the client gave it.
TEST_F(StandinStatement, ClientErrorsWithoutStateOrTextStillSayWhatFailed) {
    struct Case {
        const char* method;
        std::string message;
        std::string sqlState;
        std::string expectedMessage;
        std::string expectedState;
    };
    // Where the client gives no text, the message starts with the name of the component's own
    // method. That is why a failing Connection::setSchema is reported under
    // OConnection::setCatalog.
    const std::string noDescription = ": the client library gave no description of the error.";
    const Case cases[] = {
        {"Statement::executeQuery", "", "00000", "OCommonStatement::executeQuery" + noDescription, "HY000"},
        {"Statement::executeQuery", "", "", "OCommonStatement::executeQuery" + noDescription, "HY000"},
        {"Statement::executeQuery", "Lost connection", "00000", "Lost connection", "HY000"},
        {"Statement::executeQuery", "Lost connection", "HY000", "Lost connection", "HY000"},
        {"Connection::setSchema", "", "00000", "OConnection::setCatalog" + noDescription, "HY000"},
        {"Statement::executeQuery", "gone away", "08S01", "gone away", "08S01"},
    };
    // Text and state are filled in independently. With "Lost connection" and "00000", the message
    // is kept and only the state becomes "HY000"; with both empty, both are replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " \"" + c.message + "\" \"" + c.sqlState + "\"");
        // Drops the script of the previous case, so that each error can only come from the case
        // named in the trace.
        standin::clearFailures();
        standin::failOn(c.method, {standin::FailureKind::SQLError, c.message, c.sqlState, 2013, "", 1});
        const tolq::SQLException error = sqlErrorOf([&] {
            // The failing client method decides which component call is made, because setCatalog
            // is the one that leads to Connection::setSchema. A new method in the table needs its
            // own branch here, or it would run executeQuery.
            if (std::string(c.method) == "Connection::setSchema") connection->setCatalog(text("sales"));
            else statement->executeQuery(text("SELECT 1"));
        });
        EXPECT_EQ(toUtf8(error.Message), c.expectedMessage);
        EXPECT_EQ(toUtf8(error.SQLState), c.expectedState);
        EXPECT_EQ(error.ErrorCode, 2013);
    }
}

TEST_F(StandinStatement, ExecuteTakesItsRowsAtOnceAndHandsThemOutOnce) {
    standin::setResultForSql("SELECT a FROM t", {{{"a"}}, {{"1"}, {"2"}}});
    ASSERT_TRUE(statement->execute(text("SELECT a FROM t")));
    // The client is asked for its result during execute, before the test requests any rows.
    EXPECT_EQ(standin::callsTo("Statement::getResultSet").size(), 1u);
    EXPECT_EQ(standin::liveObjects("ResultSet"), 1);

    ovra::Reference<tolq::XResultSet> rows = as<tolq::XMultipleResults>(statement)->getResultSet();
    ASSERT_TRUE(rows.is());
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(toUtf8(as<tolq::XRow>(rows)->getString(1)), "1");
    // Still 1 after the rows were handed out: the result set returned uses the client object that
    // execute took, and no second one is fetched.
    EXPECT_EQ(standin::liveObjects("ResultSet"), 1);

    // Rows nobody asked for go with the next execution.
    ASSERT_TRUE(statement->execute(text("SELECT a FROM t")));
    // One object belongs to rows, which the test still holds, and one to the new execution that
    // nobody has asked for. The update below drops only the latter, so the count goes from 2 to 1.
    EXPECT_EQ(standin::liveObjects("ResultSet"), 2);
    statement->executeUpdate(text("DO 1"));
    EXPECT_EQ(standin::liveObjects("ResultSet"), 1);
    rows.clear();
    EXPECT_EQ(standin::liveObjects("ResultSet"), 0);
}

TEST_F(StandinStatement, AResultSetThatCannotBeBuiltIsDeletedAndFailsWithoutContext) {
    standin::setResultForSql("SELECT a FROM t", {{{"a"}}, {{"1"}}});
    // The failure strikes after the client has returned its result set but before the component's
    // own is finished. The client object then has no owner that would delete it later, so the
    // error path must do so.
    standin::failOn("ResultSetMetaData::getColumnCount",
                    {standin::FailureKind::SQLError, "no columns", "HY000", 2013, "", 1});
    const tolq::SQLException error = sqlErrorOf([&] { statement->executeQuery(text("SELECT a FROM t")); });
    EXPECT_EQ(toUtf8(error.Message), "no columns");
    EXPECT_EQ(error.ErrorCode, 2013);
    // Errors from execution itself carry the statement as context; this one, raised while the
    // result set is being built, carries none.
    EXPECT_FALSE(error.Context.is());
    EXPECT_EQ(standin::liveObjects("ResultSet"), 0);
    // The statement stays usable.
    ovra::Reference<tolq::XResultSet> rows = statement->executeQuery(text("SELECT a FROM t"));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(as<tolq::XRow>(rows)->getInt(1), 1);
}

} // namespace
} // namespace krelo::testing
