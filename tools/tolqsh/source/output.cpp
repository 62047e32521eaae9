/*
 * Turns query results, affected-row counts, elapsed times and errors into text for an Output. The
 * factories at the end pick one ResultWriter, which the caller drives through begin(), the rows
 * and end(), or through updated() for a statement without rows. The batch and CSV writers share a
 * base that sends elapsed times to a second Output, so that the data stays clean. The aligned
 * table needs all rows through measure() before the first row(), because its column widths must be
 * final by then. The auto-vertical writer owns a table and a vertical writer and passes the rows
 * of a result to one of them.
 */
#include "output.hpp"

#include "text.hpp"

#include <algorithm>
#include <cmath>

namespace tolqsh {

// Copies runs of plain characters in one append each; plainFrom is the start of the run not copied
// yet. For a, tab, b the tab at index 1 appends "a" and then \t and sets plainFrom to 2, and the
// last append adds "b".
void appendBatchEscaped(std::string& target, std::string_view value) {
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char ch = value[i];
        const char* escape = nullptr;
        switch (ch) {
        case '\0': escape = "\\0"; break;
        case '\t': escape = "\\t"; break;
        case '\n': escape = "\\n"; break;
        case '\\': escape = "\\\\"; break;
        // This continues the for loop, so a plain character skips the appends below and stays in
        // the current run.
        default: continue;
        }
        target.append(value.substr(plainFrom, i - plainFrom));
        target.append(escape);
        plainFrom = i + 1;
    }
    // After an escape at the very end plainFrom equals value.size(), which substr() accepts and
    // answers with an empty view.
    target.append(value.substr(plainFrom));
}

void appendCsvField(std::string& target, std::string_view value) {
    // An empty value is quoted to tell it from NULL, for which CsvWriter::row() writes nothing
    // between the commas.
    const bool quote = value.empty() || value.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quote) {
        target.append(value);
        return;
    }
    target.push_back('"');
    for (char ch : value) {
        // A quote inside the field is doubled, so a"b becomes "a""b".
        if (ch == '"') target.push_back('"');
        target.push_back(ch);
    }
    target.push_back('"');
}

std::string formatElapsed(double seconds) {
    // The negated test also catches NaN, which compares false with everything; it is shown as
    // 0.000 sec, like a negative time.
    if (!(seconds >= 0)) seconds = 0;
    char buffer[64];
    std::string text;
    // Each unit is taken off before the next is computed: 3725.5 gives 1 hour and leaves 125.5,
    // that gives 2 min and leaves 5.5, so the text is "1 hour 2 min 5.500 sec".
    if (seconds >= 3600) {
        const long hours = static_cast<long>(seconds / 3600);
        seconds -= static_cast<double>(hours) * 3600;
        std::snprintf(buffer, sizeof buffer, "%ld %s ", hours, hours == 1 ? "hour" : "hours");
        text += buffer;
    }
    // Once hours are shown the minutes follow even when they are 0: 3605 gives "1 hour 0 min 5.000
    // sec".
    if (!text.empty() || seconds >= 60) {
        const long minutes = static_cast<long>(seconds / 60);
        seconds -= static_cast<double>(minutes) * 60;
        std::snprintf(buffer, sizeof buffer, "%ld min ", minutes);
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.3f sec", seconds);
    return text + buffer;
}

std::string formatError(const Failure& failure, std::optional<int> line, std::string_view file) {
    std::string text = "ERROR";
    // An SQLSTATE brings the code with it even when that is 0; with neither, the text starts with
    // "ERROR: " or goes straight on to the line number.
    if (failure.code != 0 || !failure.sqlState.empty()) text += " " + std::to_string(failure.code);
    if (!failure.sqlState.empty()) text += " (" + failure.sqlState + ")";
    if (line) text += " at line " + std::to_string(*line);
    // The file is named only together with a line, so a file without a line is left out.
    if (line && !file.empty()) text += " in file: '" + std::string(file) + "'";
    text += ": ";
    text += failure.message;
    text += "\n";
    return text;
}

namespace {

// The batch and CSV formats: each line is written as soon as it is complete,
// and the elapsed times go to the diagnostics, out of the data.
class StreamingWriter : public ResultWriter {
public:
    StreamingWriter(bool columnNames, Output& out, Output& diagnostics)
        : columnNames_(columnNames), out_(out), diagnostics_(diagnostics) {}

    // The row count and the warnings are ignored: these formats have no summary line, only the
    // time when timing is on.
    void end(std::size_t, std::optional<double> seconds, std::int64_t) override { writeElapsedLine(seconds); }
    void updated(std::optional<std::int64_t>, std::optional<double> seconds, std::int64_t) override {
        writeElapsedLine(seconds);
    }

protected:
    // Ends the line being built and writes it.
    void writeLine(const char* lineEnd) {
        // line_ is not cleared here, so a derived writer must clear it before it builds the next
        // line.
        line_.append(lineEnd);
        out_.write(line_);
    }

    const bool columnNames_;
    // Shared with the derived writers, which fill it and then call writeLine().
    std::string line_;

private:
    void writeElapsedLine(std::optional<double> seconds) {
        if (seconds) diagnostics_.write("Time: " + formatElapsed(*seconds) + "\n");
    }

    Output& out_;
    Output& diagnostics_;
};

// The mariadb client's --batch output. Like the client, an empty result
// prints nothing at all, not even its header.
class BatchWriter final : public StreamingWriter {
public:
    using StreamingWriter::StreamingWriter;

    void begin(std::vector<Column> columns) override {
        columns_ = std::move(columns);
        // Without column names the header counts as done from the start, so row() skips it.
        headerDone_ = !columnNames_;
    }

    // The header waits for the first row and goes out in the same write, which is how a result
    // without rows stays silent.
    void row(const Row& row) override {
        line_.clear();
        if (!headerDone_) {
            // The client writes column labels unescaped.
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                if (i > 0) line_.push_back('\t');
                line_.append(columns_[i].label);
            }
            line_.push_back('\n');
            headerDone_ = true;
        }
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            if (i > 0) line_.push_back('\t');
            // nulls is read with the index of values, so both vectors must have the same length,
            // as Row::resize() gives them.
            if (row.nulls[i]) line_.append("NULL");
            else appendBatchEscaped(line_, row.values[i]);
        }
        writeLine("\n");
    }

private:
    std::vector<Column> columns_;
    bool headerDone_ = false;
};

