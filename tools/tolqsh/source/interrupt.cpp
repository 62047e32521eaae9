/*
 * Turns SIGINT into either an abandoned input line or a KILL QUERY. The handler sets one shared
 * flag and wakes both pipes; whether a statement id is registered decides who answers. With an id,
 * the watcher thread clears the flag and sends the kill over a fresh connection; without one, the
 * flag stays set for waitReadable() to take.
 */
#include "interrupt.hpp"

#include "console.hpp"
#include "text.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace tolqsh {

namespace {

volatile sig_atomic_t interrupted = 0;
int wakeUp[2] = {-1, -1};       // the watcher's
int wakePrompt[2] = {-1, -1};   // the prompt's

void onInterrupt(int) {
    // The signal can land between a failed call and its errno check, so the writes here must not
    // change errno.
    const int saved = errno;
    interrupted = 1;
    const char byte = 'c';
    [[maybe_unused]] ssize_t written = ::write(wakeUp[1], &byte, 1);
    written = ::write(wakePrompt[1], &byte, 1);
    errno = saved;
}

// Needs a non-blocking descriptor: the read of the emptied pipe then fails and ends the loop. With
// 70 bytes waiting, the reads give 64, 6, then -1.
void drain(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

void catchInterrupts() {
    if (wakeUp[0] >= 0) return;
    // O_NONBLOCK also keeps the handler from hanging on a full pipe; a lost byte does no harm,
    // since earlier ones still wake the reader.
    if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) return;
    if (::pipe2(wakePrompt, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a read at the prompt returns with EINTR
    ::sigaction(SIGINT, &action, nullptr);
}

bool takeInterrupt() {
    if (!interrupted) return false;
    interrupted = 0;
    return true;
}

bool waitReadable(int fd) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {wakePrompt[0], POLLIN, 0}};
    while (true) {
        // The pipe closes the gap between this check and the wait.
        if (takeInterrupt()) return false;
        // On any other poll error the caller is told to read, so the wait cannot loop forever.
        if (::poll(entries, wakePrompt[0] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return true;
        // A wake-up for an interrupt the watcher took already is no interrupt here.
        if (entries[1].revents & POLLIN) drain(wakePrompt[0]);
        // If input and Ctrl-C arrive together, Ctrl-C wins and the input stays unread.
        if (entries[0].revents != 0) return !takeInterrupt();
    }
}

QueryCanceller::QueryCanceller(Connect connect, Output& out) : connect_(std::move(connect)), out_(out) {
    catchInterrupts();
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    // The watcher must not take SIGINT from the thread that reads the terminal.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // A new thread inherits its creator's signal mask, so SIGINT must be blocked before this line
    // and restored after it.
    watcher_ = std::thread([this] { watch(); });
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

QueryCanceller::~QueryCanceller() {
    // Closing the write end hangs up the pipe, which ends watch(). The read end stays open until
    // the join, because the watcher still polls it.
    if (stop_[1] >= 0) ::close(stop_[1]);
    if (watcher_.joinable()) watcher_.join();
    if (stop_[0] >= 0) ::close(stop_[0]);
}

QueryCanceller::Running::Running(QueryCanceller& canceller, std::int64_t id) : canceller_(canceller) {
    const std::lock_guard<std::mutex> lock(canceller_.mutex_);
    canceller_.running_ = id;
}

QueryCanceller::Running::~Running() {
    const std::lock_guard<std::mutex> lock(canceller_.mutex_);
    canceller_.running_.reset();
}

void QueryCanceller::watch() {
    pollfd entries[2] = {{wakeUp[0], POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (true) {
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (entries[1].revents != 0) return;
        if ((entries[0].revents & POLLIN) == 0) continue;
        drain(wakeUp[0]);
        std::optional<std::int64_t> id;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            id = running_;
        }
        // At the prompt the reading thread answers the interrupt.
        if (!id) continue;
        // Otherwise the next prompt would take this same Ctrl-C and drop its line.
        takeInterrupt();
        cancel(*id);
    }
}

void QueryCanceller::cancel(std::int64_t id) {
    out_.write("\nCtrl-C -- query killed.\n");
    out_.flush();
    try {
        const ovra::Reference<tolq::XConnection> connection = connect_();
        const ovra::Reference<tolq::XStatement> statement = connection->createStatement();
        {
            const CloseOnExit closeStatement(statement);
            statement->executeUpdate(fromUtf8("KILL QUERY " + std::to_string(id)));
        }
        connection->close();
    } catch (...) {
        const Failure failure = describeCurrentException();
        out_.write("Ctrl-C -- the query could not be killed: " + failure.message + "\n");
        out_.flush();
    }
}

} // namespace tolqsh
