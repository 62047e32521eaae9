// The slow paths of the runtime's re-entrant mutex (ovra/mutex.hpp): waiting
// for a held lock, the nested unlock, and handing the lock on to a waiter.
// The fast paths are inline.
//
// The owner word is Free (0), T (held by thread T, nobody flagged),
// T|Waiting (held, threads may sleep) or Releasing (Waiting alone: T's unlock
// found T|Waiting, subtracted T, and will store Free and wake one sleeper).
// The lock is taken only from Free; a waiter sets Waiting only on a held
// word; only the owner subtracts (itself, or 0 while nested, which changes
// nothing). So nobody but its unlock changes Releasing (a plain store ends
// it), and the owner part changes only by its owner's own operations:
// heldByCurrentThread() is exact.
//
// No wake-up is lost (the three-state futex mutex). Waiters sleep on the
// word's low 32 bits with an odd value; the kernel compares and queues
// atomically with respect to a wake. Those bits are odd only in T|Waiting and
// Releasing (T is even), and from either an unlock is still to come that
// stores Free and then wakes one: a waiter that does go to sleep was queued
// before that wake. A woken waiter cannot know whether others still sleep,
// so it takes the lock only with Waiting set (its own unlock then wakes the
// next one) or, finding another thread holding it, sets Waiting on that
// hold before it sleeps again. A thread that has not slept (the fast path,
// the short spin) takes Free unflagged: it owes nobody a wake, and a sleeper
// it overtakes was woken by the unlock it overtook, and flags its hold. The
// last woken waiter's unlock wakes nobody, after which the word stays
// unflagged.
//
// Every way into Free is a release (the unlock's subtract, the store that
// ends Releasing), every way out of it an acquire: each owner's accesses,
// the depth and the subtrahend included, happen before the next owner's.
// After that release an unlock touches no memory of the mutex (the wake is a
// system call on its address), so the next owner may destroy it as soon as
// it unlocks.

#include <ovra/mutex.hpp>

#include <bit>
#include <cassert>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ovra {

namespace {

static_assert(sizeof(std::atomic<std::uintptr_t>) == sizeof(std::uintptr_t) &&
              std::atomic<std::uintptr_t>::is_always_lock_free);

// The futex word: the 32 bits of the owner word that hold bit 0.
std::uint32_t* lowHalf(std::atomic<std::uintptr_t>& word) noexcept {
    auto* bytes = reinterpret_cast<unsigned char*>(&word);
    if constexpr (std::endian::native == std::endian::big) bytes += sizeof(std::uintptr_t) - sizeof(std::uint32_t);
    return reinterpret_cast<std::uint32_t*>(bytes);
}

// Returns at once unless *word == expected; may return spuriously.
void sleepWhile(std::uint32_t* word, std::uint32_t expected) noexcept {
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void wakeOne(std::uint32_t* word) noexcept { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

} // namespace

void Mutex::waitForLock(std::uintptr_t self) noexcept {
    assert((self & Waiting) == 0);
    // A short spin first: the objects' critical sections are mostly short.
    for (int spin = 0; spin < 64; ++spin) {
        std::uintptr_t owner = Free;
        if (owner_.load(std::memory_order_relaxed) == Free &&
            owner_.compare_exchange_weak(owner, self, std::memory_order_acquire, std::memory_order_relaxed))
            return heldOnce(self);
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    for (std::uintptr_t owner = owner_.load(std::memory_order_relaxed);;) {
        if (owner == Free) {
            if (owner_.compare_exchange_weak(owner, self | Waiting, std::memory_order_acquire,
                                             std::memory_order_relaxed))
                return heldOnce(self);
            continue; // the failed exchange has read the word again
        }
        if ((owner & Waiting) == 0 &&
            !owner_.compare_exchange_weak(owner, owner | Waiting, std::memory_order_relaxed, std::memory_order_relaxed))
            continue;
        sleepWhile(lowHalf(owner_), static_cast<std::uint32_t>(owner | Waiting));
        owner = owner_.load(std::memory_order_relaxed);
    }
}

void Mutex::unlockNestedOrContended() noexcept {
    if (depth_ != 0) {
        if (--depth_ == 0) heldOnce(currentThread());
        return;
    }
    // Held once, so the subtract took the owner out of T|Waiting.
    assert(owner_.load(std::memory_order_relaxed) == Releasing);
    std::uint32_t* const word = lowHalf(owner_);
    owner_.store(Free, std::memory_order_release);
    wakeOne(word);
}

Mutex& globalMutex() {
    static Mutex* mutex = new Mutex; // never destroyed: used during static destruction too
    return *mutex;
}

} // namespace ovra
