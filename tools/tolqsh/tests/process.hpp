#pragma once

// Runs programs for the tests: tolqsh itself and the mariadb client.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tolqsh::testing {

struct ProcessResult {
    int exitCode = -1;   // when the process exited
    int signal = 0;      // when a signal ended it
    // The most memory it had resident at once (ru_maxrss). A spawned child's
    // count starts from its parent's peak, so only a figure above that is its own.
    long peakResidentKb = 0;
    std::string out;
    std::string err;
};

// Runs `argv` with `input` on its standard input; extra environment entries
// replace or add variables. Fails the calling test (and kills the process)
// after the timeout.
ProcessResult run(const std::vector<std::string>& argv, const std::string& input = {},
                  const std::map<std::string, std::string>& environment = {},
                  std::chrono::seconds timeout = std::chrono::seconds(120));

// Runs `argv` with the file `inputPath` as its standard input.
ProcessResult runOnFile(const std::vector<std::string>& argv, const std::string& inputPath,
                        const std::map<std::string, std::string>& environment = {},
                        std::chrono::seconds timeout = std::chrono::seconds(120));

// A running process whose standard input stays open, read as it writes
// (or is the file `inputPath`, when one is given).
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {},
            const std::string& inputPath = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    void write(const std::string& text);
    // Reads standard output until it contains `text`; false after the timeout.
    bool waitForOutput(const std::string& text, std::chrono::seconds timeout);
    // Waits for the end; the result's out holds all output read.
    ProcessResult wait(std::chrono::seconds timeout);

private:
    void readAvailable(int timeoutMs);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    ProcessResult result_;
};

// A process on a pseudo-terminal of its own: standard input, output and
// error are the terminal, as for a person at a keyboard.
class TerminalProcess {
public:
    TerminalProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);
    ~TerminalProcess();
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    void type(const std::string& text);
    // Reads the screen output until it contains `text` (searched after `from`).
    bool waitForOutput(const std::string& text, std::chrono::seconds timeout, std::size_t from = 0);
    const std::string& output() const { return output_; }
    // Types `keys` (a line ends with "\r", Ctrl-C is "\x03") and reads until
    // `expected` shows after them; false after the timeout.
    bool typeAndWaitFor(const std::string& keys, const std::string& expected,
                        std::chrono::seconds timeout = std::chrono::seconds(30));
    // Waits until the line editor has the terminal (not in canonical mode)
    // and the program sleeps waiting for a key; false after the timeout.
    // Keys typed before that meet the terminal's own line discipline, which
    // echoes them itself.
    bool waitUntilEditing(std::chrono::seconds timeout);
    // The screen since the last typeAndWaitFor, for failure messages.
    std::string sinceTyped() const { return output_.substr(std::min(typedAt_, output_.size())); }
    ProcessResult wait(std::chrono::seconds timeout);

private:
    void readAvailable(int timeoutMs);

    pid_t pid_ = -1;
    int terminal_ = -1;
    std::string output_;
    std::size_t typedAt_ = 0;
};

// The program's path, from the build.
std::string tolqshProgram();

// Pids of live processes whose command line contains `text`.
std::vector<pid_t> processesMentioning(const std::string& text);

// Waits until process `pid`'s main thread blocks in a read of its standard
// input (between statements it may still count one as running); false after
// the timeout.
bool waitUntilReading(pid_t pid, std::chrono::seconds timeout);

} // namespace tolqsh::testing
