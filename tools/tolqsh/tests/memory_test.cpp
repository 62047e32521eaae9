// tolqsh's peak memory on a long statement read from its standard input or
// by source: at most five times the statement's size beyond what a short one
// takes (the driver's UTF-16 string of it takes two, its client text one),
// however the input is cut into lines. Measured as the process's peak resident set, so
// that a copy the shell keeps while the statement runs shows; the statement
// stays below the server's default max_allowed_packet (16 MiB).

#include "process.hpp"

#include "testserver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace tolqsh::testing {
namespace {

using krelo::testing::testServer;

constexpr std::size_t LITERAL_BYTES = 15'000'000;
constexpr long MOST_TIMES_ITS_SIZE = 5;

// The input, written to a file piece by piece: the test process itself never
// holds it, as the child's peak counts from its parent's.
class InputFile {
public:
    explicit InputFile(const std::string& name)
        : path_((std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid()))).string()),
          file_(path_, std::ios::binary) {}
    ~InputFile() { std::filesystem::remove(path_); }

    InputFile& operator<<(std::string_view text) {
        file_ << text;
        return *this;
    }
    // SELECT LENGTH('<literal>') AS n; of LITERAL_BYTES bytes, a line end
    // every `lineBytes` of them (counted in its length); the alias keeps the
    // long expression out of the column name.
    InputFile& lengthQuery(std::size_t lineBytes) {
        file_ << "SELECT LENGTH('";
        const std::string as(64 * 1024, 'a');
        for (std::size_t at = 0; at < LITERAL_BYTES;) {
            const std::size_t lineEnd = (at / lineBytes + 1) * lineBytes - 1;
            const std::size_t run = std::min({as.size(), LITERAL_BYTES - at, lineEnd - at});
            file_.write(as.data(), static_cast<std::streamsize>(run));
            at += run;
            if (at == lineEnd && at < LITERAL_BYTES) {
                file_ << '\n';
                ++at;
            }
        }
        file_ << "') AS n;";
        return *this;
    }
    const std::string& path() {
        file_.flush();
        return path_;
    }

private:
    std::string path_;
    std::ofstream file_;
};

ProcessResult shellOn(InputFile& input) {
    const std::vector<std::string> argv = {tolqshProgram(), "--no-defaults", "-u", testServer().user,
                                           "-S", testServer().socket, testServer().schema};
    return runOnFile(argv, input.path(), {{"MYSQL_PWD", testServer().password}});
}

TEST(ShellMemory, LongStatementCostsAtMostFiveTimesItsSize) {
    InputFile shortOne("tolqsh-memory-short");
    shortOne << "SELECT LENGTH('a') AS n;\n";
    const ProcessResult small = shellOn(shortOne);
    ASSERT_EQ(small.exitCode, 0) << small.err;
    ASSERT_EQ(small.out, "n\n1\n");
    ASSERT_GT(small.peakResidentKb, 0);

    const std::size_t oneLine = LITERAL_BYTES + 1;
    const std::string result = "n\n" + std::to_string(LITERAL_BYTES) + "\n";
    InputFile sourced("tolqsh-memory-sourced");
    sourced.lengthQuery(oneLine) << "\n";
    struct Case {
        const char* name;
        std::function<void(InputFile&)> write;
        std::string out;
    };
    const Case cases[] = {
        {"one line", [&](InputFile& in) { in.lengthQuery(oneLine) << "\n"; }, result},
        {"one line without a line end", [&](InputFile& in) { in.lengthQuery(oneLine); }, result},
        {"lines of 64 KiB", [&](InputFile& in) { in.lengthQuery(65536) << "\n"; }, result},
        {"two statements, one after the other",
         [&](InputFile& in) { in.lengthQuery(oneLine) << "\n"; in.lengthQuery(oneLine) << "\n"; }, result + result},
        {"read by source", [&](InputFile& in) { in << "source " << sourced.path() << "\n"; }, result},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputFile input("tolqsh-memory-long");
        c.write(input);
        const ProcessResult run = shellOn(input);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        const long beyondShort = run.peakResidentKb - small.peakResidentKb;
        EXPECT_LE(beyondShort * 1024, MOST_TIMES_ITS_SIZE * static_cast<long>(LITERAL_BYTES))
            << "peak resident " << run.peakResidentKb << " KiB against " << small.peakResidentKb
            << " KiB for a short statement";
    }
}

} // namespace
} // namespace tolqsh::testing
