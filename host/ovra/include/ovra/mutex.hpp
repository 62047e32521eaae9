#pragma once

#include <ovra/config.hpp>

#include <mutex>

namespace ovra {

// Re-entrant: an object's operations call each other holding its mutex.
using Mutex = std::recursive_mutex;
using MutexGuard = std::lock_guard<std::recursive_mutex>;
using ClearableGuard = std::unique_lock<std::recursive_mutex>;

// One process-wide mutex for once-only set-up of shared data.
OVRA_PUBLIC Mutex& globalMutex();

} // namespace ovra
