// One result set or statement used from two threads at once, in bounded
// loops: every call answers with a value the rows really hold, or raises the
// host's SQLException or DisposedException; closing from one thread while the
// other works ends the other's calls cleanly. Run under the sanitizers too.

#include "robustnesstest.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace krelo::testing;

constexpr int callsPerThread = 500;

const std::string threeRows =
    "SELECT 1 AS n, 'one' AS t UNION ALL SELECT 2, 'two' UNION ALL SELECT 3, 'three' ORDER BY n";

// The outcomes of one thread, gathered without gtest (its assertions are for the main thread).
struct Tally {
    std::vector<std::string> wrong;
    int answered = 0;
    int sqlErrors = 0;
    int disposed = 0;

    void add(const Outcome& outcome, const std::set<std::string>& validAnswers, bool mayFail, const char* what) {
        switch (outcome.kind) {
        case Outcome::Answered:
            if (validAnswers.count(outcome.answer)) ++answered;
            else wrong.push_back(std::string(what) + ": " + describe(outcome));
            return;
        case Outcome::SqlError:
            if (mayFail && !outcome.error.Message.isEmpty()) ++sqlErrors;
            else wrong.push_back(std::string(what) + ": " + describe(outcome));
            return;
        case Outcome::Disposed:
            if (mayFail) ++disposed;
            else wrong.push_back(std::string(what) + ": " + describe(outcome));
            return;
        case Outcome::Foreign: wrong.push_back(std::string(what) + ": " + describe(outcome)); return;
        }
    }
};

void expectNothingWrong(const Tally& tally, const std::string& who) {
    EXPECT_TRUE(tally.wrong.empty()) << who << ": " << tally.wrong.size() << " wrong outcomes, first "
                                     << tally.wrong.front();
}

// Starts both workers together, so that their calls really overlap.
template <typename First, typename Second>
void runTogether(First first, Second second) {
    std::atomic<int> ready{0};
    const auto start = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
    };
    std::thread one([&] {
        start();
        first();
    });
    std::thread two([&] {
        start();
        second();
    });
    one.join();
    two.join();
}

// Lets the other thread get going first.
void waitFor(const std::atomic<int>& progress, int count) {
    while (progress.load() < count) std::this_thread::yield();
}

class SharedObjects : public ::testing::Test {
protected:
    void SetUp() override { connection = connectToTestServer(); }
    void TearDown() override {
        if (connection.is() && !connection->isClosed()) connection->close();
    }

    ovra::Reference<tolq::XConnection> connection;
};

// Plain and prepared result sets read rows differently in Connector/C++.
enum class Source { Statement, PreparedStatement };

class SharedResultSet : public SharedObjects, public ::testing::WithParamInterface<Source> {
public:
    void SetUp() override {
        SharedObjects::SetUp();
        if (GetParam() == Source::Statement) {
            statement = connection->createStatement();
            rows = statement->executeQuery(text(threeRows));
        } else {
            const auto prepared =
                connection->prepareStatement(text("SELECT n, t FROM (" + threeRows + ") AS r WHERE n > ? ORDER BY n"));
            as<tolq::XParameters>(prepared)->setInt(1, 0);
            statement = as<tolq::XStatement>(prepared);
            rows = prepared->executeQuery();
        }
        ASSERT_TRUE(rows.is());
    }

    // One thread's loop: move to a row, read it; the other thread moves too,
    // so each read answers some row's value.
    Tally readRows(int offset, bool mayFail, std::atomic<int>* progress = nullptr) {
        const ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
        Tally tally;
        for (int i = 0; i < callsPerThread; ++i) {
            const std::int32_t position = 1 + (i + offset) % 3;
            tally.add(outcomeOf([&] { return answer(rows->absolute(position)); }), {"true"}, mayFail, "absolute");
            tally.add(outcomeOf([&] { return answer(row->getInt(1)); }), {"1", "2", "3"}, mayFail, "getInt");
            tally.add(outcomeOf([&] { return answer(row->getString(2)); }), {"one", "two", "three"}, mayFail,
                      "getString");
            tally.add(outcomeOf([&] { return answer(row->getLong(1)); }), {"1", "2", "3"}, mayFail, "getLong");
            tally.add(outcomeOf([&] { return answer(rows->getRow()); }), {"1", "2", "3"}, mayFail, "getRow");
            if (progress) progress->fetch_add(1);
        }
        return tally;
    }

