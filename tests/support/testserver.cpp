#include "testserver.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KRELO_TEST_SERVER_FILE
#error "KRELO_TEST_SERVER_FILE must be defined (cmake/KreloTesting.cmake)"
#endif

extern char** environ;

namespace krelo::testing {
namespace {

struct Conf {
    ServerSettings settings;
    std::string rootUser;
};

std::string trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return std::string(s);
}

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

Conf parseConf(const std::string& text, const std::string& origin) {
    const auto values = parseLines(text);
    Conf conf;
    ServerSettings& s = conf.settings;
    s.host = required(values, "host", origin);
    const std::string port = required(values, "port", origin);
    int p = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    if (ec != std::errc() || end != port.data() + port.size() || p <= 0 || p > 65535) {
        throw std::runtime_error("krelo test server: " + origin + " has an invalid port '" +
                                 port + "'");
    }
    s.port = p;
    s.socket = required(values, "socket", origin);
    s.user = required(values, "user", origin);
    s.password = required(values, "password", origin);
    s.schema = required(values, "schema", origin);
    const auto root = values.find("root_user");
    conf.rootUser = (root != values.end() && !root->second.empty()) ? root->second : "root";
    return conf;
}

std::string confPath() {
    if (const char* env = std::getenv("KRELO_TEST_SERVER_FILE"); env != nullptr && *env != '\0') {
        return env;
    }
    return KRELO_TEST_SERVER_FILE;
}

Conf loadConf() {
    const std::string path = confPath();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(
            "krelo test server: cannot read " + path + " (" + std::strerror(errno) +
            "). This test needs the throwaway MariaDB server: run it through ctest "
            "(scripts/test.sh), whose fixture 'mariadb' starts it, or start it by hand "
            "with scripts/test-server.sh start <build>/test-server");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseConf(text.str(), path);
}

const Conf& conf() {
    static const Conf c = loadConf();  // retried on the next call if it threw
    return c;
}

std::string findClient() {
    for (const char* candidate : {"/usr/bin/mariadb", "/usr/local/bin/mariadb", "/usr/bin/mysql"}) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    return "mariadb";  // left to posix_spawnp and PATH
}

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
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("runAsRoot: pipe failed: ") + std::strerror(errno));
    }
    readEnd.fd = fds[0];
    writeEnd.fd = fds[1];
}

}  // namespace

ServerSettings parseServerSettings(const std::string& text, const std::string& origin) {
    return parseConf(text, origin).settings;
}

const ServerSettings& testServer() { return conf().settings; }

void runAsRoot(const std::string& sql) {
    const Conf& c = conf();
    const std::string client = findClient();
    std::vector<std::string> args = {
        client,
        "--no-defaults",
        "--socket=" + c.settings.socket,
        "--user=" + c.rootUser,
        "--batch",
        "--skip-column-names",
    };
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    Fd inRead, inWrite, outRead, outWrite;
    makePipe(inRead, inWrite);
    makePipe(outRead, outWrite);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDERR_FILENO);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, client.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("runAsRoot: cannot run " + client + ": " + std::strerror(rc));
    }
    inRead.reset();
    outWrite.reset();

    // Feed the SQL from a thread while this one drains the output, so that
    // neither side blocks on a full pipe. SIGPIPE is blocked in the writer:
    // if the client exits early, write() fails with EPIPE instead.
    std::thread writer([&inWrite, &sql] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::string_view rest = sql;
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
            while (::write(inWrite.fd, "\n", 1) < 0 && errno == EINTR) {
            }
        }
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
        if (n == 0) break;
        output.append(buf, static_cast<size_t>(n));
    }
    writer.join();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("runAsRoot: waitpid failed: ") +
                                     std::strerror(errno));
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status));
        throw std::runtime_error("runAsRoot: mariadb client failed (" + how + "): " + trim(output));
    }
}

}  // namespace krelo::testing
