// The runtime's re-entrant mutex: nesting by its owner, exclusion of other
// threads, no lost wake-up when many threads queue for it, and no touch of
// the mutex by an unlock once it has let go.

#include <ovra/mutex.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using ovra::Mutex;
using ovra::MutexGuard;
using namespace std::chrono_literals;

// Threads that queue for the (held) mutex and each take a turn holding it.
// Once they have all queued some time ago, they have gone past the short
// spin and sleep, so the owner word carries the waiting bit.
class Waiters {
public:
    template <typename Turn>
    Waiters(Mutex& mutex, int count, Turn turn) {
        for (int t = 0; t < count; ++t) {
            threads_.emplace_back([this, &mutex, turn] {
                ++queued_;
                MutexGuard guard(mutex);
                EXPECT_TRUE(mutex.heldByCurrentThread());
                turn();
            });
        }
        while (queued_.load() != count) std::this_thread::yield();
        std::this_thread::sleep_for(50ms);
    }
    void join() {
        for (auto& thread : threads_) thread.join();
    }

private:
    std::atomic<int> queued_{0};
    std::vector<std::thread> threads_;
};

struct SeenFromAnotherThread {
    bool held = true;
    bool gotIt = true;
};

SeenFromAnotherThread fromAnotherThread(Mutex& mutex) {
    SeenFromAnotherThread seen;
    std::thread([&] {
        seen.held = mutex.heldByCurrentThread();
        seen.gotIt = mutex.try_lock();
        if (seen.gotIt) mutex.unlock();
    }).join();
    return seen;
}

// Nesting three deep (lock, then try_lock), alone and with threads asleep on
// the mutex: neither a nested unlock nor the waiters' bit may let it go early
// or hide who holds it.
TEST(Mutex, OwnerNestsAndOthersWaitUntilTheLastUnlock) {
    for (const int waiterCount : {0, 4}) {
        SCOPED_TRACE(testing::Message() << waiterCount << " waiters");
        Mutex mutex;
        std::atomic<int> acquired{0};
        mutex.lock();
        Waiters waiters(mutex, waiterCount, [&] { ++acquired; });

        mutex.lock();
        EXPECT_TRUE(mutex.try_lock());
        for (int depth = 3; depth >= 1; --depth) {
            SCOPED_TRACE(testing::Message() << "held " << depth << " deep");
            EXPECT_TRUE(mutex.heldByCurrentThread());
            const SeenFromAnotherThread seen = fromAnotherThread(mutex);
            EXPECT_FALSE(seen.held);
            EXPECT_FALSE(seen.gotIt);
            EXPECT_EQ(acquired.load(), 0);
            mutex.unlock();
        }
        EXPECT_FALSE(mutex.heldByCurrentThread());
        waiters.join();
        EXPECT_EQ(acquired.load(), waiterCount);
        const SeenFromAnotherThread seen = fromAnotherThread(mutex);
        EXPECT_FALSE(seen.held);
        EXPECT_TRUE(seen.gotIt) << "free after the last unlock";
    }
}

TEST(Mutex, ABlockedThreadGetsTheLockWhenTheOwnerLetsGo) {
    Mutex mutex;
    std::atomic<bool> started{false}, acquired{false};
    mutex.lock();
    std::thread waiter([&] {
        started = true;
        MutexGuard guard(mutex);
        acquired = true;
        EXPECT_TRUE(mutex.heldByCurrentThread());
    });
    while (!started) std::this_thread::yield();
    EXPECT_FALSE(acquired.load());
    mutex.unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_FALSE(mutex.heldByCurrentThread());
}

// Plain (non-atomic) increments under the mutex, nested as objects nest their
// calls: a lost update or a missed wake-up shows as a wrong total or a hang.
// Half of the threads lock, the other half try_lock until they get it; in the
// second case some holds outlast the short spin, so waiters sleep and each
// unlock that finds them has to hand the mutex on.
TEST(Mutex, ExcludesUnderContentionWithNesting) {
    struct Case {
        const char* name;
        int rounds;
        int holdEvery; // 0: never held long
    };
    const Case cases[] = {
        {"short holds", 20000, 0},
        {"some holds outlast the spin", 2000, 16},
    };
    constexpr int threadCount = 8;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Mutex mutex;
        long counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < test.rounds; ++i) {
                    if (t % 2 == 0)
                        mutex.lock();
                    else
                        while (!mutex.try_lock()) std::this_thread::yield();
                    {
                        MutexGuard inner(mutex);
                        ++counter;
                        if (test.holdEvery != 0 && i % test.holdEvery == 0) std::this_thread::sleep_for(50us);
                    }
                    mutex.unlock();
                }
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(counter, static_cast<long>(threadCount) * test.rounds);
        EXPECT_TRUE(mutex.try_lock()) << "free after the last thread";
        mutex.unlock();
    }
}

// Waiters that queue behind a long hold go to sleep (beyond the short spin);
// every unlock must wake one of them, or the test hangs. Each holds the lock
// long enough that the others sleep again, and nests as objects do.
TEST(Mutex, SleepingWaitersAreWokenOneAfterAnother) {
    Mutex mutex;
    constexpr int waiterCount = 6;
    int turns = 0;
    mutex.lock();
    Waiters waiters(mutex, waiterCount, [&] {
        MutexGuard inner(mutex);
        ++turns;
        std::this_thread::sleep_for(5ms);
    });
    EXPECT_EQ(turns, 0);
    mutex.unlock();
    waiters.join();
    EXPECT_EQ(turns, waiterCount);
    EXPECT_TRUE(mutex.try_lock()) << "free after the last waiter";
    mutex.unlock();
}

// An object may be freed by the thread that takes its mutex last, as soon as
// it unlocks: the unlock that handed the mutex on must not touch it any more
// (the sanitizer runs report such a touch). Every eighth round the next owner
// is asleep when the mutex is handed on, else it is spinning or not there yet.
TEST(Mutex, TheNextOwnerMayDestroyItAsSoonAsItUnlocks) {
    for (int round = 0; round < 1000; ++round) {
        auto* mutex = new Mutex;
        mutex->lock();
        std::atomic<bool> started{false};
        std::thread next([&] {
            started = true;
            mutex->lock();
            mutex->unlock();
            delete mutex;
        });
        while (!started) std::this_thread::yield();
        if (round % 8 == 0) std::this_thread::sleep_for(1ms);
        mutex->unlock();
        next.join();
    }
}

TEST(Mutex, GlobalMutexIsOneAndRecursive) {
    Mutex& global = ovra::globalMutex();
    EXPECT_EQ(&global, &ovra::globalMutex());
    MutexGuard outer(global);
    MutexGuard inner(global);
    EXPECT_TRUE(global.heldByCurrentThread());
}

} // namespace
