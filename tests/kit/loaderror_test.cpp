// What tolqsh says when it cannot load the driver component: the system
// loader's reason, and for a missing component the layout the program runs
// from (a build directory or an installation), each shown by a copy of the
// program in a scratch tree of that layout.

#include "process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tolqsh::testing::ProcessResult;
using tolqsh::testing::run;

// Runs a copy of the program in a temporary tree and compares the full error text of a component
// that fails to load. SetUp builds the tree, a test adds files with write or leaves them out, and
// failure runs the copy, checks its status and empty output, and returns the error text. The
// helpers build on root_, so they work only between SetUp and TearDown.
class LoadErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time in separate trees.
        root_ = fs::temp_directory_path() / ("krelo_loaderror_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        fs::copy_file(TOLQSH_PROGRAM, program(), fs::copy_options::overwrite_existing);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string program() const { return (root_ / "bin" / "tolqsh").string(); }
    // Resolves symbolic links, which program() does not. The messages hold both forms: the path
    // that was tried starts with root_, the directory in the advice with root(). The tree must
    // exist, or canonical throws.
    std::string root() const { return fs::canonical(root_).string(); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program runs.
    void write(const fs::path& relative, const std::string& text) const { std::ofstream(root_ / relative) << text; }

    // The one line tolqsh prints for the failed load, with exit status 2.
    std::string failure(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), program());
        arguments.insert(arguments.end(), {"-e", "SELECT 1", "tolq:krelo:127.0.0.1:9"});
        const ProcessResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.out, "");
        return result.err;
    }

    fs::path root_;
};

TEST_F(LoadErrorTest, MissingComponentInABuildTreeSaysHowToBuildIt) {
    // An empty file is enough: its presence alone sets this tree apart from the installed layout
    // of the next test.
    write("CMakeCache.txt", "");
    EXPECT_EQ(failure({}), "tolqsh: no driver component at " + root_.string() + "/bin/../lib/krelo.ovra (build it with: cmake --build " +
                               root() + " --target krelo; or name one with --component PATH)\n");
}

TEST_F(LoadErrorTest, MissingComponentOfAnInstallationNamesItsLayout) {
    const std::string message = failure({});
    EXPECT_EQ(message, "tolqsh: no driver component at " + root_.string() + "/bin/../" KRELO_COMPONENT_INSTALL_DIR
                       "/krelo.ovra (an installed tolqsh finds its driver component in " + root() +
                       "/" KRELO_COMPONENT_INSTALL_DIR "; reinstall it, or name one with --component PATH)\n");
    EXPECT_EQ(message.find("cmake --build"), std::string::npos);
}

TEST_F(LoadErrorTest, ComponentThatDoesNotLoadGivesTheLoadersReason) {
    // 100 bytes are more than the 64 of a 64-bit ELF header, so the loader goes on to reject the
    // content; the empty file already fails on its length.
    const struct {
        const char* what;
        std::string content;
        std::string reason;
    } cases[] = {
        {"not a library", std::string(100, 'x'), "invalid ELF header"},
        {"an empty file", "", "file too short"},
    };
    for (const auto& c : cases) {
        write("broken.ovra", c.content);
        const std::string path = (root_ / "broken.ovra").string();
        EXPECT_EQ(failure({"--component", path}), "tolqsh: cannot load the component library " + path + ": " + c.reason + "\n")
            << c.what;
    }
}

TEST_F(LoadErrorTest, NamedComponentThatIsMissingIsNamed) {
    const std::string path = (root_ / "nowhere.ovra").string();
    EXPECT_EQ(failure({"--component", path}), "tolqsh: no driver component at " + path + "\n");
}

} // namespace
