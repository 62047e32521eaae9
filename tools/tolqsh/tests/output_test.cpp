// The result formats, the error line and the width of terminal text.

#include "output.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

namespace tolqsh {
namespace {

// An absent value sets the null flag and leaves the text empty, so NULL and an empty string differ
// only in nulls.
Row makeRow(std::vector<std::optional<std::string>> values) {
    Row row;
    row.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        row.nulls[i] = !values[i];
        if (values[i]) row.values[i] = *values[i];
    }
    return row;
}

// Keeps the two streams apart, so that a test can tell result data from remarks such as the
// timing.
struct Written {
    std::string out;
    std::string diagnostics;
};

// Writes one result and one update count through a writer of the format.
Written writeSample(OutputFormat format, bool columnNames, std::optional<double> seconds,
                    const std::vector<Row>& rows) {
    StringOutput out;
    StringOutput diagnostics;
    // The writer is driven in a fixed order: begin, measure for all rows if it asks for that, row
    // for each, then end. The flag beside each column name makes the table format align it to the
    // right.
    const auto writer = makeResultWriter(format, columnNames, out, diagnostics);
    writer->begin({{"id", true}, {"name", false}, {"note", false}});
    // A format that needs the widest value of a column must see all rows before it writes the
    // first one.
    if (writer->measuresFirst()) {
        for (const Row& row : rows) writer->measure(row);
    }
    for (const Row& row : rows) writer->row(row);
    writer->end(rows.size(), seconds, 0);
    writer->updated(3, seconds, 0);
    return {out.text(), diagnostics.text()};
}

// The values hit the awkward cases: multi-byte text, NULL, tab, newline, backslash and an empty
// string. The length 5 is needed for the last one, since a plain literal would end at its NUL
// byte.
const std::vector<Row>& sampleRows() {
    static const std::vector<Row> rows = {
        makeRow({"1", "Zoë", std::nullopt}),
        makeRow({"22", "日本", "a\tb\nc\\d"}),
        makeRow({"3", "", std::string("nul\0x", 5)}),
    };
    return rows;
}

TEST(BatchFormat, EscapesValuesNotLabels) {
    // The tab, newline, backslash and NUL byte inside values become two-character escapes, so each
    // row stays on one line. The update count that writeSample also reports leaves no trace here.
    const Written w = writeSample(OutputFormat::Batch, true, std::nullopt, sampleRows());
    EXPECT_EQ(w.out, std::string("id\tname\tnote\n"
                                 "1\tZoë\tNULL\n"
                                 "22\t日本\ta\\tb\\nc\\\\d\n"
                                 "3\t\tnul\\0x\n"));
    EXPECT_EQ(w.diagnostics, "");
}

TEST(BatchFormat, EmptyResultPrintsNothingAndSkipColumnNames) {
    // With no rows even the header is left out, although column names are on.
    EXPECT_EQ(writeSample(OutputFormat::Batch, true, std::nullopt, {}).out, "");
    EXPECT_EQ(writeSample(OutputFormat::Batch, false, std::nullopt, {makeRow({"1", "a", std::nullopt})}).out,
              "1\ta\tNULL\n");
}

TEST(BatchFormat, TimingGoesToDiagnostics) {
    const Written w = writeSample(OutputFormat::Batch, true, 0.25, {makeRow({"1", "a", "b"})});
    EXPECT_EQ(w.out, "id\tname\tnote\n1\ta\tb\n");
    // Two lines appear because end and updated each report their own time.
    EXPECT_EQ(w.diagnostics, "Time: 0.250 sec\nTime: 0.250 sec\n");
}

TEST(CsvFormat, QuotesWhereNeededAndTellsNullFromEmpty) {
    // NULL becomes an empty field and an empty string a quoted one, which keeps them
    // distinguishable. Commas, quotes and either line end character force quoting, and quotes are
    // doubled.
    const std::vector<Row> rows = {
        makeRow({"1", "plain", std::nullopt}),
        makeRow({"2", "", "a,b"}),
        makeRow({"3", "say \"hi\"", "line1\nline2"}),
        makeRow({"4", "cr\r", "日本"}),
    };
    const Written w = writeSample(OutputFormat::Csv, true, std::nullopt, rows);
    EXPECT_EQ(w.out, "id,name,note\r\n"
                     "1,plain,\r\n"
                     "2,\"\",\"a,b\"\r\n"
                     "3,\"say \"\"hi\"\"\",\"line1\nline2\"\r\n"
                     "4,\"cr\r\",日本\r\n");
    // Unlike the batch format, CSV writes the header even for an empty result.
    EXPECT_EQ(writeSample(OutputFormat::Csv, true, std::nullopt, {}).out, "id,name,note\r\n");
    EXPECT_EQ(writeSample(OutputFormat::Csv, false, std::nullopt, {}).out, "");
}

TEST(TableFormat, AlignsByDisplayWidth) {
    // Padding has to count terminal cells, not bytes: 日本x is 7 bytes but 5 cells, so its column is
    // 5 wide and the frame has 7 dashes. Zoë fills 3 cells and gets 2 blanks of padding.
    const std::vector<Row> rows = {makeRow({"1", "Zoë", std::nullopt}), makeRow({"22", "日本x", "ab"})};
    const Written w = writeSample(OutputFormat::Table, true, 0.0123, rows);
    EXPECT_EQ(w.out, "+----+-------+------+\n"
                     "| id | name  | note |\n"
                     "+----+-------+------+\n"
                     "|  1 | Zoë   | NULL |\n"
                     "| 22 | 日本x | ab   |\n"
                     "+----+-------+------+\n"
                     "2 rows in set (0.012 sec)\n"
                     "\n"
                     "Query OK, 3 rows affected (0.012 sec)\n"
                     "\n");
}

TEST(TableFormat, SummariesWithoutTimingAndHeader) {
    EXPECT_EQ(writeSample(OutputFormat::Table, true, std::nullopt, {}).out,
              "Empty set\n\nQuery OK, 3 rows affected\n\n");
    // Without a header the widths come from the values alone, here one cell each.
    EXPECT_EQ(writeSample(OutputFormat::Table, false, std::nullopt, {makeRow({"7", "a", "b"})}).out,
              "+---+---+---+\n| 7 | a | b |\n+---+---+---+\n1 row in set\n\nQuery OK, 3 rows affected\n\n");

    StringOutput out;
    StringOutput diagnostics;
    const auto writer = makeResultWriter(OutputFormat::Table, true, out, diagnostics);
    // The arguments are the affected rows, the seconds and the warnings. A missing row count
    // leaves only "Query OK", zero warnings are not mentioned, and a count of 1 takes the
    // singular.
    writer->updated(1, std::nullopt, 0);
    writer->updated(std::nullopt, 1.5, 0);
    writer->updated(2, 0.25, 1);
    writer->updated(0, std::nullopt, 3);
    writer->begin({{"c", true}});
    writer->end(0, 0.5, 2);
    EXPECT_EQ(out.text(), "Query OK, 1 row affected\n\nQuery OK (1.500 sec)\n\n"
                          "Query OK, 2 rows affected, 1 warning (0.250 sec)\n\n"
                          "Query OK, 0 rows affected, 3 warnings\n\n"
                          "Empty set, 2 warnings (0.500 sec)\n\n");
}

TEST(ErrorLine, FormsOfTheMariadbClient) {
    EXPECT_EQ(formatError({1146, "42S02", "Table 't.nope' doesn't exist"}, std::nullopt),
              "ERROR 1146 (42S02): Table 't.nope' doesn't exist\n");
    EXPECT_EQ(formatError({1146, "42S02", "Table 't.nope' doesn't exist"}, 3),
              "ERROR 1146 (42S02) at line 3: Table 't.nope' doesn't exist\n");
    // Driver errors: an index error has no SQLSTATE, a missing feature code 0.
    EXPECT_EQ(formatError({1, "", "Parameter index out of range"}, 2), "ERROR 1 at line 2: Parameter index out of range\n");
    EXPECT_EQ(formatError({0, "HYC00", "OConnection::prepareCall: feature not implemented."}, std::nullopt),
              "ERROR 0 (HYC00): OConnection::prepareCall: feature not implemented.\n");
    // Code 0 is left out only when there is no SQLSTATE either; with HYC00 above it is printed.
    EXPECT_EQ(formatError({0, "", "unknown command '\\x'"}, 1), "ERROR at line 1: unknown command '\\x'\n");
}

TEST(Elapsed, FormatsLikeTheClient) {
    EXPECT_EQ(formatElapsed(0), "0.000 sec");
    // Rounds to milliseconds. Larger times are split: 65.5 is 1 min and 5.5 sec, 3725 is 3600 +
    // 120 + 5. A negative time counts as zero.
    EXPECT_EQ(formatElapsed(0.0126), "0.013 sec");
    EXPECT_EQ(formatElapsed(65.5), "1 min 5.500 sec");
    EXPECT_EQ(formatElapsed(3725), "1 hour 2 min 5.000 sec");
    EXPECT_EQ(formatElapsed(-1), "0.000 sec");
}

TEST(DisplayWidth, CountsTerminalCells) {
    const struct {
        const char* text;
        std::size_t width;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"Zoë", 3},
        {"e\xCC\x81", 1}, // e + combining acute
        {"日本", 4},
        {"한국어", 6},
        {"ＡＢ", 4}, // fullwidth
        {"\xF0\x9F\x98\x80", 2}, // emoji
        {"\xFF\xFE", 2},         // invalid bytes: one cell each
        {"\xE6\x97", 2},         // truncated sequence
    };
    for (const auto& c : cases) EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
}

TEST(Utf8, RoundTripsThroughHostStrings) {
    // The emoji lies beyond the 16-bit range and the last text contains a NUL byte, so neither may
    // be split or cut short. The "x" checks that appendUtf8 keeps what the string already held.
    for (const std::string& text : {std::string("plain"), std::string("Zoë 日本 \xF0\x9F\x98\x80"), std::string("a\0b", 3)}) {
        std::string appended = "x";
        appendUtf8(appended, fromUtf8(text));
        EXPECT_EQ(appended, "x" + text);
        EXPECT_EQ(toUtf8(fromUtf8(text)), text);
    }
}

} // namespace
} // namespace tolqsh
