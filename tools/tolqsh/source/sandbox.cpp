/*
 * Runs a throwaway MariaDB server in a temporary directory on behalf of the shell.
 * Sandbox::start() forks a guardian process, which installs a data directory, starts the server,
 * waits for its greeting and reports READY or FAIL through the status pipe. The control pipe works
 * by being closed: when the shell's end goes away, through stop(), the signal handler or the
 * shell's death, the guardian stops the server and removes the directory. stop() and the handler
 * then wait for the guardian to end. The handler's state is global, so the code provides for one
 * sandbox at a time.
 */
#include "sandbox.hpp"

#include "sampleschema.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolqsh {

namespace {

using Clock = std::chrono::steady_clock;

// Limits the wait for the server's greeting, not the installation before it. The message in
// awaitServer() spells out the 120 s, so change both together.
constexpr auto startTimeout = std::chrono::seconds(120);
// How long stopProcess() waits after SIGTERM before it sends SIGKILL.
constexpr auto stopTimeout = std::chrono::seconds(30);

// ---- the shell's side: cleanup on fatal signals -------------------------

// Read by the signal handler, so plain values set before it is installed.
volatile sig_atomic_t activeControl = -1;
volatile sig_atomic_t activeGuardian = -1;
constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// Uses the same index as fatalSignals, so removeSignalHandlers() puts each action back where it
// was.
struct sigaction previousActions[std::size(fatalSignals)];

// Makes only calls that POSIX allows in a signal handler. The signal is blocked while the handler
// runs, so the raised one takes effect on return, and the shell ends by that signal as its parent
// expects.
void stopOnSignal(int signal) {
    // Closing the control pipe tells the guardian to clean up; waiting for it
    // means the shell dies only once the server and the directory are gone.
    const int control = activeControl;
    const pid_t guardian = activeGuardian;
    activeControl = -1;
    activeGuardian = -1;
    // The descriptor is -1 when Sandbox::stop() is already closing the pipe; then only the wait is
    // left to do.
    if (control >= 0) ::close(control);
    if (guardian > 0) {
        while (::waitpid(guardian, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installSignalHandlers(int control, pid_t guardian) {
    activeControl = control;
    activeGuardian = guardian;
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    // All the fatal signals are blocked while the handler runs, so a second Ctrl-C does not cut
    // the wait for the cleanup short.
    for (int signal : fatalSignals) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(fatalSignals); ++i) sigaction(fatalSignals[i], &action, &previousActions[i]);
}

void removeSignalHandlers() {
    // The old actions come back before the values are cleared, so the handler does not run with
    // half of them reset.
    for (std::size_t i = 0; i < std::size(fatalSignals); ++i) sigaction(fatalSignals[i], &previousActions[i], nullptr);
    activeControl = -1;
    activeGuardian = -1;
}

// ---- the guardian ---------------------------------------------------------

volatile sig_atomic_t terminationRequested = 0;
// Only sets a flag, which shellGone() reads; the cleanup itself runs in the guardian's normal
// flow.
void requestTermination(int) { terminationRequested = 1; }

// control is the read end of the control pipe and status the write end of the status pipe. The
// Guardian sets status to -1 in its own copy once it has closed it.
struct GuardianPlan {
    ServerPrograms programs;
    std::string directory;
    std::string socketPath;
    int control;
    int status;
};

// Goes on after a short write or an interruption and gives up on other errors: when the shell is
// gone, nobody is left to read the report.
void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// True when the shell closed its end of the control pipe (or asked to stop).
bool shellGone(int control, int timeoutMs) {
    if (terminationRequested) return true;
    pollfd entry{control, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    // Nothing to read: either the time is up or a signal interrupted poll(), and then the flag
    // tells whether that was SIGTERM.
    if (ready <= 0) return terminationRequested != 0;
    char byte;
    const ssize_t n = ::read(control, &byte, 1);
    // Zero bytes mean end of file, which comes once no process holds the write end. A byte that
    // does arrive does not count as a request to stop.
    return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

// Starts a program with its output in `logPath`. In its own process group
// (so a whole install script can be stopped), and ended by the kernel should
// the guardian die.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& logPath) {
    // Built before the fork. The pointers borrow from arguments, which outlives the execv() call.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t guardian = ::getpid();
    const pid_t child = ::fork();
    // The guardian returns here with the child's pid, or with -1 and the errno of fork() for the
    // caller's message.
    if (child != 0) return child;
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl(). If the guardian died before
    // that, the child has a new parent and must end by itself.
    if (::getppid() != guardian) ::_exit(127);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::close(log);
    }
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Ends a process (group) by its pid: SIGTERM, then SIGKILL after the timeout.
void stopProcess(pid_t pid, bool group) {
    // kill() gives 0 and negative numbers a wider meaning, such as the caller's own group, so they
    // must not get through.
    if (pid <= 0) return;
    ::kill(group ? -pid : pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + stopTimeout;
    while (Clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        // ECHILD means the process was reaped before, so there is nothing to wait for.
        if (done == pid || (done < 0 && errno == ECHILD)) {
            if (group) ::kill(-pid, SIGKILL); // leftovers of the group
            return;
        }
        ::usleep(20000);
    }
    ::kill(group ? -pid : pid, SIGKILL);
    // Reaps the killed process, so that it is really gone before the caller removes its files.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

int removeEntry(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

// FTW_DEPTH visits the contents before their directory, which remove() needs to be empty. FTW_PHYS
// does not follow symbolic links, so a link is removed and not its target. The walk ends at the
// first entry that cannot be removed.
void removeDirectory(const std::string& directory) {
    ::nftw(directory.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Returns the last 12 lines, each with a newline and an indent in front so that they can follow a
// message directly. A file that cannot be opened gives an empty string.
std::string logTail(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
        if (lines.size() > 12) lines.erase(lines.begin());
    }
    std::string tail;
    for (const std::string& line : lines) tail += "\n  " + line;
    return tail;
}

// The server has accepted the connection when its greeting (protocol 10) arrives.
bool serverAnswers(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed address then keeps its
    // terminating NUL.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pollfd entry{fd, POLLIN, 0};
        unsigned char greeting[5] = {};
        std::size_t got = 0;
        // The greeting may arrive in pieces, so this reads on until five bytes are there, with up
        // to 2 seconds of waiting for each piece.
        while (got < sizeof greeting && ::poll(&entry, 1, 2000) > 0) {
            const ssize_t n = ::read(fd, greeting + got, sizeof greeting - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A packet starts with three bytes of length and one sequence number, so the fifth byte is
        // the protocol version. An error packet has 255 there and does not count as an answer.
        answered = got == sizeof greeting && greeting[4] == 10;
    }
    ::close(fd);
    return answered;
}

// Waits for a child while watching the control pipe; false when the shell went away.
bool waitForChild(pid_t child, int control, int& exitStatus) {
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            // A child ended by a signal is reported as a shell would do it: signal 9 gives 128 + 9
            // = 137.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        // This wait of up to 50 ms also paces the loop.
        if (shellGone(control, 50)) return false;
    }
}

// The guardian's work, step by step. Each step that fails reports why to
// the shell and ends the guardian; finish() leaves nothing behind.
class Guardian {
public:
    explicit Guardian(const GuardianPlan& plan) : plan_(plan), dir_(plan.directory) {}

    [[noreturn]] void run() {
        prepareDirectory();
        installDataDirectory();
        startServer();
        awaitServer();
        writeAll(plan_.status, "READY\n");
        ::close(plan_.status);
        // Tells finish() that the pipe is closed and no report is due any more.
        plan_.status = -1;
        superviseUntilTheShellGoes();
        finish(0, "");
    }

private:
    // The report goes out first, then the server stops, then its directory goes: a running server
    // would still be writing there. _exit() skips the exit handlers and stdio buffers inherited
    // from the shell.
    [[noreturn]] void finish(int code, const std::string& report) {
        if (plan_.status >= 0) {
            if (!report.empty()) writeAll(plan_.status, report);
            ::close(plan_.status);
        }
        if (server_ > 0) stopProcess(server_, false);
        removeDirectory(dir_);
        ::_exit(code);
    }

    // The newline ends the report; Sandbox::start() reads up to it.
    [[noreturn]] void fail(const std::string& why) { finish(1, "FAIL " + why + "\n"); }

    void prepareDirectory() {
        {
            std::ofstream sql(dir_ + "/sample.sql");
            sql << sampleSchemaSql();
            if (!sql) fail("cannot write " + dir_ + "/sample.sql");
        }
        if (::mkdir((dir_ + "/tmp").c_str(), 0700) != 0) fail("cannot create " + dir_ + "/tmp");
    }

    void installDataDirectory() {
        // --no-defaults has to be the first option. It keeps the machine's own configuration files
        // from changing the sandbox.
        std::vector<std::string> install = {plan_.programs.installer, "--no-defaults",
                                            "--auth-root-authentication-method=normal", "--datadir=" + dir_ + "/data",
                                            "--skip-test-db"};
        if (asRoot_) install.push_back("--user=root");
        const pid_t installer = spawn(install, dir_ + "/install.log");
        if (installer < 0) fail("cannot start " + plan_.programs.installer + ": " + std::strerror(errno));
        int installStatus = 0;
        if (!waitForChild(installer, plan_.control, installStatus)) {
            // The whole group is stopped, since the installer may have started programs of its
            // own.
            stopProcess(installer, true);
            finish(0, "");
        }
        if (installStatus != 0) fail("mariadb-install-db failed:" + logTail(dir_ + "/install.log"));
    }

    void startServer() {
        // Networking is off, so the server is reached through the socket in the sandbox directory
        // only; the init file creates the sample schema.
        std::vector<std::string> start = {plan_.programs.server,
                                          "--no-defaults",
                                          "--datadir=" + dir_ + "/data",
                                          "--socket=" + plan_.socketPath,
                                          "--skip-networking",
                                          "--pid-file=" + dir_ + "/mysqld.pid",
                                          "--log-error=" + dir_ + "/error.log",
                                          "--tmpdir=" + dir_ + "/tmp",
                                          "--init-file=" + dir_ + "/sample.sql",
                                          "--character-set-server=utf8mb4",
                                          "--collation-server=utf8mb4_unicode_ci",
                                          "--innodb-buffer-pool-size=32M",
                                          "--skip-name-resolve"};
        // A MariaDB server refuses to run as root unless the user is named explicitly.
        if (asRoot_) start.push_back("--user=root");
        server_ = spawn(start, dir_ + "/server.log");
        if (server_ < 0) fail("cannot start " + plan_.programs.server + ": " + std::strerror(errno));
    }

    void awaitServer() {
        const Clock::time_point deadline = Clock::now() + startTimeout;
        while (!serverAnswers(plan_.socketPath)) {
            int status = 0;
            if (::waitpid(server_, &status, WNOHANG) == server_) {
                // The process is reaped and its pid may be reused, so finish() must not signal it.
                server_ = -1;
                fail("the server stopped during start-up:" + logTail(dir_ + "/error.log"));
            }
            if (Clock::now() > deadline) fail("the server did not answer within 120 s:" + logTail(dir_ + "/error.log"));
            // Waits up to 100 ms between two attempts to connect.
            if (shellGone(plan_.control, 100)) finish(0, "");
        }
    }

    void superviseUntilTheShellGoes() {
        while (!shellGone(plan_.control, 1000)) {
            int status = 0;
            // A server that ends by itself is only reaped; the guardian keeps the directory until
            // the shell goes.
            if (server_ > 0 && ::waitpid(server_, &status, WNOHANG) == server_) server_ = -1;
        }
    }

    GuardianPlan plan_;
    const std::string dir_;
    const bool asRoot_ = ::geteuid() == 0;
    // -1 while there is no server to stop.
    pid_t server_ = -1;
};

// Detaches the forked guardian from the shell's terminal and files.
void becomeGuardian(int keepA, int keepB) {
    ::setsid(); // Ctrl-C on the terminal reaches the shell only
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = requestTermination;
    sigemptyset(&action.sa_mask);
    // SIGTERM to the guardian leads to the same orderly cleanup as closing the control pipe.
    sigaction(SIGTERM, &action, nullptr);
    // Holding the shell's output pipes open would keep its readers waiting.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // open() returns the lowest free number, which is 0, 1 or 2 if the shell was started
        // without one of them; that descriptor must stay open.
        if (null > STDERR_FILENO) ::close(null);
    }
    // The cap bounds the loop where the limit on open files is very high.
    const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = STDERR_FILENO + 1; fd < limit; ++fd) {
        if (fd != keepA && fd != keepB) ::close(fd);
    }
}

std::string tempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string root = (tmp && *tmp) ? tmp : "/tmp";
    // A unix socket path has at most 107 bytes.
    if (root.size() > 60) root = "/tmp";
    // The longest root leaves room: 60 bytes, 22 for "/tolqsh-sandbox.XXXXXX" and 12 for
    // "/mysqld.sock" make 94.
    return root;
}

} // namespace

std::vector<std::string> defaultProgramDirectories() {
    std::vector<std::string> directories;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream parts(path);
        for (std::string part; std::getline(parts, part, ':');) {
            if (!part.empty()) directories.push_back(part);
        }
    }
    // Servers are often installed in sbin directories that a user's PATH lacks. They come last, so
    // PATH wins, and a directory listed twice does no harm.
    for (const char* fallback : {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin"}) directories.emplace_back(fallback);
    return directories;
}

ServerPrograms findServerPrograms(const std::vector<std::string>& directories) {
    const auto find = [&](std::initializer_list<const char*> names) -> std::string {
        // The names are the outer loop, so mariadbd in a late directory is preferred to mysqld in
        // an early one.
        for (const char* name : names) {
            for (const std::string& directory : directories) {
                const std::string candidate = directory + "/" + name;
                if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            }
        }
        return {};
    };
    ServerPrograms programs{find({"mariadbd", "mysqld"}), find({"mariadb-install-db", "mysql_install_db"})};
    if (programs.server.empty() || programs.installer.empty()) {
        throw SandboxError(std::string("--sandbox needs a MariaDB server, but ") +
                           (programs.server.empty() ? "mariadbd" : "mariadb-install-db") +
                           " was not found (install it with: apt-get install mariadb-server)");
    }
    return programs;
}

std::unique_ptr<Sandbox> Sandbox::start(const ServerPrograms& programs, bool announce) {
    std::string directory = tempRoot() + "/tolqsh-sandbox.XXXXXX";
    // mkdtemp() replaces the X characters in place, so directory holds the real path afterwards.
    if (::mkdtemp(directory.data()) == nullptr) {
        throw SandboxError("cannot create a temporary directory under " + tempRoot() + ": " + std::strerror(errno));
    }
    const std::string socketPath = directory + "/mysqld.sock";
    int control[2];
    int status[2];
    // O_CLOEXEC keeps the pipe ends out of the programs that are started later.
    if (::pipe2(control, O_CLOEXEC) != 0) {
        ::rmdir(directory.c_str());
        throw SandboxError(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    if (::pipe2(status, O_CLOEXEC) != 0) {
        ::close(control[0]);
        ::close(control[1]);
        ::rmdir(directory.c_str());
        throw SandboxError(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    if (announce) std::fprintf(stderr, "tolqsh: starting a sandbox MariaDB server in %s ...\n", directory.c_str());
    // Empties the stdio buffers so that the child gets no copy of pending output.
    std::fflush(nullptr);

    // Handlers first: a signal from here on still reaches the cleanup.
    const pid_t guardian = ::fork();
    if (guardian < 0) {
        // Saved first, because close() and rmdir() may change errno.
        const int error = errno;
        for (int fd : {control[0], control[1], status[0], status[1]}) ::close(fd);
        ::rmdir(directory.c_str());
        throw SandboxError(std::string("cannot fork: ") + std::strerror(error));
    }
    // Each process closes the ends it does not use. If the guardian kept control[1], the control
    // pipe would not reach end of file when the shell goes.
    if (guardian == 0) {
        ::close(control[1]);
        ::close(status[0]);
        becomeGuardian(control[0], status[1]);
        Guardian({programs, directory, socketPath, control[0], status[1]}).run();
    }
    ::close(control[0]);
    ::close(status[1]);
    installSignalHandlers(control[1], guardian);
    // From here on the object owns the pipe end and the guardian, and its destructor stops both on
    // any way out.
    std::unique_ptr<Sandbox> sandbox(new Sandbox(directory, socketPath, guardian, control[1]));

    std::string report;
    char buffer[512];
    while (report.find('\n') == std::string::npos) {
        const ssize_t n = ::read(status[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file without a report means that the guardian died early, which leads to the last
        // throw. It can be seen only because the shell has closed its own copy of the write end.
        if (n <= 0) break;
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(status[0]);
    if (report.starts_with("READY")) {
        if (announce) std::fprintf(stderr, "tolqsh: sandbox server ready (schema %s)\n", SANDBOX_SCHEMA);
        return sandbox;
    }
    // Waits for the guardian to end before the error is thrown.
    sandbox->stop();
    if (report.starts_with("FAIL ")) {
        std::string why = report.substr(5);
        if (!why.empty() && why.back() == '\n') why.pop_back();
        throw SandboxError(why);
    }
    throw SandboxError("the sandbox guardian ended before the server was ready");
}

Sandbox::Sandbox(std::string directory, std::string socketPath, pid_t guardian, int control)
    : directory_(std::move(directory)), socketPath_(std::move(socketPath)), guardian_(guardian), control_(control) {}

Sandbox::~Sandbox() { stop(); }

void Sandbox::stop() {
    // Makes a second call harmless: after a failed start the destructor calls stop() again.
    if (guardian_ <= 0) return;
    // A signal during the wait still waits for the cleanup (the handler finds
    // the pipe closed already), then ends the shell.
    activeControl = -1;
    ::close(control_);
    while (::waitpid(guardian_, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The handlers stay in place until the guardian has ended, so a signal during the wait does
    // not skip it.
    removeSignalHandlers();
    guardian_ = -1;
    control_ = -1;
}

std::string Sandbox::url() const { return std::string("tolq:krelo:localhost/") + SANDBOX_SCHEMA; }

} // namespace tolqsh
