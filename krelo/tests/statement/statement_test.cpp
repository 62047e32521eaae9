// Plain statements through the component against the test server: execution,
// results, errors, warnings, batches, type information and properties.

#include "statementtest.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <stdexcept>

namespace krelo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using StatementExecution = StatementTest;

// executeUpdate returns the number of affected rows: 0 for the table, 3 for the insert, 2 for the
// ids from 2 up. execute instead tells whether there is a result set, so the delete gives false
// although it removes a row.
TEST_F(StatementExecution, RunsUpdatesAndQueries) {
    EXPECT_EQ(statement->executeUpdate(text("CREATE TEMPORARY TABLE items (id INT PRIMARY KEY, name VARCHAR(20))")), 0);
    EXPECT_EQ(statement->executeUpdate(text("INSERT INTO items VALUES (1, 'one'), (2, 'two'), (3, 'three')")), 3);
    EXPECT_EQ(statement->executeUpdate(text("UPDATE items SET name = UPPER(name) WHERE id >= 2")), 2);
    EXPECT_FALSE(statement->execute(text("DELETE FROM items WHERE id = 1")));
    // Nobody fetches these rows. The query that follows must run all the same on the same
    // statement.
    EXPECT_TRUE(statement->execute(text("SELECT id FROM items")));

    ovra::Reference<tolq::XResultSet> rows = query("SELECT id, name FROM items ORDER BY id");
    ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
    ASSERT_TRUE(rows->next());
    // Id 1 was deleted above, so the ordered rows start at 2. Their names are in upper case
    // because the update covered both remaining rows.
    EXPECT_EQ(row->getInt(1), 2);
    EXPECT_EQ(toUtf8(row->getString(2)), "TWO");
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(toUtf8(row->getString(2)), "THREE");
    EXPECT_FALSE(rows->next());

    EXPECT_TRUE(ovra::sameObject(statement->getConnection().get(), connection.get()));
}

TEST_F(StatementExecution, SendsTextAsUtf8UpToAnEmbeddedZero) {
    const std::string greeting = "Grüße, 日本語 😀";
    EXPECT_EQ(toUtf8(firstRow("SELECT '" + greeting + "'")->getString(1)), greeting);

    // Everything from U+0000 on never reaches the server.
    const std::u16string withZero = u"SELECT 7" + std::u16string(1, u'\0') + u" garbage that is no SQL";
    // The zero is appended as a separate one-character string, since a literal with the zero
    // inside would already end there when converted. The component therefore gets the full length,
    // and the garbage would cause a syntax error if it were sent.
    ovra::Reference<tolq::XResultSet> rows = statement->executeQuery(ovra::String(withZero));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(as<tolq::XRow>(rows)->getInt(1), 7);
}

TEST_F(StatementExecution, PassesTextThroughParameterSubstitution) {
    // The named parameter reaches the server as "?", which a plain statement cannot run.
    const tolq::SQLException error = sqlErrorOf([&] { statement->execute(text("SELECT :value")); });
    // 1064 is the server's syntax error. The quoted '?' in its message proves that ":value" was
    // replaced before the text was sent.
    EXPECT_EQ(error.ErrorCode, 1064);
    EXPECT_THAT(toUtf8(error.Message), HasSubstr("near '?'"));
    // Literals are left alone.
    EXPECT_EQ(toUtf8(firstRow("SELECT ':value'")->getString(1)), ":value");
}

// One failing statement and what the server must say about it. asQuery selects the entry point, so
// that errors from both execute and executeQuery are covered.
struct ServerErrorCase {
    const char* label;
    bool asQuery; // executeQuery, else execute
    std::string sql;
    const char* sqlState;
    std::int32_t errorCode;
};

