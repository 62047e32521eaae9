#pragma once

#include <ovra/config.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace ovra {

// Re-entrant: an object's operations call each other holding its mutex.
// Every host call of every object takes one, so the uncontended lock is one
// compare-exchange of the owner word (and a plain store of what its unlock
// will subtract), the unlock one subtract from that word. The owner word holds
// the owning thread (0 when free) and, in bit 0, whether threads may be
// asleep on it: the thread pointer is aligned, so that bit is free. The
// subtract leaves 0 only when the owner holds the mutex once and nobody
// waits; a nested unlock or one with waiters to wake goes out of line. The
// slow paths and why no wake-up is lost: mutex.cpp.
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
            heldOnce(self);
            return;
        }
        if ((owner & ~Waiting) == self) {
            nest();
            return;
        }
        waitForLock(self);
    }

    bool try_lock() noexcept {
        const std::uintptr_t self = currentThread();
        std::uintptr_t owner = Free;
        if (owner_.compare_exchange_strong(owner, self, std::memory_order_acquire, std::memory_order_relaxed)) {
            heldOnce(self);
            return true;
        }
        if ((owner & ~Waiting) != self) return false;
        nest();
        return true;
    }

    void unlock() noexcept {
        const std::uintptr_t subtrahend = unlockSubtrahend_;
        if (owner_.fetch_sub(subtrahend, std::memory_order_release) != subtrahend) [[unlikely]]
            unlockNestedOrContended();
    }

    // Whether the calling thread holds the mutex.
    bool heldByCurrentThread() const noexcept {
        return (owner_.load(std::memory_order_relaxed) & ~Waiting) == currentThread();
    }

private:
    static constexpr std::uintptr_t Free = 0;
    static constexpr std::uintptr_t Waiting = 1;
    // Held by nobody, not free yet: an unlock handing the mutex on (mutex.cpp).
    static constexpr std::uintptr_t Releasing = Free | Waiting;

    // Distinct for every live thread, never 0, bit 0 clear: the thread
    // pointer (the TCB address, aligned).
    static std::uintptr_t currentThread() noexcept {
#if defined(__has_builtin) && __has_builtin(__builtin_thread_pointer)
        return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer());
#else
        return static_cast<std::uintptr_t>(pthread_self());
#endif
    }
    void heldOnce(std::uintptr_t self) noexcept { unlockSubtrahend_ = self; }
    void nest() noexcept {
        ++depth_;
        unlockSubtrahend_ = 0;
    }
    void waitForLock(std::uintptr_t self) noexcept;
    void unlockNestedOrContended() noexcept;

    std::atomic<std::uintptr_t> owner_{Free};
    // Both touched only by the owner. What its unlock subtracts from the owner
    // word: itself while it holds the mutex once, 0 while nested (the word
    // stays as it is, and the unlock goes out of line to count down).
    std::uintptr_t unlockSubtrahend_ = 0;
    // The nested acquisitions beyond the first (0 while held once).
    std::uint32_t depth_ = 0;
};

using MutexGuard = std::lock_guard<Mutex>;
using ClearableGuard = std::unique_lock<Mutex>;

// One process-wide mutex for once-only set-up of shared data.
OVRA_PUBLIC Mutex& globalMutex();

} // namespace ovra
