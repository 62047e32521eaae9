// The slow paths of the runtime's re-entrant mutex (ovra/mutex.hpp): waiting
// for a held lock and waking a waiter. The fast paths are inline.
//
// No wake-up is lost: a waiter counts itself and reads `releases_` before it
// tries the owner word, an unlock frees the owner word before it reads the
// count, all in one total (seq_cst) order. So when the try fails because the
// lock is held, the holder's unlock comes later in that order, sees the
// count and bumps `releases_` after the waiter read it: the waiter's sleep on
// the value it read returns.

#include <ovra/mutex.hpp>

namespace ovra {

void Mutex::waitForLock(std::uintptr_t self) noexcept {
    // A short spin first: the objects' critical sections are mostly short.
    for (int spin = 0; spin < 64; ++spin) {
        std::uintptr_t owner = Free;
        if (owner_.load(std::memory_order_relaxed) == Free &&
            owner_.compare_exchange_weak(owner, self, std::memory_order_acquire, std::memory_order_relaxed)) {
            depth_ = 1;
            return;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        const std::uint32_t seen = releases_.load(std::memory_order_seq_cst);
        std::uintptr_t owner = Free;
        if (owner_.compare_exchange_strong(owner, self, std::memory_order_seq_cst, std::memory_order_seq_cst)) break;
        releases_.wait(seen, std::memory_order_seq_cst);
    }
    waiters_.fetch_sub(1, std::memory_order_relaxed);
    depth_ = 1;
}

void Mutex::wakeWaiter() noexcept {
    releases_.fetch_add(1, std::memory_order_seq_cst);
    releases_.notify_one();
}

Mutex& globalMutex() {
    static Mutex* mutex = new Mutex; // never destroyed: used during static destruction too
    return *mutex;
}

} // namespace ovra
