// Many threads at once on one driver and one connection, as a host with
// forms, reports and background loading uses them: references created,
// shared and dropped on any thread, statements of one connection running
// together, connections opened and closed while others work. Every answer is
// checked; the sanitizer builds run the same cases.

#include "robustnesstest.hpp"

#include <gtest/gtest.h>

#include <ovra/implbase.hpp>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace krelo::testing;

int fromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

const int scale = fromEnvironment("KRELO_STRESS_SCALE", 1);
const unsigned seed = static_cast<unsigned>(fromEnvironment("KRELO_STRESS_SEED", 1));

// Runs body(index) on `count` threads that start together.
template <typename Body>
void onThreads(int count, Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < count; ++index) {
        threads.emplace_back([&, index] {
            ready.fetch_add(1);
            while (ready.load() < count) std::this_thread::yield();
            body(index);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// One listener for many components: counts the disposals it is told of.
class DisposalCounter : public ovra::WeakImplHelper<ovra::XEventListener> {
public:
    void disposing(const ovra::EventObject&) override { told.fetch_add(1); }
    std::atomic<long> told{0};
};

// 16 threads create statements on one connection and drop them; each thread
// serialises its own creations (as a caller with a lock of its own would),
// but the creations of other threads, the connection's bookkeeping of its
// statements and the drops all overlap. A quarter of the statements are
// also handed to the next thread, which drops them whenever it hands on its
// own, so one statement's last two releases race on two threads.
TEST(ReleaseRace, EveryStatementIsDisposedExactlyOnce) {
    constexpr int threadCount = 16;
    constexpr long cycles = 1'000'000;
    constexpr long cyclesPerThread = cycles / threadCount;
    const ovra::Reference<tolq::XConnection> connection = connectToTestServer();
    const ovra::Reference<DisposalCounter> counter(new DisposalCounter);

    struct Slot {
        std::mutex mutex;
        ovra::Reference<tolq::XStatement> handedOver;
    };
    std::array<Slot, threadCount> slots;
    std::array<std::mutex, threadCount> ownLocks;
    std::atomic<long> failures{0};

    onThreads(threadCount, [&](int index) {
        std::minstd_rand random(seed + static_cast<unsigned>(index));
        Slot& next = slots[(index + 1) % threadCount];
        for (long cycle = 0; cycle < cyclesPerThread; ++cycle) {
            ovra::Reference<tolq::XStatement> statement;
            try {
                std::lock_guard<std::mutex> own(ownLocks[index]);
                statement = connection->createStatement();
            } catch (...) {
                failures.fetch_add(1);
                continue;
            }
            ovra::Reference<ovra::XComponent>(statement, ovra::Query)->addEventListener(counter.get());
            if (random() % 4 == 0) {
                ovra::Reference<tolq::XStatement> previous = statement;
                {
                    std::lock_guard<std::mutex> guard(next.mutex);
                    previous.swap(next.handedOver);
                }
                // The statement handed over before, dropped here while its
                // creator may be dropping its own last reference.
                previous.clear();
            }
            statement.clear();
        }
    });
    for (Slot& slot : slots) slot.handedOver.clear();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(counter->told.load(), cycles) << "statements disposed: not once each";
    // The connection is intact and its bookkeeping kept up.
    const auto rows = connection->createStatement()->executeQuery(fromUtf8("SELECT 42"));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(ovra::Reference<tolq::XRow>(rows, ovra::Query)->getInt(1), 42);
    connection->close();
    EXPECT_EQ(counter->told.load(), cycles + 0) << "closing the connection disposed a statement again";
}

// What one worker thread saw, gathered without gtest.
struct Findings {
    std::vector<std::string> wrong;
    long answered = 0;
    long refused = 0;

    void expect(const std::string& what, const std::string& got, const std::string& wanted) {
        if (got == wanted) ++answered;
        else wrong.push_back(what + ": got \"" + got + "\", wanted \"" + wanted + "\"");
    }
};

void expectNothingWrong(const std::vector<Findings>& findings) {
    for (std::size_t index = 0; index < findings.size(); ++index) {
        const Findings& seen = findings[index];
        EXPECT_TRUE(seen.wrong.empty()) << "thread " << index << ": " << seen.wrong.size() << " wrong, first "
                                        << seen.wrong.front();
    }
}

template <typename I, typename From>
ovra::Reference<I> query(const ovra::Reference<From>& object) {
    return ovra::Reference<I>(object, ovra::Query);
}

// Reads the rows of `rows` as "tag/n;tag/n;...".
std::string rowsOf(const ovra::Reference<tolq::XResultSet>& rows) {
    const ovra::Reference<tolq::XRow> row = query<tolq::XRow>(rows);
    std::string seen;
    while (rows->next()) seen += toUtf8(row->getString(1)) + "/" + std::to_string(row->getInt(2)) + ";";
    return seen;
}

// One thread's share of the work on the connection all threads use: plain
// and prepared statements kept for a while or made anew, queries whose rows
// name the thread and round, session variables of its own, rows read later,
// metadata and session questions, and references dropped at random points.
class SharedConnectionWorker {
public:
    SharedConnectionWorker(const ovra::Reference<tolq::XConnection>& connection, int index, Findings& findings)
        : connection(connection), index(index), random(seed * 7919 + static_cast<unsigned>(index)), seen(findings) {}

    void round(int number) {
        const std::string tag = "t" + std::to_string(index) + "-" + std::to_string(number);
        switch (random() % 6) {
        case 0: plainQuery(tag, number); break;
        case 1: preparedQuery(tag, number); break;
        case 2: executeThenFetch(tag); break;
        case 3: sessionVariable(number); break;
        case 4: sessionQuestions(); break;
        case 5: readKeptRows(); break;
        }
        if (random() % 4 == 0) plain.clear();
        if (random() % 5 == 0) prepared.clear();
    }

    void finish() {
        kept.clear();
        plain.clear();
        prepared.clear();
    }

private:
    tolq::XStatement& plainStatement() {
        if (!plain.is() || random() % 3 == 0) plain = connection->createStatement();
        return *plain;
    }

    void plainQuery(const std::string& tag, int number) {
        const std::string sql = "SELECT '" + tag + "' AS tag, " + std::to_string(number) + " AS n UNION ALL SELECT '" +
                                tag + "b', " + std::to_string(number + 1);
        const std::string wanted = tag + "/" + std::to_string(number) + ";" + tag + "b/" + std::to_string(number + 1) + ";";
        ovra::Reference<tolq::XResultSet> rows = plainStatement().executeQuery(fromUtf8(sql));
        if (random() % 3 == 0) {
            // Read later, after other statements of the connection ran.
            kept = rows;
            keptRows = wanted;
            return;
        }
        if (random() % 4 == 0) return; // dropped unread
        seen.expect("plain query", rowsOf(rows), wanted);
    }

    void preparedQuery(const std::string& tag, int number) {
        if (!prepared.is() || random() % 3 == 0)
            prepared = connection->prepareStatement(fromUtf8("SELECT ? AS tag, ? + 1 AS n"));
        const ovra::Reference<tolq::XParameters> parameters = query<tolq::XParameters>(prepared);
        parameters->setString(1, fromUtf8(tag));
        parameters->setInt(2, number);
        seen.expect("prepared query", rowsOf(prepared->executeQuery()), tag + "/" + std::to_string(number + 1) + ";");
    }

    void executeThenFetch(const std::string& tag) {
        tolq::XStatement& statement = plainStatement();
        if (!statement.execute(fromUtf8("SELECT '" + tag + "', 7"))) {
            seen.expect("execute", "no rows", "rows");
            return;
        }
        seen.expect("getResultSet", rowsOf(query<tolq::XMultipleResults>(plain)->getResultSet()), tag + "/7;");
    }

    void sessionVariable(int number) {
        const std::string name = "@stress_" + std::to_string(index);
        plainStatement().executeUpdate(fromUtf8("SET " + name + " = " + std::to_string(number)));
        seen.expect("session variable",
                    rowsOf(plainStatement().executeQuery(fromUtf8("SELECT 'v', " + name))),
                    "v/" + std::to_string(number) + ";");
    }

    void sessionQuestions() {
        seen.expect("auto-commit", connection->getAutoCommit() ? "on" : "off", "on");
        seen.expect("catalog", toUtf8(connection->getCatalog()), testServer().schema);
        const std::string user = toUtf8(connection->getMetaData()->getUserName());
        seen.expect("user", user.substr(0, user.find('@')), testServer().user);
        seen.expect("isolation", std::to_string(connection->getTransactionIsolation()), "4");
        seen.expect("native SQL", toUtf8(connection->nativeSQL(fromUtf8("SELECT 1"))), "SELECT 1");
    }

    void readKeptRows() {
        if (!kept.is()) return;
        kept->beforeFirst();
        seen.expect("rows read later", rowsOf(kept), keptRows);
        kept.clear();
    }

    const ovra::Reference<tolq::XConnection> connection;
    const int index;
    std::minstd_rand random;
    Findings& seen;
    ovra::Reference<tolq::XStatement> plain;
    ovra::Reference<tolq::XPreparedStatement> prepared;
    ovra::Reference<tolq::XResultSet> kept;
    std::string keptRows;
};

// Eight threads drive one connection at once; every answer must be the one
// its own thread asked for, and no call may fail.
TEST(SharedConnection, EveryThreadGetsItsOwnAnswers) {
    constexpr int threadCount = 8;
    const int rounds = 150 * scale;
    const ovra::Reference<tolq::XConnection> connection = connectToTestServer();
    std::vector<Findings> findings(threadCount);
    onThreads(threadCount, [&](int index) {
        SharedConnectionWorker worker(connection, index, findings[index]);
        for (int number = 0; number < rounds; ++number) {
            try {
                worker.round(number);
            } catch (const ovra::Exception& error) {
                findings[index].wrong.push_back("round " + std::to_string(number) + ": " + describe(error));
            }
        }
        worker.finish();
    });
    expectNothingWrong(findings);
    long answered = 0;
    for (const Findings& seen : findings) answered += seen.answered;
    EXPECT_GT(answered, threadCount * rounds / 2);
}

// Threads open connections through one driver, or use one connection they
// share, run a query on each and drop what they made; at a moment the seed
// picks, one thread closes the shared connection or disposes the driver.
// Before that moment every call answers rightly; after it, calls on objects
// the close took away are refused (DisposedException, or "HY010" for rows of
// a prepared statement that went with it), and new connections still work.
enum class Closer { SharedConnection, Driver };

class Churn : public ::testing::TestWithParam<Closer> {};

TEST_P(Churn, ClosingAtAnyMomentOnlyEverRefuses) {
    constexpr int threadCount = 6;
    const int rounds = 60 * scale;
    const ovra::Reference<tolq::XDriver> driver = createDriver();
    const ovra::Reference<tolq::XConnection> shared = connectToTestServer(driver);
    std::minstd_rand closerRandom(seed * 31 + static_cast<unsigned>(GetParam()));
    const long closeAfter = static_cast<long>(closerRandom() % static_cast<unsigned>(threadCount * rounds));
    std::atomic<long> progress{0};
    std::atomic<bool> closing{false};
    std::vector<Findings> findings(threadCount + 1);

    onThreads(threadCount + 1, [&](int index) {
        Findings& seen = findings[index];
        if (index == threadCount) {
            while (progress.load() < closeAfter) std::this_thread::yield();
            closing = true;
            if (GetParam() == Closer::Driver) query<ovra::XComponent>(driver)->dispose();
            else shared->close();
            return;
        }
        std::minstd_rand random(seed * 104729 + static_cast<unsigned>(index));
        ovra::Reference<tolq::XConnection> own;
        for (int number = 0; number < rounds; ++number, progress.fetch_add(1)) {
            const std::string tag = "c" + std::to_string(index) + "-" + std::to_string(number);
            const bool onShared = random() % 2 == 0;
            const bool wasClosing = closing.load();
            try {
                if (!onShared && (!own.is() || random() % 4 == 0)) own = connectToTestServer(driver);
                const ovra::Reference<tolq::XConnection>& connection = onShared ? shared : own;
                if (random() % 2 == 0) {
                    const ovra::Reference<tolq::XStatement> statement = connection->createStatement();
                    seen.expect("plain", rowsOf(statement->executeQuery(fromUtf8("SELECT '" + tag + "', 1"))),
                                tag + "/1;");
                } else {
                    const ovra::Reference<tolq::XPreparedStatement> prepared =
                        connection->prepareStatement(fromUtf8("SELECT ?, 2"));
                    query<tolq::XParameters>(prepared)->setString(1, fromUtf8(tag));
                    seen.expect("prepared", rowsOf(prepared->executeQuery()), tag + "/2;");
                }
                if (random() % 3 == 0) own.clear();
            } catch (const ovra::DisposedException&) {
                if (wasClosing || closing.load()) ++seen.refused;
                else seen.wrong.push_back(tag + ": refused before anything was closed");
                own.clear();
            } catch (const tolq::SQLException& error) {
                if ((wasClosing || closing.load()) && toUtf8(error.SQLState) == "HY010") ++seen.refused;
                else seen.wrong.push_back(tag + ": " + describe(error));
                own.clear();
            } catch (const ovra::Exception& error) {
                seen.wrong.push_back(tag + ": " + describe(error));
            }
        }
        // Whatever was closed, a new connection through the driver works.
        try {
            const ovra::Reference<tolq::XConnection> fresh = connectToTestServer(driver);
            seen.expect("after the close", rowsOf(fresh->createStatement()->executeQuery(fromUtf8("SELECT 'f', 3"))),
                        "f/3;");
        } catch (const ovra::Exception& error) {
            seen.wrong.push_back("connect after the close: " + describe(error));
        }
    });
    expectNothingWrong(findings);
    EXPECT_TRUE(closing.load());
    if (GetParam() == Closer::SharedConnection) {
        EXPECT_TRUE(shared->isClosed());
    }
}

INSTANTIATE_TEST_SUITE_P(Closing, Churn, ::testing::Values(Closer::SharedConnection, Closer::Driver),
                         [](const ::testing::TestParamInfo<Closer>& info) {
                             return std::string(info.param == Closer::Driver ? "Driver" : "SharedConnection");
                         });

} // namespace