// RFC 4180: CRLF line ends; NULL is an empty field, the empty string "".
class CsvWriter final : public StreamingWriter {
public:
    using StreamingWriter::StreamingWriter;

    // Unlike the batch format, the header is written at once, so a result without rows still has
    // its header line.
    void begin(std::vector<Column> columns) override {
        if (!columnNames_) return;
        line_.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) line_.push_back(',');
            appendCsvField(line_, columns[i].label);
        }
        writeLine("\r\n");
    }

    void row(const Row& row) override {
        line_.clear();
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            if (i > 0) line_.push_back(',');
            // The comma is already written, so a NULL just leaves the field empty: the values 1,
            // NULL and the empty string become 1,,"".
            if (!row.nulls[i]) appendCsvField(line_, row.values[i]);
        }
        writeLine("\r\n");
    }
};

// ", 2 warnings" as the summary lines count them; nothing without warnings.
std::string warningCount(std::int64_t warnings) {
    // A negative count is treated like zero.
    if (warnings <= 0) return {};
    return ", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
}

// The line after a result on a terminal: "3 rows in set, 1 warning (0.001 sec)".
std::string resultSummary(std::size_t rowCount, std::optional<double> seconds, std::int64_t warnings) {
    // The text ends with two newlines, which leaves a blank line between this result and what
    // follows.
    std::string text = rowCount == 0 ? std::string("Empty set")
                                     : std::to_string(rowCount) + (rowCount == 1 ? " row in set" : " rows in set");
    text += warningCount(warnings);
    if (seconds) text += " (" + formatElapsed(*seconds) + ")";
    return text + "\n\n";
}

// The mariadb client's vertical output (\G, --vertical): a header line per
// row, then "label: value" lines with the labels right-aligned. Values are
// written as they are, a NUL byte as a blank. Rows are written as they come.
class VerticalWriter final : public ResultWriter {
public:
    VerticalWriter(bool columnNames, bool summaries, Output& out)
        : columnNames_(columnNames), summaries_(summaries), out_(out) {}

    void begin(std::vector<Column> columns) override {
        columns_ = std::move(columns);
        labelWidth_ = 0;
        // The longest label in bytes; row() subtracts each label's size from it, which therefore
        // cannot wrap below zero.
        for (const Column& column : columns_) labelWidth_ = std::max(labelWidth_, column.label.size());
        rowNumber_ = 0;
    }

