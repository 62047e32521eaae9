#pragma once

// How results, affected-row counts and errors are written: the mariadb
// client's batch format, its aligned table, its vertical output, or RFC 4180 CSV.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolqsh {

enum class OutputFormat { Table, Batch, Csv };

// Where text goes: a stdio stream, or a string (tests).
class Output {
public:
    virtual ~Output() = default;
    virtual void write(std::string_view text) = 0;
    virtual void flush() {}
    // The line after a result ("3 rows in set"): the terminal's, never a pager's.
    virtual void summary(std::string_view text) { write(text); }
};

class FileOutput final : public Output {
public:
    explicit FileOutput(std::FILE* file) : file_(file) {}
    void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), file_); }
    void flush() override { std::fflush(file_); }

private:
    std::FILE* file_;
};

class StringOutput final : public Output {
public:
    void write(std::string_view text) override { text_.append(text); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

struct Column {
    std::string label;
    bool numeric = false; // right-aligned in the table
};

// The values of one row as UTF-8 text; a null entry is SQL NULL.
struct Row {
    std::vector<std::string> values;
    std::vector<char> nulls;

    void resize(std::size_t columns) {
        values.resize(columns);
        nulls.resize(columns);
    }
};

// Receives the results of a session in order. `seconds` is the elapsed time
// when timing is shown, std::nullopt otherwise.
// A writer that measuresFirst() (the aligned table) is given every row
// through measure() before the first row(); the others write each row as it
// comes. `warnings` is the statement's warning count.
class ResultWriter {
public:
    virtual ~ResultWriter() = default;
    virtual void begin(std::vector<Column> columns) = 0;
    virtual bool measuresFirst() const { return false; }
    virtual void measure(const Row&) {}
    virtual void row(const Row& row) = 0;
    virtual void end(std::size_t rowCount, std::optional<double> seconds, std::int64_t warnings) = 0;
    // A statement without rows; `count` is its affected-row count when known.
    virtual void updated(std::optional<std::int64_t> count, std::optional<double> seconds, std::int64_t warnings) = 0;
};

// `diagnostics` takes the elapsed times of the batch and CSV formats, which
// keep their data output free of anything else.
std::unique_ptr<ResultWriter> makeResultWriter(OutputFormat format, bool columnNames, Output& out,
                                               Output& diagnostics);

// The table, or vertical rows for a result wider than `terminalWidth` cells.
std::unique_ptr<ResultWriter> makeAutoVerticalWriter(bool columnNames, std::size_t terminalWidth, Output& out);
// Vertical output; with the table format, each result ends with its summary line.
std::unique_ptr<ResultWriter> makeVerticalWriter(OutputFormat format, bool columnNames, Output& out);

// A value as the batch format writes it: NUL, tab, newline and backslash as \0 \t \n \\.
void appendBatchEscaped(std::string& target, std::string_view value);
// A CSV field, quoted when it holds a comma, quote, CR or LF (or is empty).
void appendCsvField(std::string& target, std::string_view value);
// "0.012 sec", "1 min 5.000 sec", as the mariadb client shows elapsed time.
std::string formatElapsed(double seconds);

// An error as the shell reports it.
struct Failure {
    std::int32_t code = 0;
    std::string sqlState;
    std::string message;
};
// "ERROR 1146 (42S02) at line 3: message\n": the code when there is a code or
// an SQLSTATE, the SQLSTATE when there is one, the line when given, and
// " in file: 'F'" after it for a sourced file.
std::string formatError(const Failure& failure, std::optional<int> line, std::string_view file = {});

} // namespace tolqsh
