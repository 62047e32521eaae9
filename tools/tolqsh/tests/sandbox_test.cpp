// tolqsh --sandbox: its server comes up with the sample schema, answers, and
// leaves nothing behind - after a normal exit, after Ctrl-C, and (through the
// guardian) after the shell was killed outright.

#include "process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace tolqsh::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets a TMPDIR of its own: the sandbox directory appears in it,
// and the server's command line names it.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = "/tmp/tolqsh-sandbox-test.XXXXXX";
        // mkdtemp writes the name it chose over the six X in place, so it needs the string's own
        // writable buffer.
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        tmp_ = dir;
    }
    void TearDown() override {
        for (pid_t pid : processesMentioning(tmp_.string())) ::kill(pid, SIGKILL);
        // This comes after the kill, because a server that still runs could go on writing files
        // while the tree is being removed.
        fs::remove_all(tmp_);
    }

    std::map<std::string, std::string> environment() const { return {{"TMPDIR", tmp_.string()}}; }
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(tmp_)) entries.push_back(entry.path());
        return entries;
    }
    // Asked while the shell is up, this shows that both probes do see a running sandbox; otherwise
    // expectNothingLeft could pass without having looked at anything.
    bool sandboxRunning() const { return !leftovers().empty() && !processesMentioning(tmp_.string()).empty(); }
    void expectNothingLeft() const {
        EXPECT_TRUE(leftovers().empty()) << "left: " << (leftovers().empty() ? "" : leftovers().front().string());
        EXPECT_TRUE(processesMentioning(tmp_.string()).empty()) << "a server process is still running";
    }

    fs::path tmp_;
};

TEST_F(SandboxTest, StartsAnswersAndLeavesNothing) {
    const ProcessResult result =
        run({tolqshProgram(), "--sandbox", "-e",
             "SELECT 1; SELECT name, city FROM customers WHERE id = 4;\n\\dk orders\nSELECT COUNT(*) FROM order_totals"},
            {}, environment(), std::chrono::seconds(240));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // One key from each side of orders: the one it holds, to customers, and the one order_items
    // holds to it.
    const std::string keys =
        "Direction\tForeign key\tTable\tColumn\tReferenced table\tReferenced column\tPosition\tOn update\tOn delete\n"
        "imported\torders_customer\tsample.orders\tcustomer_id\tsample.customers\tid\t1\tRESTRICT\tRESTRICT\n"
        "exported\torder_items_order\tsample.order_items\torder_id\tsample.orders\tid\t1\tRESTRICT\tCASCADE\n";
    EXPECT_EQ(result.out, "1\n1\nname\tcity\n山田 太郎\t東京\n" + keys + "COUNT(*)\n3\n");
    expectNothingLeft();
}

TEST_F(SandboxTest, InterruptStopsTheServerBeforeTheShellEnds) {
    // Both rounds use the same tmp_, so the second relies on the first having left it empty.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        Process shell({tolqshProgram(), "--sandbox"}, environment());
        shell.write("SELECT 'up';\n");
        // The column label and the value are both "up"; seeing the two lines means that the server
        // has answered.
        ASSERT_TRUE(shell.waitForOutput("up\nup\n", std::chrono::seconds(240)));
        EXPECT_TRUE(sandboxRunning());
        ASSERT_TRUE(waitUntilReading(shell.pid(), std::chrono::seconds(20))) << "the shell never went back to reading";
        ::kill(shell.pid(), signal);
        const ProcessResult result = shell.wait(std::chrono::seconds(90));
        // The shell has to die by the signal itself; an ordinary exit with some status would leave
        // signal at 0.
        EXPECT_EQ(result.signal, signal) << "exit " << result.exitCode << ": " << result.err;
        // Checked at once, without polling: the clean-up must be complete by the time the shell's
        // end can be seen.
        expectNothingLeft();
    }
}

TEST_F(SandboxTest, GuardianCleansUpAfterAKilledShell) {
    Process shell({tolqshProgram(), "--sandbox"}, environment());
    shell.write("SELECT 'up';\n");
    ASSERT_TRUE(shell.waitForOutput("up\nup\n", std::chrono::seconds(240)));
    ::kill(shell.pid(), SIGKILL);
    const ProcessResult result = shell.wait(std::chrono::seconds(30));
    // SIGKILL cannot be caught, so whatever is cleaned up after this was not done by the shell.
    EXPECT_EQ(result.signal, SIGKILL);
    // The guardian works on after the shell is gone, so the state is polled for up to 90 seconds;
    // the check after the loop reports what is left when the time runs out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while ((!leftovers().empty() || !processesMentioning(tmp_.string()).empty()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    expectNothingLeft();
}

} // namespace
} // namespace tolqsh::testing
