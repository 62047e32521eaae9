// The slow paths of the runtime's re-entrant mutex (ovra/mutex.hpp): waiting
// for a held lock and waking a waiter. The fast paths are inline.

#include <ovra/mutex.hpp>

namespace ovra {

void Mutex::waitForLock() noexcept {
    // A short spin first: the objects' critical sections are mostly short.
    for (int spin = 0; spin < 64; ++spin) {
        std::uint32_t expected = Free;
        if (state_.load(std::memory_order_relaxed) == Free &&
            state_.compare_exchange_weak(expected, Locked, std::memory_order_acquire, std::memory_order_relaxed))
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    // Then marked contended, so that the unlock wakes a sleeper.
    while (state_.exchange(Contended, std::memory_order_acquire) != Free)
        state_.wait(Contended, std::memory_order_relaxed);
}

void Mutex::wakeWaiter() noexcept { state_.notify_one(); }

Mutex& globalMutex() {
    static Mutex* mutex = new Mutex; // never destroyed: used during static destruction too
    return *mutex;
}

} // namespace ovra