    ovra::Reference<tolq::XStatement> statement;
    ovra::Reference<tolq::XResultSet> rows;
};

TEST_P(SharedResultSet, TwoReadersOnlyEverSeeItsRows) {
    Tally first, second;
    ovra::Reference<tolq::XResultSetMetaData> firstMetaData, secondMetaData;
    runTogether(
        [&] {
            firstMetaData = as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData();
            first = readRows(0, false);
        },
        [&] {
            secondMetaData = as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData();
            second = readRows(1, false);
        });
    expectNothingWrong(first, "first reader");
    expectNothingWrong(second, "second reader");
    EXPECT_EQ(first.answered, 5 * callsPerThread);
    EXPECT_EQ(second.answered, 5 * callsPerThread);
    // Made once, under the result set's lock, whoever asks first.
    EXPECT_TRUE(firstMetaData.is());
    EXPECT_EQ(firstMetaData.get(), secondMetaData.get());
}

// One thread reads while the other, once reading is under way, closes `target`:
// the close answers and the reader sees nothing wrong.
template <typename Closeable>
void expectClosingWhileReadingIsClean(SharedResultSet& test, const ovra::Reference<Closeable>& target) {
    Tally reader;
    Outcome closing;
    std::atomic<int> progress{0};
    runTogether([&] { reader = test.readRows(0, true, &progress); },
                [&] {
                    waitFor(progress, 20);
                    closing = outcomeOf([&] {
                        as<tolq::XCloseable>(target)->close();
                        return std::string();
                    });
                });
    EXPECT_EQ(closing.kind, Outcome::Answered) << describe(closing);
    expectNothingWrong(reader, "reader");
}

TEST_P(SharedResultSet, ClosingWhileTheOtherReadsEndsItsCallsCleanly) {
    expectClosingWhileReadingIsClean(*this, rows);
    // Whatever the timing, calls after the close can only be refused.
    expectDisposed([&] { rows->next(); }, "next after close");
}

TEST_P(SharedResultSet, ClosingTheStatementWhileTheOtherReadsEndsItsCallsCleanly) {
    expectClosingWhileReadingIsClean(*this, statement);
}

INSTANTIATE_TEST_SUITE_P(From, SharedResultSet, ::testing::Values(Source::Statement, Source::PreparedStatement),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return std::string(info.param == Source::Statement ? "Statement" : "PreparedStatement");
                         });

