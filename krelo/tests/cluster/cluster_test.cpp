// The driver against the 3-node Galera test cluster (scripts/test-cluster.sh):
// what a host that writes through several nodes can rely on. A transaction
// that loses a certification conflict reaches the host as SQLSTATE 40001 with
// code 1213, and a retry succeeds; a node killed under an open transaction
// gives the lost-connection errors and loses nothing committed, while its
// uncommitted change never reaches the others; many writers, each with its own
// connection, through all nodes at once lose no committed row and no committed
// update.
//
// The cases run one at a time (the ctest resource lock of the cluster), and the
// one that kills a node starts it again before it ends.

#include <statementtest.hpp>

#include <gmock/gmock.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace krelo::testing;
using namespace std::string_literals;
using ::testing::AnyOf;
using ::testing::HasSubstr;

constexpr int nodeCount = 3;

void run(const ovra::Reference<tolq::XConnection>& on, const std::string& sql) {
    on->createStatement()->executeUpdate(text(sql));
}

std::string valueOf(const ovra::Reference<tolq::XConnection>& on, const std::string& sql) {
    ovra::Reference<tolq::XResultSet> rows = on->createStatement()->executeQuery(text(sql));
    if (!rows->next()) throw std::runtime_error("no row from " + sql);
    return toUtf8(as<tolq::XRow>(rows)->getString(1));
}

std::set<std::string> columnOf(const ovra::Reference<tolq::XConnection>& on, const std::string& sql) {
    std::set<std::string> values;
    ovra::Reference<tolq::XResultSet> rows = on->createStatement()->executeQuery(text(sql));
    const ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
    while (rows->next()) values.insert(toUtf8(row->getString(1)));
    return values;
}

