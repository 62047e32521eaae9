/*
 * Reaches the test server by two independent routes. The first loads the driver component, makes a
 * driver from its factory and connects with a URL and a property list built from the server
 * settings. The second starts the mariadb command-line client as root and parses its output, so a
 * test can check server state without relying on the driver. The component path, service manager
 * and default driver are function-local statics, created on first use and shared by the whole
 * process. Failures to load, connect or run the client surface as std::runtime_error.
 */
#include "componenttest.hpp"

#include <services/hostservices.hpp>

#include <ovra/textencoding.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef KRELO_COMPONENT_PATH
#error "KRELO_COMPONENT_PATH must name krelo.ovra (krelo/tests/support/CMakeLists.txt)"
#endif

// POSIX leaves this declaration to the program; runClient passes it on so that the client inherits
// the test's environment.
extern char** environ;

namespace krelo::testing {

namespace {

// loadDriverFactory asks the component loader for the factory by this name.
const char* const driverImplementationName = "com.vesk.orlin.comp.tolq.krelo.KreloDriver";

// Owns both ends of a pipe. An end of -1 is closed, so closing twice does nothing and the
// destructor closes just what is left.
struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
    Pipe() {
        int fds[2];
        // Close-on-exec keeps these descriptors out of the started client. The copies that dup2
        // makes on its standard output and error don't carry the flag and stay open.
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        readEnd = fds[0];
        writeEnd = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (readEnd >= 0) ::close(readEnd);
        readEnd = -1;
    }
    void closeWrite() {
        if (writeEnd >= 0) ::close(writeEnd);
        writeEnd = -1;
    }
};

// Runs the mariadb client as root over the socket; returns its standard output.
std::string runClient(const std::string& sql) {
    // A name without a slash makes posix_spawnp search PATH, which is the fallback when the fixed
    // path isn't executable.
    const std::string client = ::access("/usr/bin/mariadb", X_OK) == 0 ? "/usr/bin/mariadb" : "mariadb";
    // The test server's root connects over its socket without a password.
    std::vector<std::string> args = {client, "--no-defaults", "--socket=" + testServer().socket, "--user=root",
                                     "--batch", "--raw", "--skip-column-names", "--execute=" + sql};
    // The pointers refer into the strings of `args`, so `args` must stay unchanged until the
    // client is started. The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    Pipe output, errors;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as input the client meets end of file at once and can't wait on the test's
    // terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.writeEnd, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, client.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, hence strerror(rc) and not errno.
    if (rc != 0) throw std::runtime_error("queryAsRoot: cannot run " + client + ": " + std::strerror(rc));
    // The parent must drop its write ends: while one is open, read() below never reports end of
    // file and the loop would hang.
    output.closeWrite();
    errors.closeWrite();

    // The error output is small; read it after the result.
    std::string out, err;
    char buffer[4096];
    for (int fd : {output.readEnd, errors.readEnd}) {
        std::string& target = fd == output.readEnd ? out : err;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A signal may interrupt read() before any data arrives; that is a retry, not the end
            // of the output.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            target.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Waiting comes after reading, since a client blocked on a full pipe would never exit.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as failure too; WEXITSTATUS has a meaning only after a normal exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("queryAsRoot: the mariadb client failed on \"" + sql + "\": " + err);
    return out;
}

} // namespace

const std::string& componentPath() {
    static const std::string path = KRELO_COMPONENT_PATH;
    return path;
}

const ovra::Reference<ovra::XMultiServiceFactory>& serviceManager() {
    static const ovra::Reference<ovra::XMultiServiceFactory> manager = hostservices::createDefaultServiceManager();
    return manager;
}

// An empty reference from the loader becomes an exception carrying the loader's text, so callers
// get a usable factory or none at all.
ovra::Reference<ovra::XSingleServiceFactory> loadDriverFactory(const std::string& path,
                                                               const ovra::Reference<ovra::XMultiServiceFactory>& manager) {
    std::string error;
    ovra::Reference<ovra::XSingleServiceFactory> factory =
        ovra::loadComponentFactory(path, ovra::String::fromAscii(driverImplementationName), manager, &error);
    if (!factory.is()) throw std::runtime_error("loading the driver component failed: " + error);
    return factory;
}

// Each call goes through the loader and makes a new instance; testDriver() is the one that shares.
ovra::Reference<tolq::XDriver> createDriver(const std::string& path,
                                            const ovra::Reference<ovra::XMultiServiceFactory>& manager) {
    ovra::Reference<tolq::XDriver> driver(loadDriverFactory(path, manager)->createInstance(), ovra::Query);
    if (!driver.is()) throw std::runtime_error("the component's factory made no XDriver");
    return driver;
}

// If createDriver() throws, the static stays uninitialised and the next call tries again.
const ovra::Reference<tolq::XDriver>& testDriver() {
    static const ovra::Reference<tolq::XDriver> driver = createDriver();
    return driver;
}

ovra::PropertyValue property(const char* name, const ovra::Any& value) {
    ovra::PropertyValue result;
    result.Name = ovra::String::fromAscii(name);
    result.Value = value;
    return result;
}

ovra::PropertyValue property(const char* name, const std::string& utf8Value) {
    return property(name, ovra::Any(fromUtf8(utf8Value)));
}

// Extras are appended, not merged: passing another "user" leaves two entries of that name in the
// list.
ovra::Sequence<ovra::PropertyValue> credentials(std::initializer_list<ovra::PropertyValue> extraProperties) {
    const ServerSettings& server = testServer();
    ovra::Sequence<ovra::PropertyValue> info{property("user", server.user), property("password", server.password)};
    for (const ovra::PropertyValue& extra : extraProperties) info.push_back(extra);
    return info;
}

// Host "db", port 3307 and schema "s" give "tolq:krelo:db:3307/s".
std::string testServerUrl() {
    const ServerSettings& server = testServer();
    return "tolq:krelo:" + server.host + ":" + std::to_string(server.port) + "/" + server.schema;
}

ovra::Reference<tolq::XConnection> connectToTestServer(std::initializer_list<ovra::PropertyValue> extraProperties) {
    return connectToTestServer(testDriver(), extraProperties);
}

ovra::Reference<tolq::XConnection> connectToTestServer(const ovra::Reference<tolq::XDriver>& driver,
                                                       std::initializer_list<ovra::PropertyValue> extraProperties) {
    ovra::Reference<tolq::XConnection> connection =
        driver->connect(fromUtf8(testServerUrl()), credentials(extraProperties));
    // A driver answers a URL it doesn't accept with an empty reference; a refused login arrives as
    // an exception from connect() instead.
    if (!connection.is()) throw std::runtime_error("the driver refused the test server's URL");
    return connection;
}

// The URL carries no port; the socket path travels in the "LocalSocket" property.
ovra::Reference<tolq::XConnection> connectViaSocket(const ovra::Reference<tolq::XDriver>& driver) {
    const ServerSettings& server = testServer();
    ovra::Reference<tolq::XConnection> connection =
        driver->connect(fromUtf8("tolq:krelo:localhost/" + server.schema),
                        credentials({property("LocalSocket", server.socket)}));
    if (!connection.is()) throw std::runtime_error("the driver refused the test server's URL");
    return connection;
}

// Node 1 is at index 0. For node 0 or one past the last, at() throws instead of reading outside
// the list.
std::string clusterNodeUrl(int node) {
    const ClusterSettings cluster = testCluster();
    return "tolq:krelo:" + cluster.host + ":" + std::to_string(cluster.nodes.at(node - 1).port) + "/" + cluster.schema;
}

ovra::Sequence<ovra::PropertyValue> clusterCredentials(std::initializer_list<ovra::PropertyValue> extraProperties) {
    const ClusterSettings cluster = testCluster();
    ovra::Sequence<ovra::PropertyValue> info{property("user", cluster.user), property("password", cluster.password)};
    for (const ovra::PropertyValue& extra : extraProperties) info.push_back(extra);
    return info;
}

ovra::Reference<tolq::XConnection> connectToClusterNode(const ovra::Reference<tolq::XDriver>& driver, int node,
                                                        std::initializer_list<ovra::PropertyValue> extraProperties) {
    ovra::Reference<tolq::XConnection> connection =
        driver->connect(fromUtf8(clusterNodeUrl(node)), clusterCredentials(extraProperties));
    if (!connection.is()) throw std::runtime_error("the driver refused the cluster node's URL");
    return connection;
}

// Splits the client's batch output at newlines into rows and at tabs into fields. "1\tab\n2\t\n"
// becomes {"1", "ab"} and {"2", ""}; no output means no rows. The client runs with --raw, which
// leaves values unescaped, so query values must not contain tabs or newlines themselves.
std::vector<std::vector<std::string>> queryAsRoot(const std::string& sql) {
    const std::string output = runClient(sql);
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::vector<std::string> row;
        std::size_t field = start;
        for (;;) {
            const std::size_t tab = output.find('\t', field);
            // The search for a tab runs on past the line, so a hit at or beyond `end` belongs to a
            // later row and this field is the row's last.
            if (tab == std::string::npos || tab >= end) {
                row.push_back(output.substr(field, end - field));
                break;
            }
            row.push_back(output.substr(field, tab - field));
            field = tab + 1;
        }
        rows.push_back(std::move(row));
        start = end + 1;
    }
    return rows;
}

// An empty string still counts as a value: the client prints a bare newline, which parses to one
// row with one empty field.
std::string queryValueAsRoot(const std::string& sql) {
    const auto rows = queryAsRoot(sql);
    if (rows.size() != 1 || rows[0].size() != 1)
        throw std::runtime_error("queryValueAsRoot: \"" + sql + "\" gave " + std::to_string(rows.size()) +
                                 " rows instead of one value");
    return rows[0][0];
}

// `id` goes into the SQL unquoted, so it must be the plain number that CONNECTION_ID() gives.
int sessionsWithId(const std::string& id) {
    return std::stoi(queryValueAsRoot("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id));
}

// Polls, because the server may drop a session slightly after its client has closed. Every round
// starts a client process, and the deadline is tested after the query, so there is at least one
// check and the call may overrun `limit` a little. The steady clock ignores changes of the system
// time.
bool sessionEndsWithin(const std::string& id, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (sessionsWithId(id) != 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string toUtf8(const ovra::String& text) { return ovra::fromUtf16(text, ovra::TEXTENCODING_UTF8); }

ovra::String fromUtf8(const std::string& text) { return ovra::toUtf16(text, ovra::TEXTENCODING_UTF8); }

} // namespace krelo::testing