// One thread sets a prepared statement's parameters, which takes no client
// lock, while the other reads the rows of the statement's last execution
// through its handle and runs queries on another statement of the connection,
// which take it: the rows stay as they were, and the next execution sends the
// values set last.
TEST_F(SharedObjects, SettingParametersWhileTheConnectionWorks) {
    const auto prepared = connection->prepareStatement(
        text("SELECT n, t, CONCAT(?, '') AS p, ? + 0 AS q FROM (" + threeRows + ") AS r ORDER BY n"));
    const auto parameters = as<tolq::XParameters>(prepared);
    parameters->setString(1, text("first"));
    parameters->setInt(2, 0);
    const ovra::Reference<tolq::XResultSet> rows = prepared->executeQuery();
    const ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
    const ovra::Reference<tolq::XStatement> other = connection->createStatement();

    Tally setter, reader;
    runTogether(
        [&] {
            for (int i = 0; i < callsPerThread; ++i) {
                const std::string value = "value " + std::to_string(i) + (i % 2 ? " \u00E4\u00F6\u00FC" : "");
                setter.add(outcomeOf([&] {
                               parameters->setString(1, text(value));
                               parameters->setInt(2, i);
                               parameters->setDate(2, tolq::Date{1, 2, static_cast<std::int16_t>(2000 + i % 25)});
                               parameters->setInt(2, i);
                               if (i % 50 == 0) parameters->clearParameters();
                               return std::string("set");
                           }),
                           {"set"}, false, "setters");
            }
        },
        [&] {
            for (int i = 0; i < callsPerThread; ++i) {
                const std::int32_t position = 1 + i % 3;
                reader.add(outcomeOf([&] { return answer(rows->absolute(position)); }), {"true"}, false, "absolute");
                reader.add(outcomeOf([&] { return answer(row->getString(3)); }), {"first"}, false, "getString");
                reader.add(outcomeOf([&] { return answer(row->getInt(1) == position); }), {"true"}, false, "getInt");
                if (i % 10 == 0)
                    reader.add(outcomeOf([&] {
                                   const auto result = other->executeQuery(text("SELECT " + std::to_string(i)));
                                   return answer(result->next() && as<tolq::XRow>(result)->getInt(1) == i);
                               }),
                               {"true"}, false, "query");
            }
        });
    expectNothingWrong(setter, "setter");
    expectNothingWrong(reader, "reader");
    parameters->setString(1, text("last \u20AC"));
    parameters->setInt(2, 42);
    const ovra::Reference<tolq::XResultSet> again = prepared->executeQuery();
    ASSERT_TRUE(again->next());
    EXPECT_EQ(toUtf8(as<tolq::XRow>(again)->getString(3)), "last \xE2\x82\xAC");
    EXPECT_EQ(as<tolq::XRow>(again)->getInt(4), 42);
}

// A setter called while another thread's execution of the same statement
// holds it waits until the execution ends, then takes effect: the execution
// sent the value set before, the next one sends the new value. Every setter
// of the insert path meets a held statement once.
TEST_F(SharedObjects, ASetterWaitsForAnExecutionOfItsStatement) {
    const auto prepared = connection->prepareStatement(text("SELECT SLEEP(?), CONCAT(?, '')"));
    const auto parameters = as<tolq::XParameters>(prepared);
    struct Case {
        const char* setter;
        std::function<void()> set;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"setInt", [&] { parameters->setInt(2, -41); }, "-41"},
        {"setLong", [&] { parameters->setLong(2, 1234567890123); }, "1234567890123"},
        {"setDouble", [&] { parameters->setDouble(2, 2.5); }, "2.5"},
        {"setString", [&] { parameters->setString(2, text("w\u00E4rts")); }, "w\xC3\xA4rts"},
        {"setDate", [&] { parameters->setDate(2, tolq::Date{5, 1, 2009}); }, "2009-1-5"},
        {"setNull", [&] { parameters->setNull(2, tolq::DataType::VARCHAR); }, ""},
    };
    for (const Case& c : cases) {
        parameters->setDouble(1, 0.4);
        parameters->setString(2, text("before"));
        std::atomic<bool> started{false};
        Outcome during;
        std::thread execution([&] {
            started = true;
            during = outcomeOf([&] {
                const auto rows = prepared->executeQuery();
                return rows->next() ? answer(as<tolq::XRow>(rows)->getString(2)) : std::string("no row");
            });
        });
        while (!started) std::this_thread::yield();
        // The execution takes the statement well within this, and holds it
        // for the rest of the server's sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const auto setterStart = std::chrono::steady_clock::now();
        const Outcome set = outcomeOf([&] {
            c.set();
            return std::string("set");
        });
        const auto waited = std::chrono::steady_clock::now() - setterStart;
        execution.join();
        EXPECT_EQ(describe(set), "answered \"set\"") << c.setter;
        EXPECT_GE(waited, std::chrono::milliseconds(100)) << c.setter << " did not wait for the execution";
        EXPECT_EQ(describe(during), "answered \"before\"") << c.setter;
        parameters->setDouble(1, 0);
        const auto rows = prepared->executeQuery();
        ASSERT_TRUE(rows->next()) << c.setter;
        const auto row = as<tolq::XRow>(rows);
        EXPECT_EQ(toUtf8(row->getString(2)), c.sent) << c.setter;
        EXPECT_EQ(row->wasNull(), c.sent.empty()) << c.setter;
    }
}

