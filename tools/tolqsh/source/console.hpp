#pragma once

// The console the shell writes through: results in the chosen format,
// affected-row counts, elapsed times and failures as the mariadb client
// reports them. It knows nothing of how statements or commands run; the
// statement runner and the commands print through it.

#include "output.hpp"
#include "pager.hpp"

#include <tolq/tolq.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolqsh {

// A failure of the shell's own (bad command, missing table, ...).
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the current exception says, whatever its type.
Failure describeCurrentException();

// Closes a statement or result set when the work with it ends, however it ends.
class CloseOnExit {
public:
    explicit CloseOnExit(const ovra::Reference<ovra::XInterface>& object);
    ~CloseOnExit();
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    ovra::Reference<tolq::XCloseable> closeable_;
};

struct ConsoleSettings {
    OutputFormat format = OutputFormat::Batch;
    bool columnNames = true;
    bool timing = false;
    bool interactive = false; // a person reads it: confirmations are shown
    bool binaryAsHex = false; // binary and BIT values as 0x... (--binary-as-hex)
    bool vertical = false;    // every result vertically (--vertical)
    std::size_t autoVerticalWidth = 0; // --auto-vertical-output: tables wider than this vertically (0: off)
    bool showWarnings = false; // the warnings after each statement (\W, --show-warnings)
    std::string pager;         // results go through this command (empty: straight to the terminal)
    // What \P without a command takes: $PAGER or --pager=CMD, then the last \P CMD;
    // without $PAGER or --pager=CMD, \P alone means stdout, as in the mariadb client.
    std::string defaultPager;
    bool defaultPagerSet = false;
};

class Console {
public:
    using Clock = std::chrono::steady_clock;

    Console(ConsoleSettings settings, Output& out, Output& errors);

    const ConsoleSettings& settings() const { return settings_; }
    void setTiming(bool on) { settings_.timing = on; }
    void setShowWarnings(bool on) { settings_.showWarnings = on; }
    // \P [CMD] and \n, with the mariadb client's confirmations; a script never pages
    // (\P is silent there, \n still confirms, as in the client).
    void setPager(const std::string& command);
    void stopPager();
    Output& out() { return out_; }

    // `title` heads the table on a terminal; the batch and CSV formats leave it out.
    void printTable(std::vector<Column> columns, const std::vector<Row>& rows, Clock::time_point started,
                    const std::string& title = {});
    struct ResultOptions {
        bool vertical = false;   // this result vertically (\G), whatever the format
        bool rewindable = false; // beforeFirst() works: a table is measured in a first pass over the rows
        std::function<std::int64_t()> countWarnings; // the statement's warning count, for the summary line
    };
    void printResultSet(const ovra::Reference<tolq::XResultSet>& resultSet, Clock::time_point started,
                        const ResultOptions& options);
    void printResultSet(const ovra::Reference<tolq::XResultSet>& resultSet, Clock::time_point started) {
        printResultSet(resultSet, started, ResultOptions{});
    }
    // A statement without rows; `count` is its affected-row count when known.
    void printUpdated(std::optional<std::int64_t> count, std::int64_t warnings, Clock::time_point started);
    // Whether the summary lines show counts (only the table format has them).
    bool showsSummaries() const { return settings_.format == OutputFormat::Table; }
    // What came before is flushed first, so that a shared terminal shows it in
    // order. On a terminal the bell follows, as the mariadb client rings it.
    void report(const Failure& failure, std::optional<int> line, std::string_view file = {});
    // A confirmation ("Database changed"), shown to a person only.
    void inform(std::string_view text);
    void flush() { paged_.flush(); }

private:
    std::optional<double> elapsed(Clock::time_point started) const;

    // The pager command of this result: none in a script.
    const std::string& pagerCommand() const;

    ConsoleSettings settings_;
    Output& out_;
    Output& errors_;
    PagedOutput paged_; // results go through it; confirmations and failures straight to out_
    std::unique_ptr<ResultWriter> writer_;
    std::unique_ptr<ResultWriter> verticalWriter_;
};

} // namespace tolqsh