    void row(const Row& row) override {
        // The number is raised before it is shown, so the rows of each result count from 1.
        line_ = "*************************** " + std::to_string(++rowNumber_) + ". row ***************************\n";
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (columnNames_) {
                // With the labels "id" and "name" the width is 4, so "id" gets two blanks in
                // front.
                line_.append(labelWidth_ - columns_[i].label.size(), ' ');
                line_ += columns_[i].label;
                line_ += ": ";
            }
            // A row with fewer values than columns shows NULL for the rest. The size test must
            // come first, since it guards both lookups.
            if (i >= row.values.size() || row.nulls[i]) {
                line_ += "NULL";
            } else {
                // Only the value just added is searched for NUL bytes, hence the remembered start.
                const std::size_t from = line_.size();
                line_ += row.values[i];
                std::replace(line_.begin() + static_cast<std::ptrdiff_t>(from), line_.end(), '\0', ' ');
            }
            line_.push_back('\n');
        }
        out_.write(line_);
    }

    void end(std::size_t rowCount, std::optional<double> seconds, std::int64_t warnings) override {
        // summary() rather than write() lets the Output treat this line apart: PagedOutput closes
        // the pager first and writes it to the terminal.
        if (summaries_) out_.summary(resultSummary(rowCount, seconds, warnings));
    }

    // Prints nothing for a statement without rows; AutoVerticalWriter hands those to its table
    // writer instead.
    void updated(std::optional<std::int64_t>, std::optional<double>, std::int64_t) override {}

private:
    bool columnNames_;
    bool summaries_;
    Output& out_;
    std::vector<Column> columns_;
    std::size_t labelWidth_ = 0;
    std::size_t rowNumber_ = 0;
    std::string line_;
};

// The mariadb client's aligned table. The widths come from measure(), so
// each row is written as it comes and none is kept.
class TableWriter final : public ResultWriter {
public:
    TableWriter(bool columnNames, Output& out) : columnNames_(columnNames), out_(out) {}

    void begin(std::vector<Column> columns) override {
        columns_ = std::move(columns);
        // The widths start from the labels, or from 0 without column names, and measure() can only
        // widen them.
        widths_.assign(columns_.size(), 0);
        if (columnNames_) {
            for (std::size_t i = 0; i < columns_.size(); ++i) widths_[i] = displayWidth(columns_[i].label);
        }
        started_ = false;
    }

    // Without the measuring pass the widths would cover the labels only, and longer values would
    // push the borders out of line.
    bool measuresFirst() const override { return true; }

    // Terminal cells a line of the table takes.
    std::size_t width() const {
        // One cell for the left bar, then two blanks and a bar per column: the widths 2 and 4 give
        // 1 + 5 + 7 = 13, the length of "| id | name |".
        std::size_t cells = 1;
        for (std::size_t column : widths_) cells += column + 3;
        return cells;
    }

    void measure(const Row& row) override {
        for (std::size_t i = 0; i < row.values.size() && i < widths_.size(); ++i) {
            // The 4 is the width of the word NULL, which row() prints for a null value.
            widths_[i] = std::max(widths_[i], row.nulls[i] ? std::size_t{4} : displayWidth(row.values[i]));
        }
    }

    void row(const Row& row) override {
        line_.clear();
        if (!started_) {
            // The border is built at the first row because the widths are final only then; a
            // result without rows draws no frame.
            border_ = "+";
            for (std::size_t width : widths_) border_.append(width + 2, '-').push_back('+');
            border_.push_back('\n');
            line_ = border_;
            if (columnNames_) {
                line_.push_back('|');
                // Labels are left-aligned even above numeric columns, whose values are
                // right-aligned.
                for (std::size_t i = 0; i < columns_.size(); ++i) appendCell(line_, columns_[i].label, i, false);
                line_.push_back('\n');
                line_ += border_;
            }
            started_ = true;
        }
        line_.push_back('|');
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const bool isNull = i >= row.values.size() || row.nulls[i];
            appendCell(line_, isNull ? std::string_view("NULL") : std::string_view(row.values[i]), i,
                       columns_[i].numeric);
        }
        line_.push_back('\n');
        out_.write(line_);
    }

    void end(std::size_t rowCount, std::optional<double> seconds, std::int64_t warnings) override {
        // begin() does not reset border_, so for an empty result it may still hold the border of
        // an earlier one and must not be written.
        if (rowCount > 0) out_.write(border_);
        out_.summary(resultSummary(rowCount, seconds, warnings));
    }

    // For 2 rows, 1 warning and 0.003 seconds this gives "Query OK, 2 rows affected, 1 warning
    // (0.003 sec)".
    void updated(std::optional<std::int64_t> count, std::optional<double> seconds, std::int64_t warnings) override {
        std::string text = "Query OK";
        if (count) text += ", " + std::to_string(*count) + (*count == 1 ? " row affected" : " rows affected");
        text += warningCount(warnings);
        if (seconds) text += " (" + formatElapsed(*seconds) + ")";
        text += "\n\n";
        out_.write(text);
    }

