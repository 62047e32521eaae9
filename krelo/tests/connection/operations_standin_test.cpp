// Connection operations as Connector/C++ sees them (stand-in client): the
// values passed on, the errors brought back, the substitution service.

#include <componenttest.hpp>
#include <standin_control.hpp>

#include <services/hostservices.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>

namespace {

using namespace krelo::testing;
namespace standin = krelo::standin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StandinConnection : public ::testing::Test {
protected:
    void SetUp() override {
        standin::reset();
        driver = createDriver(standin::componentPath(), manager());
        connection = driver->connect(fromUtf8("tolq:krelo:dbhost/sales"), {});
        // A fatal failure here skips the test body, so no test dereferences an empty connection;
        // TearDown still runs and disposes the driver.
        ASSERT_TRUE(connection.is());
        standin::clearCalls();
    }
    void TearDown() override {
        connection.clear();
        ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose();
    }
    // Called from SetUp, not from a constructor, so a derived fixture's override is in effect and
    // its fields already exist when the driver is created.
    virtual ovra::Reference<ovra::XMultiServiceFactory> manager() { return serviceManager(); }

    // Keeps the first argument of each logged call, in call order. The method must log at least
    // one argument, since at(0) throws on an empty list.
    std::vector<std::string> argumentsOf(const std::string& method) {
        std::vector<std::string> arguments;
        for (const auto& call : standin::callsTo(method)) arguments.push_back(call.arguments.at(0));
        return arguments;
    }

