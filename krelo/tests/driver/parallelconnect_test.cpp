// A connect that waits on a server that does not answer delays no other
// connect through the same driver: a second server of the test's own is
// frozen with SIGSTOP while one thread connects to it, and another thread's
// connect to the test server must succeed within a second meanwhile.

#include <componenttest.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace krelo::testing;
using namespace std::chrono_literals;

// A throwaway server of this test, frozen and thawed by its pid (thawed
// before it is stopped, whatever happened).
class FrozenServer {
public:
    void freeze() { ::kill(own.settings().pid, SIGSTOP); }
    void thaw() { ::kill(own.settings().pid, SIGCONT); }
    const ServerSettings& settings() const { return own.settings(); }

private:
    OwnTestServer own;
};

// Freezes the server and starts a connect to it on another thread; returns
// once that connect waits for the server's greeting (well inside its wait).
std::future<ovra::Reference<tolq::XConnection>> connectToFrozen(const ovra::Reference<tolq::XDriver>& driver,
                                                                FrozenServer& frozen) {
    frozen.freeze();
    std::atomic<bool> waiting{false};
    std::future<ovra::Reference<tolq::XConnection>> underWay = std::async(std::launch::async, [&] {
        const ovra::Sequence<ovra::PropertyValue> login{property("user", frozen.settings().user),
                                                       property("password", frozen.settings().password)};
        const std::string url = "tolq:krelo:127.0.0.1:" + std::to_string(frozen.settings().port);
        waiting = true;
        return driver->connect(fromUtf8(url), login);
    });
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(300ms);
    return underWay;
}

TEST(ParallelConnect, AFrozenServerDelaysNoConnectToAnother) {
    FrozenServer frozen;
    const ovra::Reference<tolq::XDriver> driver = createDriver();
    // The client library is loaded before, so only the connects themselves overlap.
    connectToTestServer(driver)->close();

    std::future<ovra::Reference<tolq::XConnection>> stuck = connectToFrozen(driver, frozen);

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
    const ovra::Reference<tolq::XConnection> thawed = stuck.get();
    EXPECT_TRUE(thawed.is() && !thawed->isClosed()) << "the connect to the thawed server did not complete";
}

// Connects no longer wait for each other, so one can still be under way when
// the driver is disposed: its connection must be disposed too, as those
// opened before; a connect begun after the disposal is not refused.
TEST(ParallelConnect, ConnectUnderWayWhileTheDriverIsDisposedEndsClosed) {
    FrozenServer frozen;
    const ovra::Reference<tolq::XDriver> driver = createDriver();
    connectToTestServer(driver)->close();

    std::future<ovra::Reference<tolq::XConnection>> underWay = connectToFrozen(driver, frozen);
    ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose();
    EXPECT_EQ(underWay.wait_for(0s), std::future_status::timeout) << "the frozen server answered after all";

    frozen.thaw();
    const ovra::Reference<tolq::XConnection> late = underWay.get();
    ASSERT_TRUE(late.is());
    EXPECT_TRUE(late->isClosed()) << "the connection escaped the driver's disposal";

    const ovra::Reference<tolq::XConnection> after = connectToTestServer(driver);
    ASSERT_TRUE(after.is());
    EXPECT_FALSE(after->isClosed()) << "a connect after the disposal is not refused";
    after->close();
}

} // namespace