private:
    void appendCell(std::string& text, std::string_view value, std::size_t column, bool rightAligned) const {
        // std::min() keeps the unsigned subtraction from wrapping when a value is wider than its
        // column: width 3 and value 5 give 3 - 3 = 0, and the value simply sticks out.
        const std::size_t padding = widths_[column] - std::min(widths_[column], displayWidth(value));
        text.push_back(' ');
        if (rightAligned) text.append(padding, ' ');
        // As the mariadb client: a NUL byte shows as a blank, which keeps the table's shape.
        const std::size_t start = text.size();
        text.append(value);
        std::replace(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '\0', ' ');
        if (!rightAligned) text.append(padding, ' ');
        text.append(" |");
    }

    bool columnNames_;
    Output& out_;
    std::vector<Column> columns_;
    std::vector<std::size_t> widths_;
    bool started_ = false; // the header is written
    std::string border_;
    std::string line_;
};

// --auto-vertical-output: the table, or vertical rows when the table would
// be wider than the terminal, decided once the rows are measured.
class AutoVerticalWriter final : public ResultWriter {
public:
    AutoVerticalWriter(bool columnNames, std::size_t terminalWidth, Output& out)
        : table_(columnNames, out), vertical_(columnNames, true, out), terminalWidth_(terminalWidth) {}

    void begin(std::vector<Column> columns) override {
        // The vertical writer gets a copy first; moving into the table before that would leave it
        // without columns.
        vertical_.begin(columns);
        table_.begin(std::move(columns));
        chosen_ = nullptr;
    }
    bool measuresFirst() const override { return true; }
    // Only the table needs the widths, and they also decide between the two layouts.
    void measure(const Row& row) override { table_.measure(row); }
    void row(const Row& row) override { choice().row(row); }
    void end(std::size_t rowCount, std::optional<double> seconds, std::int64_t warnings) override {
        // Without rows the choice falls here, from the label widths alone; both writers then print
        // the same "Empty set" line.
        choice().end(rowCount, seconds, warnings);
    }
    void updated(std::optional<std::int64_t> count, std::optional<double> seconds, std::int64_t warnings) override {
        table_.updated(count, seconds, warnings);
    }

private:
    ResultWriter& choice() {
        // Decided once per result, so that rows and summary come from the same writer; begin()
        // resets it. A table exactly as wide as the terminal still fits: 80 cells on 80 columns
        // stay a table.
        if (chosen_ == nullptr) chosen_ = table_.width() > terminalWidth_ ? static_cast<ResultWriter*>(&vertical_) : &table_;
        return *chosen_;
    }

    TableWriter table_;
    VerticalWriter vertical_;
    std::size_t terminalWidth_;
    ResultWriter* chosen_ = nullptr;
};

} // namespace

std::unique_ptr<ResultWriter> makeVerticalWriter(OutputFormat format, bool columnNames, Output& out) {
    // With the batch and CSV formats the summaries are off and only the rows are written.
    return std::make_unique<VerticalWriter>(columnNames, format == OutputFormat::Table, out);
}

std::unique_ptr<ResultWriter> makeResultWriter(OutputFormat format, bool columnNames, Output& out,
                                               Output& diagnostics) {
    switch (format) {
    case OutputFormat::Batch: return std::make_unique<BatchWriter>(columnNames, out, diagnostics);
    case OutputFormat::Csv: return std::make_unique<CsvWriter>(columnNames, out, diagnostics);
    // The table is returned after the switch, so the function has a result on each path; it does
    // not use diagnostics.
    case OutputFormat::Table: break;
    }
    return std::make_unique<TableWriter>(columnNames, out);
}

std::unique_ptr<ResultWriter> makeAutoVerticalWriter(bool columnNames, std::size_t terminalWidth, Output& out) {
    return std::make_unique<AutoVerticalWriter>(columnNames, terminalWidth, out);
}

} // namespace tolqsh
