#pragma once

#include <ovra/config.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace ovra {

// Re-entrant: an object's operations call each other holding its mutex.
// Every host call of every object takes one, so the uncontended path is one
// atomic exchange to lock and one to unlock; a nested lock by the owner is a
// plain increment. Waiting threads sleep on the lock word (futex-based
// std::atomic wait). The owner is kept in an atomic so that other threads may
// read it while it changes; the depth is touched only by the owner.
class OVRA_PUBLIC Mutex {
public:
    constexpr Mutex() noexcept = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() noexcept {
        const std::uintptr_t self = currentThread();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        std::uint32_t expected = Free;
        if (!state_.compare_exchange_strong(expected, Locked, std::memory_order_acquire, std::memory_order_relaxed))
            [[unlikely]]
            waitForLock();
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }

    bool try_lock() noexcept {
        const std::uintptr_t self = currentThread();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return true;
        }
        std::uint32_t expected = Free;
        if (!state_.compare_exchange_strong(expected, Locked, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
        return true;
    }

    void unlock() noexcept {
        if (--depth_ != 0) return;
        owner_.store(0, std::memory_order_relaxed);
        if (state_.exchange(Free, std::memory_order_release) == Contended) [[unlikely]]
            wakeWaiter();
    }

    // Whether the calling thread holds the mutex.
    bool heldByCurrentThread() const noexcept { return owner_.load(std::memory_order_relaxed) == currentThread(); }

private:
    enum : std::uint32_t { Free = 0, Locked = 1, Contended = 2 };

    // Distinct for every live thread: the thread pointer (the TCB address).
    static std::uintptr_t currentThread() noexcept {
#if defined(__has_builtin) && __has_builtin(__builtin_thread_pointer)
        return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer());
#else
        return static_cast<std::uintptr_t>(pthread_self());
#endif
    }
    void waitForLock() noexcept;
    void wakeWaiter() noexcept;

    std::atomic<std::uint32_t> state_{Free};
    std::uint32_t depth_ = 0;
    std::atomic<std::uintptr_t> owner_{0};
};

using MutexGuard = std::lock_guard<Mutex>;
using ClearableGuard = std::unique_lock<Mutex>;

// One process-wide mutex for once-only set-up of shared data.
OVRA_PUBLIC Mutex& globalMutex();

} // namespace ovra
