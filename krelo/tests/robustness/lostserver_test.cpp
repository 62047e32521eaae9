// The server ends a session under the driver (KILL CONNECTION). Afterwards
// every operation that needs the server fails with Connector/C++'s
// lost-connection error; what the client already holds (buffered rows, cached
// settings) may still answer, but only with what it answered before. Nothing
// crashes, hangs or throws anything else; everything closes in any order and
// the same driver connects again.

#include "robustnesstest.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace krelo::testing;
using ::testing::MatchesRegex;

const std::string threeRows =
    "SELECT 1 AS n, 'one' AS t UNION ALL SELECT 2, 'two' UNION ALL SELECT 3, 'three' ORDER BY n";

// The client library's errors for a session that is gone: CR_SERVER_GONE_ERROR,
// CR_SERVER_LOST, CR_SERVER_LOST_EXTENDED, and over TLS (which the test server
// offers, so the driver uses it) CR_SSL_CONNECTION_ERROR for the cut stream.
void expectLostConnection(const tolq::SQLException& error) {
    EXPECT_THAT(error.ErrorCode, ::testing::AnyOf(2006, 2013, 2055, 2026));
    EXPECT_THAT(toUtf8(error.Message), MatchesRegex(".*(gone away|Lost connection|TLS/SSL error: unexpected eof).*"));
    EXPECT_FALSE(error.SQLState.isEmpty());
    EXPECT_TRUE(error.Context.is());
}

// What a call made after the kill must end in: a failure, or (for what the
// client answers from its own state) the answer it gave before the kill or a failure.
enum class AfterKill { Fails, AnswersAsBeforeOrFails };

struct Operation {
    std::string name;
    std::function<std::string()> call;
    AfterKill expected;
    // The answer to keep; empty: the answer the call gives before the kill.
    std::optional<std::string> answer = std::nullopt;
    // Further answers that are no garbage.
    std::vector<std::string> alsoAccepted = {};
};

class LostServer : public ::testing::Test {
protected:
    void SetUp() override {
        driver = createDriver();
        connection = connectToTestServer(driver);
        sessionId = valueOf(connection, "SELECT CONNECTION_ID()");
        ASSERT_EQ(sessionsWithId(sessionId), 1);
    }

    void TearDown() override {
        if (driver.is()) as<ovra::XComponent>(driver)->dispose();
    }

    static std::string valueOf(const ovra::Reference<tolq::XConnection>& on, const std::string& sql) {
        ovra::Reference<tolq::XResultSet> rows = on->createStatement()->executeQuery(text(sql));
        if (!rows->next()) throw std::runtime_error("no row from " + sql);
        return toUtf8(as<tolq::XRow>(rows)->getString(1));
    }

    // Ends the driver's session on the server side and waits until it is gone.
    void killSession() {
        runAsRoot("KILL CONNECTION " + sessionId);
        ASSERT_TRUE(sessionEndsWithin(sessionId, std::chrono::seconds(10))) << "the killed session stays";
    }

    // Afterwards the same driver makes working connections.
    void expectTheDriverStillConnects() {
        ovra::Reference<tolq::XConnection> fresh = connectToTestServer(driver);
        EXPECT_EQ(valueOf(fresh, "SELECT 6 * 7"), "42");
        EXPECT_NE(valueOf(fresh, "SELECT CONNECTION_ID()"), sessionId);
        fresh->close();
    }

    ovra::Reference<tolq::XDriver> driver;
    ovra::Reference<tolq::XConnection> connection;
    std::string sessionId;
};

