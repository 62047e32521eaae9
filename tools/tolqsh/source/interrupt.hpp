#pragma once

// Ctrl-C in the shell, as the mariadb client answers it: while a statement
// runs, the statement is cancelled on the server (KILL QUERY of the
// session's connection, sent through a second connection, since the driver's
// own cancel does nothing) and the shell goes on; at the prompt the line
// being entered is abandoned.
//
// SIGINT only sets a flag and writes a byte to two pipes (all a signal
// handler may do): one wakes the prompt's wait for a key, the other a
// watcher thread, which never receives the signal itself and sends the KILL
// while a statement runs.

#include "output.hpp"

#include <tolq/tolq.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tolqsh {

// Installs the SIGINT handler (once; later calls do nothing).
void catchInterrupts();
// True, once, when Ctrl-C was pressed since the last call.
bool takeInterrupt();
// Waits until `fd` can be read; false, with the interrupt taken, when Ctrl-C
// comes first (also one that came just before the wait began).
bool waitReadable(int fd);

class QueryCanceller {
public:
    using Connect = std::function<ovra::Reference<tolq::XConnection>()>;

    // `connect` makes the second connection; `out` takes "Ctrl-C -- query killed.".
    QueryCanceller(Connect connect, Output& out);
    ~QueryCanceller();
    QueryCanceller(const QueryCanceller&) = delete;
    QueryCanceller& operator=(const QueryCanceller&) = delete;

    // While it lives, Ctrl-C cancels the statement of connection `id`.
    class Running {
    public:
        Running(QueryCanceller& canceller, std::int64_t id);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        QueryCanceller& canceller_;
    };

private:
    void watch();
    void cancel(std::int64_t id);

    Connect connect_;
    Output& out_;
    std::mutex mutex_;
    std::optional<std::int64_t> running_; // guarded by mutex_
    int stop_[2] = {-1, -1};
    std::thread watcher_;
};

} // namespace tolqsh
