/*
 * Starts programs for the tests, on pipes or on a pseudo-terminal, gathers what they print and
 * reports how they ended. In both classes readAvailable moves pending output into a buffer; the
 * waiting methods call it repeatedly until a text appears or time runs out. Their wait methods
 * drain the output through waitReading while the child runs, since a child facing a full pipe
 * would never end. Once wait has reaped the child, pid_ is -1 and the destructor has nothing left
 * to kill. The helpers that inspect other processes read /proc and so depend on Linux.
 */
#include "process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tolqsh::testing {

namespace {

// Drops inherited entries whose name is in `extra` before adding the new ones, so no name occurs
// twice and the child cannot pick up the old value.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (!extra.count(name)) entries.push_back(text);
    }
    for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
    return entries;
}

// The result points into `texts`, which must stay alive and unchanged while it is used. The
// closing null pointer is how exec finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

void makePipe(int fds[2]) {
    // Close-on-exec keeps the original descriptors out of the child; the copies made by dup2 lack
    // the flag and survive. Otherwise the child would hold the write end of its own standard input
    // and never see its end.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                 const std::string& inputPath) {
    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With an input path the child opens the file itself. The pipe for standard input still exists
    // but has no reader then, so write() is not for that mode.
    if (inputPath.empty()) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> arguments = argv;
    std::vector<std::string> env = environmentWith(environment);
    // The temporary pointer arrays live until the end of this statement, which covers the call.
    // posix_spawnp returns its error code, so the message below is built from rc and not from
    // errno.
    const int rc = posix_spawnp(&pid_, arguments[0].c_str(), &actions, nullptr, pointers(arguments).data(),
                               pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Only the parent's ends are kept. With the child's ends closed here, reading reports the end
    // of the output once the last writer is gone.
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
}

Process::~Process() {
    // Reached with a live pid_ when a test leaves early, before wait; killing and reaping keeps
    // the child from outliving the test.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {input_, output_, errors_}) {
        if (fd >= 0) ::close(fd);
    }
}

// A pipe may take only part of the text, so the loop goes on from where it stopped. Output is not
// read meanwhile, so the child must be able to take the input without first filling its output
// pipes.
void Process::write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("cannot write to the process");
        done += static_cast<std::size_t>(n);
    }
}

void Process::readAvailable(int timeoutMs) {
    pollfd fds[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
    const int nfds = (output_ >= 0 ? 1 : 0) + (errors_ >= 0 ? 1 : 0);
    // With both streams closed there is nothing to poll; sleeping instead keeps callers that loop
    // from spinning.
    if (nfds == 0) {
        ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
        return;
    }
    // poll gets only the first nfds entries, so a remaining error stream has to move to the front.
    if (output_ < 0) fds[0] = fds[1];
    if (::poll(fds, static_cast<nfds_t>(nfds), timeoutMs) <= 0) return;
    char buffer[65536];
    for (int i = 0; i < nfds; ++i) {
        // A hang-up counts as readable too: only a read returning 0 leads to the stream being
        // closed and marked -1.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        std::string& sink = fds[i].fd == output_ ? result_.out : result_.err;
        int& fd = fds[i].fd == output_ ? output_ : errors_;
        if (n > 0) {
            sink.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    }
}

bool Process::waitForOutput(const std::string& text, std::chrono::seconds timeout) {
    // Searches everything printed since the start, so a text that came earlier matches at once. A
    // closed output ends the wait, as nothing more can come.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (result_.out.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || output_ < 0) return false;
        readAvailable(100);
    }
    return true;
}

// Waits for the child while `drain` empties its output; past the deadline the
// test fails and the child is killed. Fills in how it ended and its peak memory.
template <typename Drain>
void waitReading(pid_t pid, std::chrono::seconds timeout, Drain drain, ProcessResult& result) {
    // The pause between two checks comes from drain, which waits for output for a short while.
    // wait4 is used because it reports the resource usage of this very child.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    rusage usage{};
    while (true) {
        drain();
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the process did not end within " << timeout.count() << " s; killed";
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
    }
    // Just one of the two applies: a child that exited has no signal, and a killed one no exit
    // code. Linux gives ru_maxrss in KiB.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.peakResidentKb = usage.ru_maxrss;
}

ProcessResult Process::wait(std::chrono::seconds timeout) {
    // Closing the input lets a child that reads to the end of its input finish.
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    waitReading(pid_, timeout, [this] { readAvailable(50); }, result_);
    pid_ = -1;
    // Whatever is still in the pipes (no writer is left unless a child kept them).
    for (int i = 0; i < 20 && (output_ >= 0 || errors_ >= 0); ++i) readAvailable(50);
    return result_;
}

ProcessResult run(const std::vector<std::string>& argv, const std::string& input,
                  const std::map<std::string, std::string>& environment, std::chrono::seconds timeout) {
    // The timeout starts only after all the input is written.
    Process process(argv, environment);
    if (!input.empty()) process.write(input);
    return process.wait(timeout);
}

ProcessResult runOnFile(const std::vector<std::string>& argv, const std::string& inputPath,
                        const std::map<std::string, std::string>& environment, std::chrono::seconds timeout) {
    return Process(argv, environment, inputPath).wait(timeout);
}

TerminalProcess::TerminalProcess(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& environment) {
    std::vector<std::string> arguments = argv;
    std::vector<std::string> env = environmentWith(environment);
    // Everything that allocates memory is done before the fork, so the child has only to call
    // exec.
    std::vector<char*> argumentPointers = pointers(arguments);
    std::vector<char*> environmentPointers = pointers(env);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 160;
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    // If exec fails, the child leaves with code 127 and without running the exit handlers copied
    // from the test process. A program that cannot start therefore shows up as an exit code here,
    // not as an exception as in Process.
    if (pid_ == 0) {
        ::execvpe(argumentPointers[0], argumentPointers.data(), environmentPointers.data());
        ::_exit(127);
    }
}

TerminalProcess::~TerminalProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) ::close(terminal_);
}