// Cursor and column questions over a result set of threeRows; the rows are
// buffered in the client, so each may answer, but only with these answers.
std::vector<Operation> resultSetOperations(const std::string& which, const ovra::Reference<tolq::XResultSet>& rows) {
    const ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
    // The moved-to position, then the row read there (in this order).
    const auto movedAndRead = [row](bool moved) {
        std::string text = answer(moved);
        text += " " + answer(row->getInt(1));
        text += " " + answer(row->getString(2));
        return text;
    };
    const AfterKill keeps = AfterKill::AnswersAsBeforeOrFails;
    return {
        {which + ": first", [=] { return movedAndRead(rows->first()); }, keeps, "true 1 one"},
        {which + ": absolute(3)", [=] { return movedAndRead(rows->absolute(3)); }, keeps, "true 3 three"},
        {which + ": previous from the last row",
         [=] {
             rows->last();
             return movedAndRead(rows->previous());
         },
         keeps, "true 2 two"},
        {which + ": relative(2) from the first row",
         [=] {
             rows->first();
             return movedAndRead(rows->relative(2));
         },
         keeps, "true 3 three"},
        {which + ": next past the end",
         [=] {
             rows->last();
             std::string text = answer(rows->next());
             text += " " + answer(rows->isAfterLast());
             text += " " + answer(rows->getRow());
             return text;
         },
         keeps, "false true 4"},
        {which + ": beforeFirst",
         [=] {
             rows->beforeFirst();
             std::string text = answer(rows->isBeforeFirst());
             text += " " + answer(rows->getRow());
             return text;
         },
         keeps, "true 0"},
        {which + ": other getters",
         [=] {
             rows->absolute(2);
             std::string text = answer(row->getLong(1));
             text += " " + std::to_string(row->getDouble(1));
             text += " " + std::to_string(row->getBytes(2).size());
             text += " " + answer(row->wasNull());
             return text;
         },
         keeps, "2 2.000000 3 false"},
        {which + ": findColumn", [=] { return answer(as<tolq::XColumnLocate>(rows)->findColumn(text("T"))); }, keeps,
         "2"},
        {which + ": metadata",
         [=] {
             const auto metaData = as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData();
             std::string text = answer(metaData->getColumnCount());
             text += " " + answer(metaData->getColumnName(2));
             return text;
         },
         keeps, "2 t"},
    };
}

