#pragma once

#include <ovra/config.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace ovra {

// Re-entrant: an object's operations call each other holding its mutex.
// Every host call of every object takes one, so the uncontended path is one
// compare-exchange of the owner word to lock and one exchange to unlock; a
// nested lock by the owner is a plain increment. The owner word holds the
// owning thread (0 when free), so other threads may read it while it changes;
// the depth is touched only by the owner. Waiting threads count themselves in
// `waiters_` and sleep on `releases_` (futex-based std::atomic wait), which an
// unlock that sees waiters bumps before it wakes one.
class OVRA_PUBLIC Mutex {
public:
    constexpr Mutex() noexcept = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() noexcept {
        const std::uintptr_t self = currentThread();
        std::uintptr_t owner = Free;
        if (owner_.compare_exchange_strong(owner, self, std::memory_order_acquire, std::memory_order_relaxed))
            [[likely]] {
            depth_ = 1;
            return;
        }
        if (owner == self) {
            ++depth_;
            return;
        }
        waitForLock(self);
    }

    bool try_lock() noexcept {
        const std::uintptr_t self = currentThread();
        std::uintptr_t owner = Free;
        if (owner_.compare_exchange_strong(owner, self, std::memory_order_acquire, std::memory_order_relaxed)) {
            depth_ = 1;
            return true;
        }
        if (owner != self) return false;
        ++depth_;
        return true;
    }

    void unlock() noexcept {
        if (--depth_ != 0) return;
        owner_.exchange(Free, std::memory_order_seq_cst);
        if (waiters_.load(std::memory_order_seq_cst) != 0) [[unlikely]]
            wakeWaiter();
    }

    // Whether the calling thread holds the mutex.
    bool heldByCurrentThread() const noexcept { return owner_.load(std::memory_order_relaxed) == currentThread(); }

private:
    static constexpr std::uintptr_t Free = 0;

    // Distinct for every live thread and never 0: the thread pointer (the TCB address).
    static std::uintptr_t currentThread() noexcept {
#if defined(__has_builtin) && __has_builtin(__builtin_thread_pointer)
        return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer());
#else
        return static_cast<std::uintptr_t>(pthread_self());
#endif
    }
    void waitForLock(std::uintptr_t self) noexcept;
    void wakeWaiter() noexcept;

    std::atomic<std::uintptr_t> owner_{Free};
    std::uint32_t depth_ = 0;
    std::atomic<std::uint32_t> waiters_{0};
    std::atomic<std::uint32_t> releases_{0};
};

using MutexGuard = std::lock_guard<Mutex>;
using ClearableGuard = std::unique_lock<Mutex>;

// One process-wide mutex for once-only set-up of shared data.
OVRA_PUBLIC Mutex& globalMutex();

} // namespace ovra