TEST_F(StatementExecution, ServerErrorsCarryStateCodeMessageAndTheStatement) {
    // The schema qualifies the missing table, so the name means the same to this connection and to
    // the root client that repeats the statement below.
    const std::string schema = testServer().schema;
    const ServerErrorCase cases[] = {
        {"syntax error", false, "SELEC 1", "42000", 1064},
        {"missing table", true, "SELECT * FROM " + schema + ".krelo_no_such_table", "42S02", 1146},
        {"unknown column", true, "SELECT no_such_column", "42S22", 1054},
    };
    for (const ServerErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        const tolq::SQLException error = sqlErrorOf([&] {
            if (c.asQuery)
                statement->executeQuery(text(c.sql));
            else
                statement->execute(text(c.sql));
        });
        EXPECT_EQ(toUtf8(error.SQLState), c.sqlState);
        EXPECT_EQ(error.ErrorCode, c.errorCode);
        EXPECT_TRUE(ovra::sameObject(error.Context.get(), statement.get()));
        // A single server error stands alone and has no further exception chained to it.
        EXPECT_FALSE(error.NextException.hasValue());
        // The message is the server's own, as its command-line client shows it.
        std::string serverAnswer;
        // The same SQL is run through the command-line client, which is expected to throw. If it
        // did not, serverAnswer would stay empty and the comparisons below would fail.
        try {
            queryAsRoot(c.sql);
        } catch (const std::runtime_error& clientError) {
            serverAnswer = clientError.what();
        }
        // Needed before the substring check, because an empty message is contained in any text and
        // would pass it.
        EXPECT_FALSE(error.Message.isEmpty());
        // Containment is enough, since the command-line client puts its own prefix with code and
        // state around the server's message.
        EXPECT_THAT(serverAnswer, HasSubstr(toUtf8(error.Message)));
        EXPECT_THAT(serverAnswer, HasSubstr(std::to_string(c.errorCode)));

        // The statement stays usable.
        EXPECT_EQ(firstRow("SELECT 42")->getInt(1), 42);
    }
}

// The result is empty after statements without rows, present after a select, and empty again once
// it has been taken. Callers must therefore keep the reference they get, as a second request does
// not return it.
TEST_F(StatementExecution, GetResultSetWrapsTheCurrentResultOrNothing) {
    ovra::Reference<tolq::XMultipleResults> results = as<tolq::XMultipleResults>(statement);
    update("CREATE TEMPORARY TABLE items (id INT)");
    EXPECT_FALSE(results->getResultSet().is()) << "after a statement without rows";
    update("INSERT INTO items VALUES (5), (6)");
    EXPECT_FALSE(results->getResultSet().is()) << "after an update";

    ASSERT_TRUE(statement->execute(text("SELECT id FROM items ORDER BY id")));
    ovra::Reference<tolq::XResultSet> current = results->getResultSet();
    ASSERT_TRUE(current.is());
    ASSERT_TRUE(current->next());
    EXPECT_EQ(as<tolq::XRow>(current)->getInt(1), 5);
    ASSERT_TRUE(current->next());
    // Reads to the end first, so that the empty answer that follows comes after a result that was
    // fully used.
    EXPECT_FALSE(current->next());
    // Connector/C++ hands its current result out once; after that there is none.
    EXPECT_FALSE(results->getResultSet().is());
    EXPECT_TRUE(ovra::sameObject(current->getStatement().get(), statement.get()));
}

// Checks that an unfetched result blocks neither the same statement, nor another one on the
// connection, nor a commit.
TEST_F(StatementExecution, RowsOfAnExecuteNobodyAsksForLeaveTheConnectionUsable) {
    ovra::Reference<tolq::XMultipleResults> results = as<tolq::XMultipleResults>(statement);
    ovra::Reference<tolq::XStatement> other = connection->createStatement();
    ASSERT_TRUE(statement->execute(text("SELECT 1")));
    // Without getResultSet the client would now refuse every command on the connection.
    ASSERT_TRUE(statement->execute(text("SELECT 2")));
    ovra::Reference<tolq::XResultSet> fromOther = other->executeQuery(text("SELECT 3"));
    ASSERT_TRUE(fromOther->next());
    EXPECT_EQ(as<tolq::XRow>(fromOther)->getInt(1), 3);
    // A commit is a command of its own on the connection, so it would fail too if rows were still
    // pending in the client.
    connection->commit();

    // The current result is the latest execute's.
    ovra::Reference<tolq::XResultSet> current = results->getResultSet();
    ASSERT_TRUE(current.is());
    ASSERT_TRUE(current->next());
    // The value 2 shows that the second execute replaced the unfetched result of the first, and
    // that the other statement's SELECT 3 did not touch it.
    EXPECT_EQ(as<tolq::XRow>(current)->getInt(1), 2);
    EXPECT_FALSE(current->next());

    // Later executions drop rows nobody fetched.
    ASSERT_TRUE(statement->execute(text("SELECT 4")));
    EXPECT_EQ(firstRow("SELECT 5")->getInt(1), 5);
    EXPECT_FALSE(results->getResultSet().is());
}