void TerminalProcess::type(const std::string& text) {
    if (::write(terminal_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot type on the terminal");
    }
}

void TerminalProcess::readAvailable(int timeoutMs) {
    if (terminal_ < 0) {
        ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
        return;
    }
    pollfd entry{terminal_, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
    if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        ::close(terminal_); // EIO: the other side is gone
        terminal_ = -1;
    }
}

// The search begins at `from`, which lets a caller skip older output. A closed terminal does not
// end the wait early; it runs to the deadline.
bool TerminalProcess::waitForOutput(const std::string& text, std::chrono::seconds timeout, std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        readAvailable(100);
    }
    return true;
}

bool TerminalProcess::typeAndWaitFor(const std::string& keys, const std::string& expected,
                                     std::chrono::seconds timeout) {
    // The mark is set before typing, so an earlier occurrence of the expected text cannot match.
    // The terminal's echo of the keys can, so `expected` should not be contained in them.
    typedAt_ = output_.size();
    type(keys);
    return waitForOutput(expected, timeout, typedAt_);
}

// Two signs must hold together: the terminal is out of line mode, and the child sits in a system
// call that waits for input. Line mode alone may be switched off before the child is ready for
// keys.
bool TerminalProcess::waitUntilEditing(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string waits[] = {std::to_string(SYS_read), std::to_string(SYS_poll), std::to_string(SYS_ppoll)};
    while (true) {
        readAvailable(0);
        termios settings{};
        std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
        std::string number;
        if (::tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ICANON) == 0 && file >> number &&
            std::find(std::begin(waits), std::end(waits), number) != std::end(waits))
            return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ProcessResult TerminalProcess::wait(std::chrono::seconds timeout) {
    ProcessResult result;
    waitReading(pid_, timeout, [this] { readAvailable(50); }, result);
    pid_ = -1;
    // Collects what was still in the terminal, for at most 10 rounds of 20 ms. Error messages are
    // part of out, since both streams share the terminal.
    for (int i = 0; i < 10 && terminal_ >= 0; ++i) readAvailable(20);
    result.out = output_;
    return result;
}

std::string tolqshProgram() { return TOLQSH_PROGRAM; }

std::vector<pid_t> processesMentioning(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only directories with purely numeric names are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline;
        try {
            std::ifstream file(entry.path() / "cmdline", std::ios::binary);
            cmdline.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            continue; // the process ended while its command line was read (ESRCH)
        }
        // Arguments in cmdline are separated by NUL bytes, so a text with a blank matches only
        // within a single argument. The caller's own process is found too if its command line
        // contains the text.
        if (cmdline.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

bool waitUntilReading(pid_t pid, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string readCall = std::to_string(SYS_read);
    while (true) {
        // "NUMBER ARG0 ..." while in a system call: read(0, ...) is "0 0x0 ..." on x86-64.
        std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
        std::string number;
        std::string fd;
        // A process that is not in a system call shows a word instead of a number and does not
        // match. The deadline is checked after this, so even a zero timeout looks once.
        if (file >> number >> fd && number == readCall && fd == "0x0") return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace tolqsh::testing
