// The runtime's re-entrant mutex: nesting by its owner, exclusion of other
// threads, and no lost wake-up when many threads queue for it.

#include <ovra/mutex.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using ovra::Mutex;
using ovra::MutexGuard;

TEST(Mutex, OwnerNestsAndOthersWaitUntilTheLastUnlock) {
    Mutex mutex;
    mutex.lock();
    mutex.lock();
    EXPECT_TRUE(mutex.try_lock());
    EXPECT_TRUE(mutex.heldByCurrentThread());

    const auto otherTryLock = [&] {
        bool got = true;
        std::thread([&] {
            got = mutex.try_lock();
            if (got) mutex.unlock();
        }).join();
        return got;
    };
    mutex.unlock();
    mutex.unlock();
    EXPECT_FALSE(otherTryLock()) << "still held once";
    mutex.unlock();
    EXPECT_FALSE(mutex.heldByCurrentThread());
    EXPECT_TRUE(otherTryLock()) << "free after the last unlock";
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
TEST(Mutex, ExcludesUnderContentionWithNesting) {
    Mutex mutex;
    long counter = 0;
    constexpr int threadCount = 8, rounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                MutexGuard outer(mutex);
                MutexGuard inner(mutex);
                ++counter;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, static_cast<long>(threadCount) * rounds);
}

// Waiters that queue behind a long hold go to sleep (beyond the short spin);
// every unlock must wake one of them, or the test hangs. Each holds the lock
// long enough that the others sleep again, and nests as objects do.
TEST(Mutex, SleepingWaitersAreWokenOneAfterAnother) {
    Mutex mutex;
    constexpr int waiterCount = 6;
    std::atomic<int> queued{0};
    int turns = 0;
    mutex.lock();
    std::vector<std::thread> waiters;
    for (int t = 0; t < waiterCount; ++t) {
        waiters.emplace_back([&] {
            ++queued;
            MutexGuard outer(mutex);
            MutexGuard inner(mutex);
            EXPECT_TRUE(mutex.heldByCurrentThread());
            ++turns;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    }
    while (queued.load() != waiterCount) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(turns, 0);
    mutex.unlock();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(turns, waiterCount);
    EXPECT_TRUE(mutex.try_lock()) << "free after the last waiter";
    mutex.unlock();
}

TEST(Mutex, GlobalMutexIsOneAndRecursive) {
    Mutex& global = ovra::globalMutex();
    EXPECT_EQ(&global, &ovra::globalMutex());
    MutexGuard outer(global);
    MutexGuard inner(global);
    EXPECT_TRUE(global.heldByCurrentThread());
}

} // namespace
