/*
 * Turns connection files into settings and runs the external programs that start, stop and query
 * the servers. Text goes from readConnectionFile through parseLines into a key and value map, from
 * which required and requiredNumber take checked fields. The main and named servers are cached for
 * the life of the process, whereas testCluster reads its file on each call. runAsRoot,
 * OwnTestServer and restartClusterNode all go through runProgram, which feeds a child process and
 * turns its failure into an exception carrying its output.
 */
#include "testserver.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KRELO_TEST_SERVER_FILE
#error "KRELO_TEST_SERVER_FILE must be defined (cmake/KreloTesting.cmake)"
#endif
#if !defined(KRELO_TEST_CLUSTER_FILE) || !defined(KRELO_TEST_CLUSTER_SCRIPT)
#error "KRELO_TEST_CLUSTER_FILE and KRELO_TEST_CLUSTER_SCRIPT must be defined (cmake/KreloTesting.cmake)"
#endif

extern char** environ;

namespace krelo::testing {
namespace {

// Keeps the root account name apart from the public settings: parseServerSettings drops it, and
// runAsRoot is its one reader.
struct Conf {
    ServerSettings settings;
    std::string rootUser;
};

// Also removes the carriage return of CRLF files. Blanks at either end are lost, so a value cannot
// begin or end with one.
std::string trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Blank lines, lines starting with '#' and lines without '=' are skipped without an error. If a
// key occurs twice, the last value wins, even when it is empty.
std::map<std::string, std::string> parseLines(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t.front() == '#') continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        // The value is everything after the first '=' (a password may hold one).
        values[trim(std::string_view(t).substr(0, eq))] = trim(std::string_view(t).substr(eq + 1));
    }
    return values;
}

// An empty value counts as missing. The message names the key and the origin but no value, which
// keeps the password out of it.
std::string required(const std::map<std::string, std::string>& values, const char* key,
                     const std::string& origin) {
    const auto it = values.find(key);
    if (it == values.end() || it->second.empty()) {
        throw std::runtime_error("krelo test server: " + origin + " has no '" + key +
                                 "' (incomplete connection file; restart the server with "
                                 "scripts/test-server.sh start)");
    }
    return it->second;
}

int requiredNumber(const std::map<std::string, std::string>& values, const std::string& key, int maximum,
                   const std::string& origin) {
    const std::string text = required(values, key.c_str(), origin);
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars stops at the first character that is no digit, so 12ab gives 12 with end short of
    // the text and is refused. A number too large for int sets ec. What passes lies between 1 and
    // maximum.
    if (ec != std::errc() || end != text.data() + text.size() || n <= 0 || n > maximum) {
        throw std::runtime_error("krelo test server: " + origin + " has an invalid " + key + " '" +
                                 text + "'");
    }
    return n;
}

Conf parseConf(const std::string& text, const std::string& origin) {
    const auto values = parseLines(text);
    Conf conf;
    ServerSettings& s = conf.settings;
    s.host = required(values, "host", origin);
    s.port = requiredNumber(values, "port", 65535, origin);
    s.socket = required(values, "socket", origin);
    s.user = required(values, "user", origin);
    s.password = required(values, "password", origin);
    s.schema = required(values, "schema", origin);
    // These two keys are optional: without them pid stays 0 and tlsDir empty. Text that is no
    // number also gives pid 0, which OwnTestServer's destructor treats as no process.
    if (const auto pid = values.find("pid"); pid != values.end()) s.pid = std::atoi(pid->second.c_str());
    if (const auto tls = values.find("tls_dir"); tls != values.end()) s.tlsDir = tls->second;
    const auto root = values.find("root_user");
    conf.rootUser = (root != values.end() && !root->second.empty()) ? root->second : "root";
    return conf;
}

std::string pathFromEnvironment(const char* variable, const char* fallback) {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv(variable); env != nullptr && *env != '\0') return env;
    return fallback;
}

// The text of a fixture's connection file; `howToStart` completes the error.
std::string readConnectionFile(const std::string& path, const std::string& howToStart) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("krelo test server: cannot read " + path + " (" + std::strerror(errno) +
                                 "). " + howToStart);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string mainConfPath() { return pathFromEnvironment("KRELO_TEST_SERVER_FILE", KRELO_TEST_SERVER_FILE); }

