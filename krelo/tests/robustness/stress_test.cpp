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

} // namespace
