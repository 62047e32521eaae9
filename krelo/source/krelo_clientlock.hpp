#pragma once

// The lock of one client connection. The Connector/C++ connection, its
// statements and their result sets share one socket and one client-library
// state, which no two threads may use at once. So every use of any of them
// (execution, prepare, fetching through a statement's handle, closing and
// deleting, metadata questions, transaction and session settings) holds the
// connection's one lock, whichever host object makes the call. Setting a
// prepared statement's parameters is no such use: it fills only that
// statement's own buffers, under the statement's mutex (OPreparedStatement).
//
// It is a leaf lock: while it is held nothing else is locked and no host code
// runs (no listener, no service, no release of a host reference), so it sits
// below the driver, connection, statement and result-set mutexes and cannot
// close a cycle with them. Rows a result set holds in memory are read without it.

#include <ovra/mutex.hpp>

#include <memory>
#include <mutex>

namespace connectivity::krelo {

class ClientLock {
public:
    // Runs work() holding the lock and returns its answer; an exception
    // leaves with the lock released.
    template <typename Work>
    decltype(auto) run(Work&& work) {
        ovra::MutexGuard guard(mutex);
        return work();
    }

    // For a holder that reaches the lock afresh at the unlock.
    void lock() noexcept { mutex.lock(); }
    void unlock() noexcept { mutex.unlock(); }

private:
    // Re-entrant only for the deleters below: the last share of a
    // Connector/C++ object may go where the lock is held already. The
    // runtime's mutex: one atomic operation a lock, and every setter and
    // execution takes it.
    ovra::Mutex mutex;
};

using SharedClientLock = std::shared_ptr<ClientLock>;

// Deletes a Connector/C++ object under its connection's lock (deleting a
// statement closes it on the server); keeps the lock alive until then.
struct ClientDeleter {
    SharedClientLock lock;

    template <typename T>
    void operator()(T* object) const noexcept {
        if (object) lock->run([object] { delete object; });
    }
};

template <typename T>
using ClientOwned = std::unique_ptr<T, ClientDeleter>;

template <typename T>
ClientOwned<T> ownClient(T* object, const SharedClientLock& lock) {
    return ClientOwned<T>(object, ClientDeleter{lock});
}

// For Connector/C++ objects that several host objects keep alive together.
template <typename T>
std::shared_ptr<T> shareClient(T* object, const SharedClientLock& lock) {
    if (!object) return {};
    return std::shared_ptr<T>(object, ClientDeleter{lock});
}

} // namespace connectivity::krelo