Conf loadConf(const std::string& path = mainConfPath()) {
    return parseConf(readConnectionFile(path,
                                        "This test needs the throwaway MariaDB server: run it through ctest "
                                        "(scripts/test.sh), whose fixture 'mariadb' starts it, or start it by "
                                        "hand with scripts/test-server.sh start <build>/test-server"),
                     path);
}

const Conf& conf() {
    // After the first success a changed file or environment variable has no effect on this object,
    // while namedConfPath looks the path up again on each call.
    static const Conf c = loadConf();  // retried on the next call if it threw
    return c;
}

std::string findClient() {
    for (const char* candidate : {"/usr/bin/mariadb", "/usr/local/bin/mariadb", "/usr/bin/mysql"}) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    return "mariadb";  // left to posix_spawnp and PATH
}

// Owns one descriptor and closes it on destruction, so the pipe ends are released when runProgram
// throws. Copying is disabled because two owners would close the same number twice. After reset()
// the value is -1, and a second reset does nothing.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    // Close-on-exec keeps the child from inheriting the parent's ends. If it held the write end of
    // its own input, it would never see that input end.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    }
    readEnd.fd = fds[0];
    writeEnd.fd = fds[1];
}

// Runs `args` (args[0] found on PATH when not absolute) with `input` on its
// standard input; returns its standard output and error, merged. Throws
// std::runtime_error with that output when it cannot run or exits non-zero.
std::string runProgram(std::vector<std::string> args, const std::string& input) {
    const std::string& program = args.front();
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change until the spawn has
    // returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    Fd inRead, inWrite, outRead, outWrite;
    makePipe(inRead, inWrite);
    makePipe(outRead, outWrite);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so just these three descriptors
    // stay open in the child. Output and errors share one pipe and arrive merged.
    posix_spawn_file_actions_adddup2(&actions, inRead.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDERR_FILENO);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(rc));
    }
    inRead.reset();
    // The parent has to give up its write end, or the read loop below would never reach end of
    // file.
    outWrite.reset();

    // Feed the input from a thread while this one drains the output, so that
    // neither side blocks on a full pipe. SIGPIPE is blocked in the writer:
    // if the program exits early, write() fails with EPIPE instead.
    std::thread writer([&inWrite, &input] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::string_view rest = input;
        while (!rest.empty()) {
            const ssize_t n = ::write(inWrite.fd, rest.data(), rest.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            rest.remove_prefix(static_cast<size_t>(n));
        }
        // A final newline so that a last statement without one is still run.
        if (rest.empty()) {
            // Reached only when the whole input was written. Empty input counts as that, so the
            // program then reads a single newline.
            while (::write(inWrite.fd, "\n", 1) < 0 && errno == EINTR) {
            }
        }
        // Closing the pipe is what tells the program that its input has ended; a client reading
        // SQL would otherwise wait for more.
        inWrite.reset();
    });

    std::string output;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(outRead.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // End of file comes once every process holding the write end has closed it, including any
        // background process the program started with the same output.
        if (n == 0) break;
        output.append(buf, static_cast<size_t>(n));
    }
    // Must come before the throws below: destroying a thread that has not been joined ends the
    // process, and the writer still refers to inWrite and input.
    writer.join();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("waitpid failed: ") + std::strerror(errno));
        }
    }
    // A write that broke off early is not reported by itself; the exit status decides whether the
    // run failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status));
        throw std::runtime_error(program + " failed (" + how + "): " + trim(output));
    }
    return output;
}

// <dir>/connection.conf -> <dir>-<name>/connection.conf
std::string namedConfPath(const std::string& name) {
    const std::string main = mainConfPath();
    const auto slash = main.rfind('/');
    if (slash == std::string::npos) throw std::runtime_error("krelo test server: no directory in " + main);
    // With the name extra, /b/test-server/connection.conf becomes
    // /b/test-server-extra/connection.conf. The last part keeps its slash.
    return main.substr(0, slash) + "-" + name + main.substr(slash);
}

#ifndef KRELO_TEST_SERVER_SCRIPT
#error "KRELO_TEST_SERVER_SCRIPT must be defined (tests/support/CMakeLists.txt)"
#endif