TEST_F(LostServer, EveryOperationFailsWithTheClientsErrorOrAnswersAsBefore) {
    // Everything made while the session lives.
    const ovra::Reference<tolq::XStatement> statement = connection->createStatement();
    const ovra::Reference<tolq::XResultSet> rows = statement->executeQuery(text(threeRows));
    const ovra::Reference<tolq::XPreparedStatement> preparedForRows =
        connection->prepareStatement(text("SELECT n, t FROM (" + threeRows + ") AS r WHERE n >= ? ORDER BY n"));
    as<tolq::XParameters>(preparedForRows)->setInt(1, 1);
    const ovra::Reference<tolq::XResultSet> preparedRows = preparedForRows->executeQuery();
    const ovra::Reference<tolq::XPreparedStatement> prepared = connection->prepareStatement(text("SELECT ? AS v"));
    const ovra::Reference<tolq::XParameters> parameters = as<tolq::XParameters>(prepared);
    const ovra::Reference<tolq::XDatabaseMetaData> metaDataBefore = connection->getMetaData();

    const AfterKill fails = AfterKill::Fails;
    const AfterKill keeps = AfterKill::AnswersAsBeforeOrFails;
    const auto tables = [](const ovra::Reference<tolq::XDatabaseMetaData>& metaData) {
        const auto found = metaData->getTables(ovra::Any(), text("%"), text("%"), {});
        return answer(found->next());
    };
    std::vector<Operation> operations = resultSetOperations("result set", rows);
    for (Operation& operation : resultSetOperations("prepared result set", preparedRows))
        operations.push_back(std::move(operation));
    const std::vector<Operation> others = {
        // The connection.
        {"createStatement and executeQuery",
         [&] { return answer(connection->createStatement()->executeQuery(text("SELECT 1"))->next()); }, fails},
        {"prepareStatement", [&] { return answer(connection->prepareStatement(text("SELECT 1")).is()); }, fails},
        {"commit", [&] { connection->commit(); return std::string(); }, fails},
        {"rollback", [&] { connection->rollback(); return std::string(); }, fails},
        {"setAutoCommit", [&] { connection->setAutoCommit(false); return std::string(); }, fails},
        {"getAutoCommit", [&] { return answer(connection->getAutoCommit()); }, keeps},
        {"setCatalog", [&] { connection->setCatalog(text("mysql")); return std::string(); }, fails},
        {"getCatalog", [&] { return answer(connection->getCatalog()); }, fails},
        {"setTransactionIsolation",
         [&] { connection->setTransactionIsolation(tolq::TransactionIsolation::SERIALIZABLE); return std::string(); },
         fails},
        // Connector/C++ records a level before the server has taken it, so the
        // refused change above may show.
        {"getTransactionIsolation", [&] { return answer(connection->getTransactionIsolation()); }, keeps, std::nullopt,
         {answer(tolq::TransactionIsolation::SERIALIZABLE)}},
        {"isClosed", [&] { return answer(connection->isClosed()); }, keeps},
        {"getMetaData and getTables", [&] { return tables(connection->getMetaData()); }, fails},
        {"getMetaData and getUserName", [&] { return answer(connection->getMetaData()->getUserName()); }, fails},
        {"getMetaData and getDatabaseProductVersion",
         [&] { return answer(connection->getMetaData()->getDatabaseProductVersion()); }, keeps},
        {"metadata from before: getTables", [&] { return tables(metaDataBefore); }, fails},
        {"metadata from before: getDatabaseProductVersion",
         [&] { return answer(metaDataBefore->getDatabaseProductVersion()); }, keeps},
        // A statement made before the kill.
        {"statement: executeQuery", [&] { return answer(statement->executeQuery(text("SELECT 1"))->next()); }, fails},
        {"statement: executeUpdate", [&] { return answer(statement->executeUpdate(text("DO 1"))); }, fails},
        {"statement: execute", [&] { return answer(statement->execute(text("SELECT 1"))); }, fails},
        // A prepared statement made before the kill: the setters only bind in the client.
        {"prepared: setInt", [&] { parameters->setInt(1, 5); return std::string(); }, keeps},
        {"prepared: setString", [&] { parameters->setString(1, text("five")); return std::string(); }, keeps},
        {"prepared: clearParameters", [&] { parameters->clearParameters(); return std::string(); }, keeps},
        {"prepared: metadata",
         [&] { return answer(as<tolq::XResultSetMetaDataSupplier>(prepared)->getMetaData()->getColumnCount()); },
         keeps, "1"},
        {"prepared: executeQuery",
         [&] {
             parameters->setInt(1, 5);
             return answer(prepared->executeQuery()->next());
         },
         fails},
        {"prepared: executeUpdate", [&] { return answer(prepared->executeUpdate()); }, fails},
        {"prepared: execute", [&] { return answer(prepared->execute()); }, fails},
    };
    operations.insert(operations.end(), others.begin(), others.end());

    for (Operation& operation : operations)
        if (operation.expected == keeps && !operation.answer) operation.answer = operation.call();
    killSession();

    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        const Outcome outcome = outcomeOf(operation.call);
        if (operation.expected == fails) {
            EXPECT_EQ(outcome.kind, Outcome::SqlError) << describe(outcome);
            if (outcome.kind == Outcome::SqlError) expectLostConnection(outcome.error);
        } else if (outcome.kind == Outcome::Answered) {
            const auto& also = operation.alsoAccepted;
            if (std::find(also.begin(), also.end(), outcome.answer) == also.end()) {
                EXPECT_EQ(outcome.answer, *operation.answer);
            }
        } else {
            ASSERT_EQ(outcome.kind, Outcome::SqlError) << describe(outcome);
            EXPECT_FALSE(outcome.error.Message.isEmpty());
        }
    }
    // Failing calls do not bring the session back.
    EXPECT_EQ(sessionsWithId(sessionId), 0);
    expectTheDriverStillConnects();
}

TEST_F(LostServer, KillDuringAQueryEndsItWithTheClientsError) {
    const ovra::Reference<tolq::XStatement> statement = connection->createStatement();
    Outcome outcome;
    std::thread query([&] {
        outcome = outcomeOf([&] { return answer(statement->executeQuery(text("SELECT SLEEP(60)"))->next()); });
    });
    // Killed once the server runs it, so the kill meets the query.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queryValueAsRoot("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + sessionId +
                            " AND INFO LIKE 'SELECT SLEEP%'") == "0" &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto killedAt = std::chrono::steady_clock::now();
    killSession();
    query.join();
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, std::chrono::seconds(30))
        << "the query outlived its session";
    ASSERT_EQ(outcome.kind, Outcome::SqlError) << describe(outcome);
    expectLostConnection(outcome.error);
    EXPECT_TRUE(ovra::sameObject(outcome.error.Context.get(), statement.get()));
    expectTheDriverStillConnects();
}