// A procedure answers with further results after the first (its second
// SELECT and its closing status), which the host never sees.
TEST_F(StatementExecution, FurtherResultsOfAProcedureLeaveTheConnectionUsable) {
    const std::string procedure = testServer().schema + ".krelo_statement_two_results";
    // Drops the procedure when the test ends, also when a failed ASSERT returns early. Unlike the
    // temporary tables used elsewhere, a procedure outlives the connection. The guard stands
    // before the creation, so it is in place whatever happens there.
    struct DropProcedure {
        std::string name;
        ~DropProcedure() { runAsRoot("DROP PROCEDURE IF EXISTS " + name); }
    } dropAfterwards{procedure};
    // OR REPLACE lets the test start even if an aborted run left the procedure behind.
    update("CREATE OR REPLACE PROCEDURE " + procedure + "() BEGIN SELECT 1; SELECT 2; END");
    ovra::Reference<tolq::XMultipleResults> results = as<tolq::XMultipleResults>(statement);
    // The two ways by which a host can get the first result. The lambdas capture by reference, so
    // the procedure name and results must be declared before them and live as long as they do.
    const std::pair<const char*, std::function<ovra::Reference<tolq::XResultSet>()>> ways[] = {
        {"executeQuery", [&] { return statement->executeQuery(text("CALL " + procedure + "()")); }},
        {"execute and getResultSet",
         [&] {
             // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
             // a lambda that returns a reference.
             EXPECT_TRUE(statement->execute(text("CALL " + procedure + "()")));
             return results->getResultSet();
         }},
    };
    for (const auto& [way, run] : ways) {
        SCOPED_TRACE(way);
        ovra::Reference<tolq::XResultSet> rows = run();
        ASSERT_TRUE(rows.is());
        // False is the fixed answer of getMoreResults, here tested in the one situation where the
        // client really has more to give.
        EXPECT_FALSE(results->getMoreResults()) << "though the client had a second result";
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(as<tolq::XRow>(rows)->getInt(1), 1);
        // Only the row of SELECT 1 is there. The row of SELECT 2 must not turn up as a second row
        // of the first result.
        EXPECT_FALSE(rows->next());
        EXPECT_FALSE(results->getResultSet().is());
        // The same connection keeps serving, this statement and another.
        EXPECT_EQ(firstRow("SELECT 5")->getInt(1), 5);
        // Nobody holds the statement created here, so it is gone once this line has finished. The
        // result set has to deliver its row without it.
        ovra::Reference<tolq::XResultSet> fromOther = connection->createStatement()->executeQuery(text("SELECT 6"));
        ASSERT_TRUE(fromOther->next());
        EXPECT_EQ(as<tolq::XRow>(fromOther)->getInt(1), 6);
    }
}

// These answers do not depend on what ran before. The insert of two rows and the query make a
// count of 0 recognisable as a constant rather than a true count.
TEST_F(StatementExecution, UpdateCountMoreResultsAndCancelAnswerConstants) {
    update("CREATE TEMPORARY TABLE items (id INT)");
    update("INSERT INTO items VALUES (1), (2)");
    ovra::Reference<tolq::XMultipleResults> results = as<tolq::XMultipleResults>(statement);
    EXPECT_EQ(results->getUpdateCount(), 0) << "after an update of two rows";
    ovra::Reference<tolq::XResultSet> rows = query("SELECT id FROM items");
    EXPECT_EQ(results->getUpdateCount(), 0) << "after a query";
    EXPECT_FALSE(results->getMoreResults());

    as<ovra::XCancellable>(statement)->cancel();
    // The count is still 2 after cancel, so cancel neither undid the insert nor stopped the
    // statement from running more SQL.
    EXPECT_EQ(firstRow("SELECT COUNT(*) FROM items")->getInt(1), 2) << "cancel changed something";
    EXPECT_TRUE(rows->next()) << "cancel touched an earlier result";

    as<tolq::XCloseable>(statement)->close();
    // getUpdateCount answers even after close, where most other operations refuse with a disposed
    // error.
    EXPECT_EQ(results->getUpdateCount(), 0) << "on a closed statement";
}