    ovra::Reference<tolq::XDriver> driver;
    ovra::Reference<tolq::XConnection> connection;
};

// The two numberings differ: host level 1 goes out as "2" and 2 as "1", while 4 and 8 become "3"
// and "4". Values that are none of these four, such as 0, the combination 3 or -1, are sent as
// "4", the same as host level 8.
TEST_F(StandinConnection, IsolationLevelsToConnectorCpp) {
    const struct {
        std::int32_t host;
        const char* client;
    } cases[] = {
        {1, "2"}, {2, "1"}, {4, "3"}, {8, "4"}, {0, "4"}, {3, "4"}, {16, "4"}, {-1, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        // ElementsAre wants exactly one call, so the previous row's call has to be gone.
        standin::clearCalls();
        connection->setTransactionIsolation(c.host);
        EXPECT_THAT(argumentsOf("Connection::setTransactionIsolation"), ElementsAre(c.client));
    }
}

// The reverse mapping is not lenient like the outgoing one: a client level outside 1 to 4 is
// reported as 0 instead of being taken for the strictest level.
TEST_F(StandinConnection, IsolationLevelsFromConnectorCpp) {
    const struct {
        const char* client;
        std::int32_t host;
    } cases[] = {
        {"1", 2}, {"2", 1}, {"3", 4}, {"4", 8}, {"0", 0}, {"5", 0}, {"-3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        standin::setAnswer("Connection::getTransactionIsolation", c.client);
        EXPECT_EQ(connection->getTransactionIsolation(), c.host);
    }
}

TEST_F(StandinConnection, ForwardedOperations) {
    // Switching auto-commit accounts for the first four log entries: a statement is created,
    // executed and destroyed, and then the client's own flag is set. Commit and rollback add three
    // entries each and no flag call.
    connection->setAutoCommit(false);
    EXPECT_FALSE(connection->getAutoCommit());
    connection->commit();
    connection->rollback();
    // The name mixes two-byte characters with a four-byte one, which needs a surrogate pair in
    // UTF-16, so a conversion that handles single units would show up here.
    connection->setCatalog(fromUtf8("r\xC3\xA9sum\xC3\xA9\xF0\x9F\x98\x80"));
    EXPECT_EQ(toUtf8(connection->getCatalog()), "r\xC3\xA9sum\xC3\xA9\xF0\x9F\x98\x80");
    // The transaction commands go as statements: Connector/C++'s own calls
    // for them drop the server's answer. Its auto-commit flag is kept in step.
    EXPECT_THAT(standin::methodLog(),
                ElementsAre("Connection::createStatement", "Statement::execute", "Statement::~Statement",
                            "Connection::setAutoCommit", "Connection::getAutoCommit", "Connection::createStatement",
                            "Statement::execute", "Statement::~Statement", "Connection::createStatement",
                            "Statement::execute", "Statement::~Statement", "Connection::setSchema",
                            "Connection::getSchema"));
    EXPECT_THAT(argumentsOf("Statement::execute"), ElementsAre("SET autocommit=0", "COMMIT", "ROLLBACK"));
    EXPECT_THAT(argumentsOf("Connection::setSchema"), ElementsAre("r\xC3\xA9sum\xC3\xA9\xF0\x9F\x98\x80"));
}

TEST_F(StandinConnection, CatalogNameIsCutAtAZeroCharacter) {
    // The explicit length 11 counts "sales", the zero and "extra"; without it the literal would
    // already end at the zero and nothing would be tested.
    connection->setCatalog(ovra::String(u"sales\0extra", 11));
    EXPECT_THAT(argumentsOf("Connection::setSchema"), ElementsAre("sales"));
}

// Runs 11 operations with 3 kinds of failure, 33 rounds in all. The method named in a row is the
// client call that fails, which for commit and rollback is the execute of the statement they send.
TEST_F(StandinConnection, ConnectorErrorsOfEveryForwardedOperation) {
    const struct {
        const char* method;
        std::function<void(tolq::XConnection&)> operation;
    } cases[] = {
        {"Connection::setAutoCommit", [](tolq::XConnection& c) { c.setAutoCommit(true); }},
        {"Connection::getAutoCommit", [](tolq::XConnection& c) { c.getAutoCommit(); }},
        {"Statement::execute", [](tolq::XConnection& c) { c.commit(); }},
        {"Statement::execute", [](tolq::XConnection& c) { c.rollback(); }},
        {"Connection::setSchema", [](tolq::XConnection& c) { c.setCatalog(fromUtf8("other")); }},
        {"Connection::getSchema", [](tolq::XConnection& c) { c.getCatalog(); }},
        {"Connection::setTransactionIsolation", [](tolq::XConnection& c) { c.setTransactionIsolation(2); }},
        {"Connection::getTransactionIsolation", [](tolq::XConnection& c) { c.getTransactionIsolation(); }},
        {"Connection::nativeSQL", [](tolq::XConnection& c) { c.nativeSQL(fromUtf8("SELECT 1")); }},
        {"Connection::createStatement", [](tolq::XConnection& c) { c.createStatement(); }},
        {"Connection::prepareStatement", [](tolq::XConnection& c) { c.prepareStatement(fromUtf8("SELECT 1")); }},
    };
    // Only the plain translation: the two special Connector/C++ errors keep their own texts too.
    const standin::FailureKind kinds[] = {standin::FailureKind::SQLError, standin::FailureKind::NotImplemented,
                                          standin::FailureKind::InvalidArgument};
    for (const auto& c : cases) {
        for (standin::FailureKind kind : kinds) {
            SCOPED_TRACE(std::string(c.method) + " kind " + std::to_string(static_cast<int>(kind)));
            // Failures stay armed until cleared, so one left from an earlier round could strike a
            // different operation.
            standin::clearFailures();
            standin::Failure failure;
            failure.kind = kind;
            failure.message = std::string("Lost connection during ") + c.method + " \xE2\x82\xAC";
            failure.sqlState = "08S01";
            failure.errorCode = 2013;
            standin::failOn(c.method, failure);
            try {
                c.operation(*connection);
                // Non-fatal, so the remaining rounds still run when one operation swallows its
                // error.
                ADD_FAILURE() << "no exception";
            } catch (const tolq::SQLException& error) {
                EXPECT_EQ(toUtf8(error.Message), failure.message);
                if (kind == standin::FailureKind::SQLError) {
                    EXPECT_EQ(toUtf8(error.SQLState), "08S01");
                    EXPECT_EQ(error.ErrorCode, 2013);
                } else {
                    // Connector/C++ gives these two no SQLSTATE; the host hears a general error.
                    EXPECT_EQ(toUtf8(error.SQLState), "HY000");
                    EXPECT_EQ(error.ErrorCode, 0);
                }
                // The context is the connection itself, even where the failing client call was
                // made on a temporary statement.
                EXPECT_TRUE(ovra::sameObject(error.Context.get(), connection.get()));
            }
            // An error that was thrown must not be reported a second time as a warning.
            EXPECT_FALSE(ovra::Reference<tolq::XWarningsSupplier>(connection, ovra::Query)->getWarnings().hasValue());
        }
    }
    standin::clearFailures();
    // Error 2013 with state 08S01 means a lost connection, yet the driver does not mark itself
    // closed because of it.
    EXPECT_FALSE(connection->isClosed());
}

TEST_F(StandinConnection, ReadOnlyFlagIsTheDriversOwn) {
    EXPECT_FALSE(connection->isReadOnly());
    connection->setReadOnly(true);
    EXPECT_TRUE(connection->isReadOnly());
    connection->setReadOnly(false);
    EXPECT_FALSE(connection->isReadOnly());
    // The empty log shows that neither setting nor reading the flag reaches the client.
    EXPECT_THAT(standin::methodLog(), IsEmpty());
}

TEST_F(StandinConnection, NativeSqlSendsTheSubstitutedText) {
    // The answer differs from the text sent, so the returned value and the substituted argument
    // are checked independently of each other.
    standin::setAnswer("Connection::nativeSQL", "SELECT \xE2\x82\xAC");
    EXPECT_EQ(toUtf8(connection->nativeSQL(fromUtf8("SELECT * FROM t WHERE a = :first AND b = ':kept'"))),
              "SELECT \xE2\x82\xAC");
    EXPECT_THAT(argumentsOf("Connection::nativeSQL"), ElementsAre("SELECT * FROM t WHERE a = ? AND b = ':kept'"));
}

TEST_F(StandinConnection, ClosingKeepsTheClientConnectionUntilDestruction) {
    connection->close();
    EXPECT_TRUE(connection->isClosed());
    // close() changes the driver's state but leaves the client object alive; it goes when the last
    // reference to the connection is dropped below.
    EXPECT_EQ(standin::liveObjects("Connection"), 1);
    // Still answers after close, as the host may ask it.
    EXPECT_EQ(toUtf8(connection->nativeSQL(fromUtf8("SELECT :a"))), "SELECT ?");
    EXPECT_THAT(standin::methodLog(), ::testing::Not(::testing::Contains("Connection::close")));
    connection.clear();
    EXPECT_EQ(standin::liveObjects("Connection"), 0);
}

// A service manager whose substitution service counts, records and fails on demand.
class RecordingSubstitution : public StandinConnection {
protected:
    // Each test gets a new manager with its own registration. The factory captures the fixture, so
    // it must not be called once the fixture is gone.
    ovra::Reference<ovra::XMultiServiceFactory> manager() override {
        ovra::Reference<ovra::XMultiServiceFactory> created = ovra::createServiceManager();
        ovra::Reference<ovra::XServiceRegistry>(created, ovra::Query)
            ->registerService(ovra::String(hostservices::PARAMETER_SUBSTITUTION_SERVICE),
                              [this](const ovra::Reference<ovra::XMultiServiceFactory>&,
                                     const ovra::Sequence<ovra::Any>& arguments) -> ovra::Reference<ovra::XInterface> {
                                  // Counted before the failure switches are looked at, so
                                  // unsuccessful attempts are included in the number.
                                  ++creations;
                                  {
                                      // Several threads may run this factory at once when they
                                      // race for the first use of the service.
                                      std::lock_guard<std::mutex> guard(argumentsMutex);
                                      lastArguments = arguments;
                                  }
                                  if (failCreation) throw ovra::RuntimeException(fromUtf8("no service"), nullptr);
                                  // Hands back a valid object of the wrong kind, a service
                                  // manager, so creation succeeds but the query for the
                                  // substitution interface finds nothing.
                                  if (withoutInterface) return ovra::Reference<ovra::XInterface>(
                                      ovra::Reference<ovra::XMultiServiceFactory>(ovra::createServiceManager()));
                                  return hostservices::createParameterSubstitution(arguments);
                              });
        return created;
    }

    std::atomic<int> creations{0};
    std::mutex argumentsMutex;
    ovra::Sequence<ovra::Any> lastArguments;
    // Plain flags are enough: tests change them from the main thread while no worker is running.
    bool failCreation = false;
    bool withoutInterface = false;
};

TEST_F(RecordingSubstitution, CreatedOnceWithTheActiveConnection) {
    EXPECT_EQ(toUtf8(connection->nativeSQL(fromUtf8("SELECT :a"))), "SELECT ?");
    EXPECT_EQ(toUtf8(connection->nativeSQL(fromUtf8("SELECT :b, :c"))), "SELECT ?, ?");
    // Two substitutions but one creation: the service is made on first use and then kept.
    EXPECT_EQ(creations.load(), 1);
    ASSERT_EQ(lastArguments.size(), 1u);
    ovra::NamedValue argument;
    ASSERT_TRUE(lastArguments[0] >>= argument);
    EXPECT_EQ(toUtf8(argument.Name), "ActiveConnection");
    ovra::Reference<tolq::XConnection> active;
    ASSERT_TRUE(argument.Value >>= active);
    // The service is given the driver's own connection object, the same one the caller holds.
    EXPECT_TRUE(ovra::sameObject(active.get(), connection.get()));
}

TEST_F(RecordingSubstitution, MissingServiceLeavesTheTextAsWrittenAndIsTriedAgain) {
    for (bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "creation fails" : "no substitution interface");
        failCreation = failing;
        withoutInterface = !failing;
        creations = 0;
        standin::clearCalls();
        EXPECT_EQ(toUtf8(connection->nativeSQL(fromUtf8("SELECT :a"))), "SELECT :a");
        EXPECT_EQ(toUtf8(connection->nativeSQL(fromUtf8("SELECT :b"))), "SELECT :b");
        EXPECT_THAT(argumentsOf("Connection::nativeSQL"), ElementsAre("SELECT :a", "SELECT :b"));
        EXPECT_TRUE(connection->prepareStatement(fromUtf8("SELECT :c")).is());
        EXPECT_THAT(argumentsOf("Connection::prepareStatement"), ElementsAre("SELECT :c"));
        // Two nativeSQL calls and one prepareStatement each tried to create the service, so a
        // failed attempt is not remembered.
        EXPECT_EQ(creations.load(), 3);
    }
    failCreation = false;
    withoutInterface = false;
    standin::clearCalls();
    // The same connection recovers as soon as the service can be created, with no reconnect.
    EXPECT_EQ(toUtf8(connection->nativeSQL(fromUtf8("SELECT :c"))), "SELECT ?");
    connection->prepareStatement(fromUtf8("SELECT :d"));
    EXPECT_THAT(argumentsOf("Connection::prepareStatement"), ElementsAre("SELECT ?"));
}

TEST_F(RecordingSubstitution, StatementsOnManyThreadsShareOneService) {
    // Statements substitute holding only their own locks; the first use of
    // the service happens on all threads at once here.
    constexpr int threads = 8;
    constexpr int runs = 25;
    // Opens when all eight workers have arrived, so their first substitutions fall as close
    // together as possible.
    std::latch start(threads);
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop variable moves on while the
        // workers run.
        workers.emplace_back([&, t] {
            try {
                // Created before the wait, so the time this takes does not spread out the first
                // substitutions.
                const ovra::Reference<tolq::XStatement> statement = connection->createStatement();
                start.arrive_and_wait();
                for (int i = 0; i < runs; ++i)
                    statement->executeUpdate(fromUtf8("UPDATE t SET a = :value" + std::to_string(t)));
            } catch (...) {
                // An exception that left the thread function would end the whole process, so it is
                // counted and checked after the joins.
                ++failures;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(failures.load(), 0);
    const auto updates = argumentsOf("Statement::executeUpdate");
    // 8 threads with 25 runs each make 200 updates, none lost and none sent twice.
    EXPECT_EQ(updates.size(), static_cast<std::size_t>(threads * runs));
    for (const std::string& sent : updates) EXPECT_EQ(sent, "UPDATE t SET a = ?");
    // Just a lower bound, because racing threads may each create a service before one is stored.
    EXPECT_GE(creations.load(), 1);
    // Later calls use the stored service and create no other.
    const int created = creations.load();
    EXPECT_EQ(toUtf8(connection->nativeSQL(fromUtf8("SELECT :a"))), "SELECT ?");
    EXPECT_EQ(creations.load(), created);
}

} // namespace
