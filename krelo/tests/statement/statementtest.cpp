/*
 * Gives each test its own connection and statement, and offers free functions that judge the
 * exceptions the driver throws. sqlErrorOf runs an operation and returns what it caught, which
 * expectNotImplemented or expectIndexOutOfRange then compares field by field. Mismatches in these
 * helpers are recorded without stopping the test, whereas a missing statement in SetUp is fatal
 * and skips the test body.
 */
#include "statementtest.hpp"

namespace krelo::testing {

void StatementTest::SetUp() {
    connection = connectToTestServer();
    statement = connection->createStatement();
    ASSERT_TRUE(statement.is());
}

// GoogleTest calls this even after SetUp failed, so `connection` may be empty here, and a test may
// have closed it itself.
void StatementTest::TearDown() {
    statement.clear();
    if (connection.is() && !connection->isClosed()) connection->close();
    connection.clear();
}

// EXPECT instead of ASSERT, because GoogleTest's fatal assertions need a function returning void.
ovra::Reference<tolq::XResultSet> StatementTest::query(const std::string& sql) {
    ovra::Reference<tolq::XResultSet> result = statement->executeQuery(text(sql));
    EXPECT_TRUE(result.is()) << sql;
    return result;
}

// Uses up the first next(): a caller that loops over further rows starts at the second.
ovra::Reference<tolq::XRow> StatementTest::firstRow(const std::string& sql) {
    ovra::Reference<tolq::XResultSet> result = query(sql);
    EXPECT_TRUE(result->next()) << sql << " gave no row";
    return as<tolq::XRow>(result);
}

void StatementTest::update(const std::string& sql) { statement->executeUpdate(text(sql)); }

std::string describe(const ovra::Exception& error) {
    return error.exceptionType().name().toAsciiLossy() + ": " + toUtf8(error.Message);
}

// After a recorded failure the caller gets a default-constructed exception, so its own field
// checks may fail as well. Exceptions outside ovra::Exception pass through.
tolq::SQLException sqlErrorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const tolq::SQLException& error) {
        return error;
    } catch (const ovra::Exception& error) {
        ADD_FAILURE() << "expected an SQLException, got " << describe(error);
        return {};
    }
    ADD_FAILURE() << "expected an SQLException, nothing was thrown";
    return {};
}

void expectDisposed(const std::function<void()>& operation, const std::string& what) {
    try {
        operation();
        ADD_FAILURE() << what << ": no DisposedException";
    } catch (const ovra::DisposedException& error) {
        EXPECT_TRUE(error.Message.isEmpty()) << what;
    } catch (const ovra::Exception& error) {
        ADD_FAILURE() << what << ": expected DisposedException, got " << describe(error);
    }
}

// With `name` "getArray" the message must be "getArray: feature not implemented.", and no further
// exception may be chained.
void expectNotImplemented(const tolq::SQLException& error, const std::string& name, ovra::XInterface* context) {
    EXPECT_EQ(toUtf8(error.Message), name + ": feature not implemented.");
    EXPECT_EQ(toUtf8(error.SQLState), "HYC00") << name;
    EXPECT_EQ(error.ErrorCode, 0) << name;
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), context)) << name << ": wrong Context";
    EXPECT_FALSE(error.NextException.hasValue()) << name;
}

void expectIndexOutOfRange(const tolq::SQLException& error, ovra::XInterface* context) {
    EXPECT_EQ(toUtf8(error.Message), "index out of range");
    EXPECT_TRUE(error.SQLState.isEmpty());
    EXPECT_EQ(error.ErrorCode, 1);
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), context)) << "wrong Context";
}

// The probe comes back even when `object` is no component; it is then unregistered and `told`
// stays 0.
ovra::Reference<DisposalProbe> listenForDisposal(const ovra::Reference<ovra::XInterface>& object) {
    ovra::Reference<DisposalProbe> probe(new DisposalProbe);
    ovra::Reference<ovra::XComponent> component(object, ovra::Query);
    EXPECT_TRUE(component.is()) << "not a component";
    if (component.is()) component->addEventListener(ovra::Reference<ovra::XEventListener>(probe.get()));
    return probe;
}

} // namespace krelo::testing