TEST_F(StatementExecution, WarningsAreAlwaysTheEmptyRecord) {
    ovra::Reference<tolq::XWarningsSupplier> warnings = as<tolq::XWarningsSupplier>(statement);
    // Checks the whole record and not just its presence. The parameter names the moment of the
    // check, since the same lines run three times.
    const auto expectEmptyWarning = [&](const char* when) {
        const ovra::Any value = warnings->getWarnings();
        // The value has the type SQLWarning even when there is no warning. A host can extract it
        // without first testing for an empty Any.
        EXPECT_EQ(value.getValueType(), tolq::SQLWarning::staticType()) << when;
        tolq::SQLWarning warning;
        // Stops the remaining checks when extraction fails, as they would then look at a default
        // record and pass. It leaves only this lambda; the test goes on.
        ASSERT_TRUE(value.extract(warning)) << when;
        EXPECT_TRUE(warning.Message.isEmpty()) << when;
        EXPECT_TRUE(warning.SQLState.isEmpty()) << when;
        EXPECT_EQ(warning.ErrorCode, 0) << when;
        EXPECT_FALSE(warning.Context.is()) << when;
        EXPECT_FALSE(warning.NextException.hasValue()) << when;
    };
    expectEmptyWarning("fresh statement");
    // The server reports a warning here (truncated value); the statement does not pass it on.
    EXPECT_EQ(firstRow("SELECT CAST('12abc' AS SIGNED)")->getInt(1), 12);
    expectEmptyWarning("after a server warning");
    warnings->clearWarnings();
    expectEmptyWarning("after clearWarnings");
}

// addBatch accepts the text without an error and executeBatch returns an empty sequence, not one
// count for each entry. The table is created for real, so a row count of 0 proves that neither
// insert was run.
TEST_F(StatementExecution, BatchAcceptsTextAndRunsNothing) {
    update("CREATE TEMPORARY TABLE items (id INT)");
    ovra::Reference<tolq::XBatchExecution> batch = as<tolq::XBatchExecution>(statement);
    batch->addBatch(text("INSERT INTO items VALUES (1)"));
    batch->addBatch(text("INSERT INTO items VALUES (2)"));
    EXPECT_TRUE(batch->executeBatch().empty());
    EXPECT_EQ(firstRow("SELECT COUNT(*) FROM items")->getInt(1), 0);
    batch->clearBatch();
}

// The interfaces are obtained while the statement is open; what is tested is each call after
// close. A second close is among the refused operations, so a caller cannot close twice without an
// exception.
TEST_F(StatementExecution, ClosedStatementRefusesEveryLockedOperation) {
    ovra::Reference<tolq::XBatchExecution> batch = as<tolq::XBatchExecution>(statement);
    ovra::Reference<tolq::XMultipleResults> results = as<tolq::XMultipleResults>(statement);
    ovra::Reference<tolq::XWarningsSupplier> warnings = as<tolq::XWarningsSupplier>(statement);
    ovra::Reference<tolq::XCloseable> closeable = as<tolq::XCloseable>(statement);
    closeable->close();

    const std::pair<const char*, std::function<void()>> operations[] = {
        {"executeQuery", [&] { statement->executeQuery(text("SELECT 1")); }},
        {"executeUpdate", [&] { statement->executeUpdate(text("DO 1")); }},
        {"execute", [&] { statement->execute(text("DO 1")); }},
        {"getConnection", [&] { statement->getConnection(); }},
        {"getWarnings", [&] { warnings->getWarnings(); }},
        {"clearWarnings", [&] { warnings->clearWarnings(); }},
        {"cancel", [&] { as<ovra::XCancellable>(statement)->cancel(); }},
        {"close", [&] { closeable->close(); }},
        {"getResultSet", [&] { results->getResultSet(); }},
        {"getMoreResults", [&] { results->getMoreResults(); }},
        {"addBatch", [&] { batch->addBatch(text("DO 1")); }},
        {"executeBatch", [&] { batch->executeBatch(); }},
    };
    // Each operation runs on its own, and its name goes along so that a failure tells which one
    // did not refuse.
    for (const auto& [name, operation] : operations) expectDisposed(operation, name);

    // These two keep answering.
    EXPECT_EQ(results->getUpdateCount(), 0);
    batch->clearBatch();
}