// How the host lets go of what it made before the kill.
enum class LettingGo { ChildrenClosedFirst, ConnectionClosedFirst, OnlyReleased };

class LostServerLettingGo : public LostServer, public ::testing::WithParamInterface<LettingGo> {};

TEST_P(LostServerLettingGo, NeitherCrashesNorStopsTheDriver) {
    ovra::Reference<tolq::XStatement> statement = connection->createStatement();
    ovra::Reference<tolq::XResultSet> rows = statement->executeQuery(text(threeRows));
    ovra::Reference<tolq::XPreparedStatement> prepared =
        connection->prepareStatement(text("SELECT n, t FROM (" + threeRows + ") AS r WHERE n >= ?"));
    as<tolq::XParameters>(prepared)->setInt(1, 2);
    ovra::Reference<tolq::XResultSet> preparedRows = prepared->executeQuery();
    ovra::Reference<tolq::XResultSetMetaData> rowsMetaData = as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData();
    ovra::Reference<tolq::XResultSetMetaData> preparedMetaData =
        as<tolq::XResultSetMetaDataSupplier>(prepared)->getMetaData();
    ovra::Reference<tolq::XDatabaseMetaData> databaseMetaData = connection->getMetaData();
    ASSERT_TRUE(rows->next());
    ASSERT_TRUE(preparedRows->next());
    killSession();

    // A step may fail with the host's exceptions (a second close is refused,
    // for one), never with anything else.
    const auto step = [](const std::string& name, const std::function<void()>& work) {
        const Outcome outcome = outcomeOf([&] {
            work();
            return std::string();
        });
        EXPECT_NE(outcome.kind, Outcome::Foreign) << name << ": " << describe(outcome);
    };
    const auto closeChildren = [&] {
        step("result set close", [&] { as<tolq::XCloseable>(rows)->close(); });
        step("prepared result set close", [&] { as<tolq::XCloseable>(preparedRows)->close(); });
        step("statement close", [&] { as<tolq::XCloseable>(statement)->close(); });
        step("prepared statement close", [&] { as<tolq::XCloseable>(prepared)->close(); });
    };
    // What is left still answers what it can; the metadata objects outlive their owners.
    const auto askLeftovers = [&] {
        step("result set read", [&] { as<tolq::XRow>(rows)->getString(2); });
        step("prepared result set read", [&] { as<tolq::XRow>(preparedRows)->getString(2); });
        step("result set metadata", [&] { rowsMetaData->getColumnName(1); });
        step("prepared metadata", [&] { preparedMetaData->getColumnName(1); });
        step("database metadata", [&] { databaseMetaData->getDatabaseProductVersion(); });
        if (statement.is()) step("statement query", [&] { statement->executeQuery(text("SELECT 1")); });
        if (prepared.is()) step("prepared statement query", [&] { prepared->executeQuery(); });
    };

    switch (GetParam()) {
    case LettingGo::ChildrenClosedFirst:
        closeChildren();
        askLeftovers();
        step("connection close", [&] { connection->close(); });
        break;
    case LettingGo::ConnectionClosedFirst:
        step("connection close", [&] { connection->close(); });
        EXPECT_TRUE(connection->isClosed());
        askLeftovers();
        closeChildren();
        break;
    case LettingGo::OnlyReleased:
        break;
    }
    // The connection goes first, so the statements and rows outlive it.
    connection.clear();
    askLeftovers();
    statement.clear();
    prepared.clear();
    askLeftovers();
    databaseMetaData.clear();
    rows.clear();
    preparedRows.clear();
    rowsMetaData.clear();
    preparedMetaData.clear();

    expectTheDriverStillConnects();
}

INSTANTIATE_TEST_SUITE_P(Orders, LostServerLettingGo,
                         ::testing::Values(LettingGo::ChildrenClosedFirst, LettingGo::ConnectionClosedFirst,
                                           LettingGo::OnlyReleased),
                         [](const ::testing::TestParamInfo<LettingGo>& info) {
                             switch (info.param) {
                             case LettingGo::ChildrenClosedFirst: return std::string("ChildrenClosedFirst");
                             case LettingGo::ConnectionClosedFirst: return std::string("ConnectionClosedFirst");
                             case LettingGo::OnlyReleased: return std::string("OnlyReleased");
                             }
                             return std::string("Unknown");
                         });

} // namespace
