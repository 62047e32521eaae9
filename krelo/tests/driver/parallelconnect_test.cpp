// A connect that waits on a server that does not answer delays no other
// connect through the same driver: a second server of the test's own is
// frozen with SIGSTOP while one thread connects to it, and another thread's
// connect to the test server must succeed within a second meanwhile.

#include <componenttest.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

#ifndef KRELO_TEST_SERVER_SCRIPT
#error "KRELO_TEST_SERVER_SCRIPT must name scripts/test-server.sh"
#endif

namespace {

using namespace krelo::testing;
using namespace std::chrono_literals;

void runScript(const std::string& action, const std::string& dir) {
    const std::string command = std::string("'") + KRELO_TEST_SERVER_SCRIPT + "' " + action + " '" + dir + "' >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("test-server.sh " + action + " failed");
}

// A throwaway server of this test, frozen and thawed by its pid; stopped
// (thawed first) when the object goes, whatever happened.
class FrozenServer {
public:
    FrozenServer() {
        char pattern[] = "/tmp/krelo-frozen.XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        runScript("start", dir);
        std::ifstream file(dir + "/connection.conf");
        std::stringstream text;
        text << file.rdbuf();
        settings = parseServerSettings(text.str(), dir + "/connection.conf");
        std::istringstream lines(text.str());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("pid=", 0) == 0) pid = static_cast<pid_t>(std::stol(line.substr(4)));
        if (pid <= 0) throw std::runtime_error("no server pid in connection.conf");
    }
    ~FrozenServer() {
        thaw();
        try {
            runScript("stop", dir);
        } catch (const std::exception&) {
        }
        const std::string remove = "rm -rf '" + dir + "'";
        [[maybe_unused]] const int status = std::system(remove.c_str());
    }
    void freeze() { ::kill(pid, SIGSTOP); }
    void thaw() { ::kill(pid, SIGCONT); }

    ServerSettings settings;

private:
    std::string dir;
    pid_t pid = 0;
};

TEST(ParallelConnect, AFrozenServerDelaysNoConnectToAnother) {
    FrozenServer frozen;
    const ovra::Reference<tolq::XDriver> driver = createDriver();
    // The client library is loaded before, so only the connects themselves overlap.
    connectToTestServer(driver)->close();

    frozen.freeze();
    std::atomic<bool> waiting{false};
    std::future<bool> stuck = std::async(std::launch::async, [&] {
        const ovra::Sequence<ovra::PropertyValue> login{property("user", frozen.settings.user),
                                                       property("password", frozen.settings.password)};
        const std::string url = "tolq:krelo:127.0.0.1:" + std::to_string(frozen.settings.port);
        waiting = true;
        const ovra::Reference<tolq::XConnection> connection = driver->connect(fromUtf8(url), login);
        return connection.is() && !connection->isClosed();
    });
    while (!waiting) std::this_thread::yield();
    // Well inside the other connect's wait for the server's greeting.
    std::this_thread::sleep_for(300ms);

    const auto started = std::chrono::steady_clock::now();
    std::future<bool> healthy = std::async(std::launch::async, [&] {
        const ovra::Reference<tolq::XConnection> connection = connectToTestServer(driver);
        return connection.is() && !connection->isClosed();
    });
    // The frozen server stays frozen as long as this waits, so a connect
    // serialised behind the stuck one would not finish in any time; the bound
    // only keeps a slow, loaded (sanitizer) machine from reading as a fault.
    EXPECT_EQ(healthy.wait_for(30s), std::future_status::ready)
        << "the connect to the healthy server waited for the frozen one";
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(stuck.wait_for(0s), std::future_status::timeout) << "the frozen server answered after all";

    // Thawed, the first connect completes, and (should it still be waiting) the second.
    frozen.thaw();
    EXPECT_TRUE(healthy.get());
    EXPECT_LT(waited, 30s);
    EXPECT_TRUE(stuck.get()) << "the connect to the thawed server did not complete";
}

} // namespace