// Compares what queryInterface grants with what getTypes lists. The two differ: batch execution
// can be queried but is missing from the list, so a host that goes by the list alone does not find
// it.
TEST_F(StatementExecution, OffersItsInterfacesButNotServiceInformation) {
    const auto offers = [&](const ovra::Type& type) { return statement->queryInterface(type).hasValue(); };
    for (const ovra::Type& type :
         {tolq::XStatement::staticType(), tolq::XWarningsSupplier::staticType(), ovra::XCancellable::staticType(),
          tolq::XCloseable::staticType(), tolq::XMultipleResults::staticType(), tolq::XBatchExecution::staticType(),
          ovra::XComponent::staticType(), ovra::XTypeProvider::staticType(), ovra::XWeak::staticType(),
          ovra::XInterface::staticType(), ovra::XPropertySet::staticType(), ovra::XFastPropertySet::staticType(),
          ovra::XMultiPropertySet::staticType()})
        EXPECT_TRUE(offers(type)) << type.name().toAsciiLossy();
    // The absent interfaces matter as much as the present ones, because a host picks its way of
    // working with an object by asking for them.
    for (const ovra::Type& type : {ovra::XServiceInfo::staticType(), tolq::XPreparedStatement::staticType(),
                                   tolq::XResultSet::staticType()})
        EXPECT_FALSE(offers(type)) << type.name().toAsciiLossy();

    ovra::Reference<ovra::XTypeProvider> provider = as<ovra::XTypeProvider>(statement);
    const ovra::Sequence<ovra::Type> types = provider->getTypes();
    // An ASSERT, because the three lines below index into the sequence. The property interfaces
    // must come first, in exactly this order.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], ovra::XMultiPropertySet::staticType());
    EXPECT_EQ(types[1], ovra::XFastPropertySet::staticType());
    EXPECT_EQ(types[2], ovra::XPropertySet::staticType());
    const auto lists = [&](const ovra::Type& type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    EXPECT_TRUE(lists(tolq::XStatement::staticType()));
    EXPECT_TRUE(lists(tolq::XMultipleResults::staticType()));
    EXPECT_TRUE(lists(ovra::XComponent::staticType()));
    EXPECT_FALSE(lists(tolq::XBatchExecution::staticType()));
    EXPECT_FALSE(lists(ovra::XServiceInfo::staticType()));

    ovra::Reference<tolq::XStatement> other = connection->createStatement();
    EXPECT_FALSE(provider->getImplementationId().empty());
    // The id belongs to the implementation and not to the object: two statements of one connection
    // share it.
    EXPECT_EQ(provider->getImplementationId(), as<ovra::XTypeProvider>(other)->getImplementationId());
}

// Properties

struct ExpectedProperty {
    const char* name;
    std::int32_t handle;
    ovra::Type type;
};

// The order is by name while the handles follow their own numbering: CursorName comes first with
// handle 4 and QueryTimeOut, with handle 1, is seventh. A new property must be put in at its
// alphabetical place.
TEST_F(StatementExecution, DeclaresTenPropertiesInNameOrder) {
    const ovra::Type int32Type = ovra::typeOf<std::int32_t>();
    const ovra::Type boolType = ovra::typeOf<bool>();
    const ExpectedProperty expected[] = {
        {"CursorName", 4, ovra::typeOf<ovra::String>()},
        {"EscapeProcessing", 9, boolType},
        {"FetchDirection", 7, int32Type},
        {"FetchSize", 8, int32Type},
        {"MaxFieldSize", 2, int32Type},
        {"MaxRows", 3, int32Type},
        {"QueryTimeOut", 1, int32Type},
        {"ResultSetConcurrency", 5, int32Type},
        {"ResultSetType", 6, int32Type},
        {"UseBookmarks", 10, boolType},
    };
    const ovra::Sequence<ovra::Property> properties =
        as<ovra::XPropertySet>(statement)->getPropertySetInfo()->getProperties();
    // Must stop the test on a mismatch, since the loop takes its bound from the properties and
    // uses the same index for the expected table.
    ASSERT_EQ(properties.size(), std::size(expected));
    for (std::size_t i = 0; i < properties.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(toUtf8(properties[i].Name), expected[i].name);
        EXPECT_EQ(properties[i].Handle, expected[i].handle);
        EXPECT_EQ(properties[i].Type, expected[i].type);
        // No attribute is set, so the properties are declared neither read-only nor possibly void,
        // although reading most of them yields an empty value.
        EXPECT_EQ(properties[i].Attributes, 0);
    }
    // The multi-property face gives the same information.
    EXPECT_EQ(as<ovra::XMultiPropertySet>(statement)->getPropertySetInfo()->getProperties().size(),
              std::size(expected));
}

// Writes succeed without effect, and reads give fixed answers: an empty Any for MaxRows and
// CursorName, false for UseBookmarks. Nothing a host sets here changes a later execution.
TEST_F(StatementExecution, PropertiesAcceptWritesAndKeepNothing) {
    ovra::Reference<ovra::XPropertySet> properties = as<ovra::XPropertySet>(statement);
    properties->setPropertyValue(text("MaxRows"), ovra::Any(std::int32_t{10}));
    properties->setPropertyValue(text("UseBookmarks"), ovra::Any(true));
    properties->setPropertyValue(text("CursorName"), ovra::Any(text("cursor")));
    properties->setPropertyValue(text("QueryTimeOut"), ovra::Any(text("not a number"))); // never examined

    EXPECT_FALSE(properties->getPropertyValue(text("MaxRows")).hasValue());
    EXPECT_FALSE(properties->getPropertyValue(text("CursorName")).hasValue());
    // Still false after true was written. The fast access by handle 10 below reaches the same
    // property and must agree.
    EXPECT_EQ(properties->getPropertyValue(text("UseBookmarks")), ovra::Any(false));
    EXPECT_EQ(as<ovra::XFastPropertySet>(statement)->getFastPropertyValue(10), ovra::Any(false));

    // MaxRows is not passed on: all twenty rows come back.
    ovra::Reference<tolq::XResultSet> rows =
        query("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) SELECT i FROM n");
    // The query starts at 1 and adds 1 while the value is below 20, so it yields the rows 1 to 20.
    // Had the limit of 10 written above taken effect, the count would stop at 10.
    int count = 0;
    while (rows->next()) ++count;
    EXPECT_EQ(count, 20);

    // The tolerance ends at the name: an unknown property is refused even though the values of
    // known ones are ignored.
    EXPECT_THROW(properties->getPropertyValue(text("NoSuchProperty")), ovra::UnknownPropertyException);
}

// Code that handles statements and result sets alike can use one handle for both. The four
// properties they have in common must therefore agree in name, handle and type; a handle changed
// on one side alone fails here.
TEST_F(StatementExecution, SharesPropertyNamesWithResultSets) {
    ovra::Reference<tolq::XResultSet> rows = query("SELECT 1");
    const ovra::Reference<ovra::XPropertySetInfo> statementInfo =
        as<ovra::XPropertySet>(statement)->getPropertySetInfo();
    const ovra::Reference<ovra::XPropertySetInfo> resultSetInfo = as<ovra::XPropertySet>(rows)->getPropertySetInfo();
    for (const char* name : {"ResultSetConcurrency", "ResultSetType", "FetchDirection", "FetchSize"}) {
        SCOPED_TRACE(name);
        const ovra::Property ofStatement = statementInfo->getPropertyByName(text(name));
        const ovra::Property ofResultSet = resultSetInfo->getPropertyByName(text(name));
        EXPECT_EQ(ofStatement.Name, ofResultSet.Name);
        EXPECT_EQ(ofStatement.Handle, ofResultSet.Handle);
        EXPECT_EQ(ofStatement.Type, ofResultSet.Type);
    }
}

} // namespace
} // namespace krelo::testing