// Two threads set the parameters of one statement at once, each its own:
// their calls meet the statement held by the other all the time, and each
// parameter ends with the value its thread set last.
TEST_F(SharedObjects, TwoThreadsSetParametersOfOneStatement) {
    const auto prepared = connection->prepareStatement(text("SELECT CONCAT(?, ''), CONCAT(?, '')"));
    const auto parameters = as<tolq::XParameters>(prepared);
    constexpr int rounds = 2000;
    Tally first, second;
    runTogether(
        [&] {
            for (int i = 0; i < rounds; ++i)
                first.add(outcomeOf([&] {
                              // Both threads also write the statement's one
                              // parameter text: a long string, a date-time.
                              parameters->setString(1, text("first, a text longer than a small string " +
                                                            std::to_string(i)));
                              parameters->setDouble(1, i + 0.5);
                              parameters->setDate(1, tolq::Date{1, 2, static_cast<std::int16_t>(2000 + i % 25)});
                              parameters->setTimestamp(
                                  1, tolq::DateTime{0, 30, 20, 10, 5, 1, static_cast<std::int16_t>(2000 + i % 25)});
                              parameters->setInt(1, i);
                              return std::string("set");
                          }),
                          {"set"}, false, "first");
        },
        [&] {
            for (int i = 0; i < rounds; ++i)
                second.add(outcomeOf([&] {
                               parameters->setLong(2, -i);
                               parameters->setString(2, text("second " + std::to_string(i) + " \u20AC"));
                               return std::string("set");
                           }),
                           {"set"}, false, "second");
        });
    expectNothingWrong(first, "first");
    expectNothingWrong(second, "second");
    const auto rows = prepared->executeQuery();
    ASSERT_TRUE(rows->next());
    const auto row = as<tolq::XRow>(rows);
    EXPECT_EQ(toUtf8(row->getString(1)), std::to_string(rounds - 1));
    EXPECT_EQ(toUtf8(row->getString(2)), "second " + std::to_string(rounds - 1) + " \xE2\x82\xAC");
}

// A call that fails leaves its object free: another thread's next call on
// it answers (a call still holding the object would keep it waiting).
TEST_F(SharedObjects, AFailedCallLeavesItsObjectToOtherThreads) {
    const auto statement = connection->createStatement();
    const auto prepared = connection->prepareStatement(text("SELECT CONCAT(?, '')"));
    const auto parameters = as<tolq::XParameters>(prepared);
    parameters->setInt(1, 7);
    const auto rows = prepared->executeQuery();
    struct Case {
        const char* failing;
        std::function<void()> fail;
        std::function<std::string()> next;
    };
    const std::vector<Case> cases = {
        {"a server error of executeQuery", [&] { statement->executeQuery(text("SELECT nonsense FROM")); },
         [&] { return answer(statement->executeQuery(text("SELECT 1"))->next()); }},
        {"an index error of setInt", [&] { parameters->setInt(0, 1); },
         [&] {
             parameters->setInt(1, 8);
             return std::string("true");
         }},
        {"an index error of getString", [&] { as<tolq::XRow>(rows)->getString(5); },
         [&] { return answer(rows->first()); }},
        {"a server error of setCatalog", [&] { connection->setCatalog(text("krelo_no_such_schema")); },
         [&] { return answer(!connection->getCatalog().isEmpty()); }},
    };
    for (const Case& c : cases) {
        const Outcome failed = outcomeOf([&] {
            c.fail();
            return std::string("answered");
        });
        EXPECT_EQ(failed.kind, Outcome::SqlError) << c.failing << ": " << describe(failed);
        std::promise<Outcome> nextOutcome;
        std::thread other([&] { nextOutcome.set_value(outcomeOf(c.next)); });
        auto next = nextOutcome.get_future();
        const bool answered = next.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!answered) {
            // The object stays held by this thread: the waiting thread can
            // never end, and nothing it uses may go away under it.
            std::fprintf(stderr, "after %s, the other thread's call still waits\n", c.failing);
            std::abort();
        }
        other.join();
        EXPECT_EQ(describe(next.get()), "answered \"true\"") << "after " << c.failing;
    }
}