// Waits until process `pid` has ended (a zombie nobody reaps counts as ended).
void waitUntilGone(int pid) {
    for (int i = 0; i < 400; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.find(") Z") != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "process " << pid << " still runs 20 s after SIGKILL";
}

bool isCertificationConflict(const tolq::SQLException& error) {
    return toUtf8(error.SQLState) == "40001" && error.ErrorCode == 1213;
}

class Cluster : public ::testing::Test {
protected:
    void SetUp() override {
        driver = createDriver();
        ASSERT_EQ(testCluster().nodes.size(), static_cast<std::size_t>(nodeCount));
    }

    void TearDown() override {
        if (!table.empty()) {
            try {
                run(connectToClusterNode(driver, 1), "DROP TABLE IF EXISTS " + table);
            } catch (const ovra::Exception&) {
                // A failed case may leave its table; the next run recreates it.
            }
        }
        as<ovra::XComponent>(driver)->dispose();
    }

    // The case's own table, made through node 1 and there on every node when
    // this returns.
    void createTable(const std::string& name, const std::string& columns) {
        table = name;
        const ovra::Reference<tolq::XConnection> node1 = connectToClusterNode(driver, 1);
        run(node1, "DROP TABLE IF EXISTS " + table);
        run(node1, "CREATE TABLE " + table + " (" + columns + ") ENGINE=InnoDB");
        awaitOnEveryNode("SELECT COUNT(*) FROM " + table);
    }

    // A node has received a change when its commit returns on another node,
    // but may apply it a little later: runs `query` on each node after the
    // node has applied everything committed before.
    void awaitOnEveryNode(const std::string& query) {
        for (int node = 1; node <= nodeCount; ++node) valueOf(readerOn(node), query);
    }

    // A connection to `node` whose reads wait until the node has applied
    // everything the cluster committed before them.
    ovra::Reference<tolq::XConnection> readerOn(int node) {
        ovra::Reference<tolq::XConnection> reader = connectToClusterNode(driver, node);
        run(reader, "SET SESSION wsrep_sync_wait = 1");
        return reader;
    }

    ovra::Reference<tolq::XDriver> driver;
    std::string table;
};

// Two transactions change one row through two nodes; the second to commit
// loses. Galera reports that either at its COMMIT or, once the winner's write
// set has been applied on the loser's node, at its next statement; after the
// latter its COMMIT succeeds and commits nothing. Either way the host gets
// 40001/1213 and its retry goes through.
TEST_F(Cluster, CertificationConflictReachesTheHostAsRetryableDeadlock) {
    struct Case {
        const char* name;
        bool loserStatementFirst;  // the loser runs a statement after the winner's write is applied
    };
    const Case cases[] = {
        {"conflict reported at COMMIT", false},
        {"conflict reported at the next statement", true},
    };
    createTable("cluster_conflict", "id INT PRIMARY KEY, v INT NOT NULL");
    const ovra::Reference<tolq::XConnection> winner = connectToClusterNode(driver, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(winner, "DELETE FROM cluster_conflict");
        run(winner, "INSERT INTO cluster_conflict VALUES (1, 0)");

        const ovra::Reference<tolq::XConnection> loser = readerOn(2);
        // Its updates wait for node 2 to apply what the cluster committed before
        // them too: otherwise the retry below may run before the winner's change
        // is applied there and lose a second certification against it.
        run(loser, "SET SESSION wsrep_sync_wait = 3");
        ASSERT_EQ(valueOf(loser, "SELECT v FROM cluster_conflict WHERE id = 1"), "0");
        loser->setAutoCommit(false);
        run(loser, "UPDATE cluster_conflict SET v = 2 WHERE id = 1");
        run(winner, "UPDATE cluster_conflict SET v = 1 WHERE id = 1");

        tolq::SQLException conflict;
        if (c.loserStatementFirst) {
            // Node 2 has applied the winner's change once a waiting reader there sees it.
            ASSERT_EQ(valueOf(readerOn(2), "SELECT v FROM cluster_conflict WHERE id = 1"), "1");
            conflict = sqlErrorOf([&] { valueOf(loser, "SELECT v FROM cluster_conflict WHERE id = 1"); });
            loser->commit();  // commits nothing: the transaction is gone
            EXPECT_EQ(valueOf(readerOn(3), "SELECT v FROM cluster_conflict WHERE id = 1"), "1");
        } else {
            conflict = sqlErrorOf([&] { loser->commit(); });
        }
        EXPECT_EQ(toUtf8(conflict.SQLState), "40001");
        EXPECT_EQ(conflict.ErrorCode, 1213);
        EXPECT_THAT(toUtf8(conflict.Message), HasSubstr("Deadlock"));
        EXPECT_TRUE(conflict.Context.is());

        // The retry of the whole transaction succeeds, and every node has it.
        run(loser, "UPDATE cluster_conflict SET v = 2 WHERE id = 1");
        loser->commit();
        for (int node = 1; node <= nodeCount; ++node) {
            EXPECT_EQ(valueOf(readerOn(node), "SELECT v FROM cluster_conflict WHERE id = 1"), "2") << "node " << node;
        }
        loser->close();
    }
}

// Writers on all nodes at once, each thread with its own connection: rows of
// their own in single-statement transactions, and now and then a transaction
// that adds a row and increments a counter every writer shares, which is
// where certification conflicts arise; a writer retries those. Afterwards each
// node has exactly the rows whose commit was reported, and the counter equals
// the number of increments committed.
TEST_F(Cluster, ManyWritersThroughAllNodesLoseNoCommittedRow) {
    constexpr int writersPerNode = 2;
    constexpr int transactionsPerWriter = 60;
    constexpr int everyNthSharesTheCounter = 3;
    constexpr int retryLimit = 100;
    createTable("cluster_writers", "id VARCHAR(32) PRIMARY KEY, writer INT NOT NULL");
    run(connectToClusterNode(driver, 1),
        "CREATE TABLE IF NOT EXISTS cluster_counter (id INT PRIMARY KEY, n INT NOT NULL) ENGINE=InnoDB");
    run(connectToClusterNode(driver, 1), "REPLACE INTO cluster_counter VALUES (1, 0)");
    awaitOnEveryNode("SELECT n FROM cluster_counter");

    std::mutex resultsMutex;
    std::set<std::string> committed;
    std::atomic<int> increments{0}, conflicts{0}, retried{0};
    std::vector<std::string> failures;

    const auto writer = [&](int number, int node) {
        try {
            const ovra::Reference<tolq::XConnection> connection = connectToClusterNode(driver, node);
            const ovra::Reference<tolq::XStatement> statement = connection->createStatement();
            for (int i = 0; i < transactionsPerWriter; ++i) {
                const std::string id = "w" + std::to_string(number) + "-" + std::to_string(i);
                const std::string insert =
                    "INSERT INTO cluster_writers VALUES ('" + id + "', " + std::to_string(number) + ")";
                const bool sharesCounter = i % everyNthSharesTheCounter == 0;
                for (int attempt = 0;; ++attempt) {
                    try {
                        if (sharesCounter) {
                            connection->setAutoCommit(false);
                            statement->executeUpdate(text(insert));
                            statement->executeUpdate(text("UPDATE cluster_counter SET n = n + 1 WHERE id = 1"));
                            connection->commit();
                            connection->setAutoCommit(true);
                            ++increments;
                        } else {
                            statement->executeUpdate(text(insert));
                        }
                        break;
                    } catch (const tolq::SQLException& error) {
                        if (!isCertificationConflict(error) || attempt == retryLimit) throw;
                        ++conflicts;
                        if (attempt == 0) ++retried;
                        connection->rollback();
                    }
                }
                const std::lock_guard<std::mutex> lock(resultsMutex);
                committed.insert(id);
            }
            connection->close();
        } catch (const tolq::SQLException& error) {
            const std::lock_guard<std::mutex> lock(resultsMutex);
            failures.push_back("writer " + std::to_string(number) + ": " + toUtf8(error.Message) + " (" +
                               toUtf8(error.SQLState) + ", " + std::to_string(error.ErrorCode) + ")");
        } catch (const std::exception& error) {
            const std::lock_guard<std::mutex> lock(resultsMutex);
            failures.push_back("writer " + std::to_string(number) + ": " + error.what());
        }
    };

    std::vector<std::thread> writers;
    for (int node = 1; node <= nodeCount; ++node) {
        for (int k = 0; k < writersPerNode; ++k) {
            const int number = static_cast<int>(writers.size());
            writers.emplace_back(writer, number, node);
        }
    }
    for (std::thread& t : writers) t.join();

    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    const std::size_t written = static_cast<std::size_t>(nodeCount * writersPerNode * transactionsPerWriter);
    EXPECT_EQ(committed.size(), written);
    std::cout << "cluster writers: " << writers.size() << " writers, " << committed.size() << " rows committed, "
              << increments.load() << " counter increments, " << conflicts.load() << " conflicts seen, "
              << retried.load() << " transactions retried\n";
    for (int node = 1; node <= nodeCount; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        const ovra::Reference<tolq::XConnection> reader = readerOn(node);
        const std::set<std::string> found = columnOf(reader, "SELECT id FROM cluster_writers");
        EXPECT_EQ(found, committed);
        EXPECT_EQ(valueOf(reader, "SELECT n FROM cluster_counter WHERE id = 1"), std::to_string(increments.load()));
        std::cout << "cluster writers: node " << node << " has " << found.size() << " rows, counter "
                  << valueOf(reader, "SELECT n FROM cluster_counter WHERE id = 1") << "\n";
    }
    RecordProperty("rows_committed", static_cast<int>(committed.size()));
    RecordProperty("conflicts", conflicts.load());
    RecordProperty("retried", retried.load());
    run(connectToClusterNode(driver, 1), "DROP TABLE IF EXISTS cluster_counter");
}

// A node dies (SIGKILL) while a connection to it has a transaction open: the
// connection reports the lost server (2013), then the gone one (2006) for
// every further call; a new connection with the dead node first and a
// survivor in "FailoverHosts" reaches the survivor; the surviving nodes have
// every committed row and not the uncommitted one; so has the killed node
// once it has rejoined.
TEST_F(Cluster, NodeKilledUnderAnOpenTransactionLosesNothingCommitted) {
    constexpr int victim = 3;
    createTable("cluster_kill", "id INT PRIMARY KEY, what VARCHAR(32) NOT NULL");
    const ovra::Reference<tolq::XConnection> doomed = readerOn(victim);
    run(doomed, "INSERT INTO cluster_kill VALUES (1, 'committed')");
    doomed->setAutoCommit(false);
    run(doomed, "INSERT INTO cluster_kill VALUES (2, 'uncommitted')");
    ASSERT_EQ(valueOf(doomed, "SELECT COUNT(*) FROM cluster_kill"), "2");

    const int pid = testCluster().nodes.at(victim - 1).pid;
    ASSERT_EQ(::kill(pid, SIGKILL), 0) << "cannot kill node " << victim << " (" << pid << ")";
    ASSERT_NO_FATAL_FAILURE(waitUntilGone(pid));

    const tolq::SQLException lost = sqlErrorOf([&] { valueOf(doomed, "SELECT COUNT(*) FROM cluster_kill"); });
    EXPECT_EQ(lost.ErrorCode, 2013) << toUtf8(lost.Message);
    EXPECT_THAT(toUtf8(lost.Message), HasSubstr("Lost connection"));
    for (const char* sql : {"SELECT 1", "COMMIT"}) {
        const tolq::SQLException gone = sqlErrorOf([&] { valueOf(doomed, sql); });
        EXPECT_EQ(gone.ErrorCode, 2006) << sql << ": " << toUtf8(gone.Message);
    }
    EXPECT_EQ(sqlErrorOf([&] { doomed->commit(); }).ErrorCode, 2006);

    // A new connection that names the dead node first reaches a survivor
    // within its connect timeout.
    const std::string survivor = "127.0.0.1:" + std::to_string(testCluster().nodes.at(0).port);
    const ovra::Reference<tolq::XConnection> failedOver =
        driver->connect(fromUtf8(clusterNodeUrl(victim)),
                        clusterCredentials({property("FailoverHosts", survivor), property("ConnectTimeout", "5"s)}));
    EXPECT_EQ(valueOf(failedOver, "SELECT @@wsrep_node_name"), "node1");
    failedOver->close();

    const std::set<std::string> committedOnly{"1 committed"};
    for (int node = 1; node < victim; ++node) {
        EXPECT_EQ(columnOf(readerOn(node), "SELECT CONCAT(id, ' ', what) FROM cluster_kill"), committedOnly)
            << "node " << node;
    }
    // The survivors still take writes.
    run(connectToClusterNode(driver, 1), "INSERT INTO cluster_kill VALUES (3, 'after the kill')");

    restartClusterNode(victim);
    EXPECT_EQ(columnOf(readerOn(victim), "SELECT CONCAT(id, ' ', what) FROM cluster_kill"),
              (std::set<std::string>{"1 committed", "3 after the kill"}));
    doomed->close();
}

} // namespace