// Stops the server of an OwnTestServer directory (the script ends it by its pid) and removes it.
void removeServer(const std::string& dir) {
    // Errors from the script and from the removal are dropped because this runs in a destructor
    // and in a catch block, where a new exception would end the program or hide the first one.
    try {
        runProgram({KRELO_TEST_SERVER_SCRIPT, "stop", dir + "/server"}, "");
    } catch (const std::exception&) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace

ServerSettings parseServerSettings(const std::string& text, const std::string& origin) {
    return parseConf(text, origin).settings;
}

const ServerSettings& testServer() { return conf().settings; }

const ServerSettings& testServer(const std::string& name) {
    static std::mutex guard;
    static std::map<std::string, Conf> loaded;
    // The lock is held while the file is read, so two threads asking for the same name load it
    // once. If loading throws, nothing is stored and the next call tries again.
    const std::lock_guard<std::mutex> lock(guard);
    auto it = loaded.find(name);
    if (it == loaded.end()) it = loaded.emplace(name, loadConf(namedConfPath(name))).first;
    // The reference stays valid after the lock is released: std::map does not move its elements
    // when others are added, and none is removed here.
    return it->second.settings;
}

OwnTestServer::OwnTestServer(const std::vector<std::string>& options) {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/krelo-own-server.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error(std::string("krelo test server: mkdtemp failed: ") + std::strerror(errno));
    }
    dir = pattern;
    try {
        std::vector<std::string> command = {KRELO_TEST_SERVER_SCRIPT, "start", dir + "/server"};
        command.insert(command.end(), options.begin(), options.end());
        runProgram(command, "");
        serverSettings = loadConf(dir + "/server/connection.conf").settings;
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so a server that was
        // started and its directory are cleaned up here.
        removeServer(dir);
        throw;
    }
}

OwnTestServer::~OwnTestServer() {
    // A frozen server would not stop: let it run again first.
    if (serverSettings.pid > 0) ::kill(serverSettings.pid, SIGCONT);
    removeServer(dir);
}

void runAsRoot(const std::string& sql) {
    const Conf& c = conf();
    try {
        // The client accepts --no-defaults only as its first option. It keeps option files on the
        // machine from changing the account or the behaviour.
        runProgram({findClient(), "--no-defaults", "--socket=" + c.settings.socket, "--user=" + c.rootUser,
                    "--batch", "--skip-column-names"},
                   sql);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("runAsRoot: ") + e.what());
    }
}

ClusterSettings parseClusterSettings(const std::string& text, const std::string& origin) {
    const auto values = parseLines(text);
    ClusterSettings s;
    s.host = required(values, "host", origin);
    s.user = required(values, "user", origin);
    s.password = required(values, "password", origin);
    s.schema = required(values, "schema", origin);
    const int count = requiredNumber(values, "nodes", 9, origin);
    // Nodes are numbered from 1 in the file, so nodes=3 reads node1_port up to node3_pid, and node
    // n ends up at index n - 1. A gap in the numbering throws.
    for (int n = 1; n <= count; ++n) {
        const std::string prefix = "node" + std::to_string(n) + "_";
        ClusterNode node;
        node.port = requiredNumber(values, prefix + "port", 65535, origin);
        node.socket = required(values, (prefix + "socket").c_str(), origin);
        node.pid = requiredNumber(values, prefix + "pid", std::numeric_limits<int>::max(), origin);
        s.nodes.push_back(node);
    }
    return s;
}

namespace {
std::string clusterFilePath() { return pathFromEnvironment("KRELO_TEST_CLUSTER_FILE", KRELO_TEST_CLUSTER_FILE); }
}  // namespace

ClusterSettings testCluster() {
    const std::string path = clusterFilePath();
    return parseClusterSettings(readConnectionFile(path,
                                                   "This test needs the Galera test cluster: run it through "
                                                   "ctest, whose fixture 'galera' starts it, or start it by "
                                                   "hand with scripts/test-cluster.sh start <build>/test-cluster"),
                                path);
}

int bindLoopbackSocket(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, which asks the system to choose one; getsockname then
    // writes the chosen port into the same address. The checks stop at the first failure, so bind
    // is not called with an invalid descriptor.
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The message is built before close, which may change errno.
        const std::string why = std::strerror(errno);
        if (s >= 0) ::close(s);
        throw std::runtime_error("cannot bind a socket on 127.0.0.1: " + why);
    }
    port = ntohs(address.sin_port);
    return s;
}

void restartClusterNode(int number) {
    const std::string path = clusterFilePath();
    // The script takes the directory that holds the cluster's connection file, so for
    // /b/test-cluster/connection.conf it gets /b/test-cluster.
    const std::string dir = path.substr(0, path.find_last_of('/'));
    runProgram({KRELO_TEST_CLUSTER_SCRIPT, "restart-node", dir, std::to_string(number)}, "");
}

}  // namespace krelo::testing