// One thread runs queries on a statement (and reads their rows) while the
// other closes the statement, or the whole connection, after the first few.
enum class Closer { Statement, Connection };

class QueriesWhileClosing : public SharedObjects, public ::testing::WithParamInterface<std::tuple<Source, Closer>> {};

TEST_P(QueriesWhileClosing, EveryQueryAnswersOrIsRefused) {
    const auto [source, closer] = GetParam();
    ovra::Reference<tolq::XStatement> statement;
    ovra::Reference<tolq::XPreparedStatement> prepared;
    if (source == Source::Statement) {
        statement = connection->createStatement();
    } else {
        prepared = connection->prepareStatement(text("SELECT n, t FROM (" + threeRows + ") AS r WHERE n = ?"));
    }
    const auto runQuery = [&](int i) {
        const std::int32_t n = 1 + i % 3;
        ovra::Reference<tolq::XResultSet> rows;
        if (statement.is()) {
            rows = statement->executeQuery(text("SELECT " + std::to_string(n)));
        } else {
            as<tolq::XParameters>(prepared)->setInt(1, n);
            rows = prepared->executeQuery();
        }
        if (!rows->next()) return std::string("no row");
        return answer(as<tolq::XRow>(rows)->getInt(1) == n);
    };

    Tally worker;
    std::atomic<int> queriesRun{0};
    std::atomic<int> closerStarted{0};
    bool refusedOnce = false;
    std::vector<std::string> answeredAfterRefusal;
    Outcome closing;
    runTogether(
        [&] {
            for (int i = 0; i < callsPerThread; ++i) {
                const Outcome outcome = outcomeOf([&] { return runQuery(i); });
                worker.add(outcome, {"true"}, true, "query");
                // Once refused, a closed statement stays closed.
                if (outcome.kind == Outcome::Disposed) refusedOnce = true;
                else if (refusedOnce && outcome.kind == Outcome::Answered)
                    answeredAfterRefusal.push_back(describe(outcome));
                // The rest of the loop runs while the other thread closes.
                if (queriesRun.fetch_add(1) + 1 == 20) waitFor(closerStarted, 1);
            }
        },
        [&] {
            waitFor(queriesRun, 20);
            closerStarted = 1;
            closing = outcomeOf([&] {
                if (closer == Closer::Connection) connection->close();
                else as<tolq::XCloseable>(statement.is() ? ovra::Reference<ovra::XInterface>(statement)
                                                           : ovra::Reference<ovra::XInterface>(prepared))
                         ->close();
                return std::string();
            });
        });
    EXPECT_EQ(closing.kind, Outcome::Answered) << describe(closing);
    expectNothingWrong(worker, "worker");
    EXPECT_TRUE(answeredAfterRefusal.empty()) << answeredAfterRefusal.front();
    EXPECT_GE(worker.answered, 20);
    const Outcome afterwards = outcomeOf([&] { return runQuery(0); });
    EXPECT_EQ(afterwards.kind, Outcome::Disposed) << describe(afterwards);
}

INSTANTIATE_TEST_SUITE_P(Combinations, QueriesWhileClosing,
                         ::testing::Combine(::testing::Values(Source::Statement, Source::PreparedStatement),
                                            ::testing::Values(Closer::Statement, Closer::Connection)),
                         [](const ::testing::TestParamInfo<std::tuple<Source, Closer>>& info) {
                             return std::string(std::get<0>(info.param) == Source::Statement ? "Statement"
                                                                                             : "PreparedStatement") +
                                    "ClosedBy" +
                                    (std::get<1>(info.param) == Closer::Statement ? "Statement" : "Connection");
                         });

} // namespace
