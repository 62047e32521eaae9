// The statement splitter.

#include "splitter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tolqsh {

// Readable pieces in failure messages (found by argument-dependent lookup).
void PrintTo(const Piece& piece, std::ostream* os) {
    *os << (piece.kind == Piece::Kind::Command ? "command" : "statement") << "@" << piece.line << " [" << piece.text
        << "]";
}

namespace {

using Kind = Piece::Kind;

// Lines count from 1. The fourth member of Piece is left at its default here and in command();
// only vertical() sets it.
Piece statement(std::string text, int line) { return {Kind::Statement, std::move(text), line}; }
Piece command(std::string text, int line) { return {Kind::Command, std::move(text), line}; }
// Expected form of a statement ended by \G: the kind stays Statement and the fourth member is
// true. The terminator is not part of the text, so "SELECT 1\G" is written here as
// vertical("SELECT 1", 1).
Piece vertical(std::string text, int line) { return {Kind::Statement, std::move(text), line, true}; }

struct SplitCase {
    const char* name;
    std::string input;
    std::vector<Piece> expected;
};

// Built on the first call and shared by the whole-text and the slicing test, so a new row is
// checked both ways. The returned reference stays valid for as long as the tests run.
const std::vector<SplitCase>& splitCases() {
    static const std::vector<SplitCase> cases = {
        {"two statements", "SELECT 1; SELECT 2;", {statement("SELECT 1", 1), statement("SELECT 2", 1)}},
        {"last without semicolon", "SELECT 1;\nSELECT 2", {statement("SELECT 1", 1), statement("SELECT 2", 2)}},
        {"empty statements dropped", ";;  ; \n;", {}},
        {"line of first text", "SELECT 1;\n\n  SELECT *\nFROM t;", {statement("SELECT 1", 1), statement("SELECT *\nFROM t", 3)}},
        {"semicolon in single quotes", "SELECT 'a;b'; SELECT 2", {statement("SELECT 'a;b'", 1), statement("SELECT 2", 1)}},
        {"doubled single quote", "SELECT 'it''s;'; X", {statement("SELECT 'it''s;'", 1), statement("X", 1)}},
        {"backslash escape in literal", "SELECT 'a\\';b'; X", {statement("SELECT 'a\\';b'", 1), statement("X", 1)}},
        {"escaped backslash ends before quote", "SELECT 'a\\\\'; X", {statement("SELECT 'a\\\\'", 1), statement("X", 1)}},
        {"double-quoted identifier", "SELECT \"a;b\"\"c;\" FROM t; X", {statement("SELECT \"a;b\"\"c;\" FROM t", 1), statement("X", 1)}},
        {"backtick identifier", "SELECT `a;``b` FROM t; X", {statement("SELECT `a;``b` FROM t", 1), statement("X", 1)}},
        {"literal across lines", "SELECT 'a\n;b';\nX", {statement("SELECT 'a\n;b'", 1), statement("X", 3)}},
        {"dash comment", "SELECT 1 -- no; split\n; X", {statement("SELECT 1 -- no; split", 1), statement("X", 2)}},
        {"dash without blank is minus", "SELECT 1--1; X", {statement("SELECT 1--1", 1), statement("X", 1)}},
        {"dash comment at end", "SELECT 1; --", {statement("SELECT 1", 1)}},
        {"hash comment", "SELECT 1 # c;\n; X", {statement("SELECT 1 # c;", 1), statement("X", 2)}},
        {"block comment", "SELECT /* ; */ 1; X", {statement("SELECT /* ; */ 1", 1), statement("X", 1)}},
        {"leading comments dropped", "-- intro;\n/* a;\nb */ SELECT 1;", {statement("SELECT 1", 3)}},
        {"comment only", "-- just a comment\n/* and ; another */", {}},
        {"executable comment is text", "/*!40101 SET NAMES utf8 */;", {statement("/*!40101 SET NAMES utf8 */", 1)}},
        {"mariadb executable comment is text", "/*M!100616 SET @a=1 */;", {statement("/*M!100616 SET @a=1 */", 1)}},
        {"quote inside comment", "SELECT 1 /* it's */; X", {statement("SELECT 1 /* it's */", 1), statement("X", 1)}},
        {"comment marks inside literal", "SELECT '-- x; /*'; X", {statement("SELECT '-- x; /*'", 1), statement("X", 1)}},
        {"command takes its line", "\\bind 1 'a; b'\nSELECT ?;", {command("\\bind 1 'a; b'", 1), statement("SELECT ?", 2)}},
        {"command after statement", "SELECT 1; \\dt\n\\q", {statement("SELECT 1", 1), command("\\dt", 1), command("\\q", 2)}},
        {"command trailing semicolon dropped", "\\dt;\n\\d t ;\n", {command("\\dt", 1), command("\\d t", 2)}},
        {"quoted semicolon kept in command", "\\bind ';'\n", {command("\\bind ';'", 1)}},
        {"\\g ends a statement", "SELECT 1 \\g;", {statement("SELECT 1", 1)}},
        {"\\g mid-line", "SELECT 1 \\g SELECT 2;", {statement("SELECT 1", 1), statement("SELECT 2", 1)}},
        {"\\G ends a vertical statement", "SELECT 1\\G\nSELECT\n2\\G", {vertical("SELECT 1", 1), vertical("SELECT\n2", 2)}},
        {"\\c clears the statement", "SELECT 1 \\c SELECT 2;", {statement("SELECT 2", 1)}},
        {"\\c across lines", "SELECT\n1 \\c\nSELECT 2;", {statement("SELECT 2", 3)}},
        {"\\q abandons the statement", "SELECT 1 \\q", {command("\\q", 1)}},
        {"backslash in literal is text", "SELECT 'a\\g' \\g", {statement("SELECT 'a\\g'", 1)}},
        {"backslash in comment is text", "SELECT 1 /* \\g */;", {statement("SELECT 1 /* \\g */", 1)}},
        {"\\N is null", "SELECT \\N;", {statement("SELECT \\N", 1)}},
        {"backslash at line end is dropped", "SELECT 1 \\\n;", {statement("SELECT 1", 1)}},
        {"command inside a statement runs first", "SELECT\n1 \\dt\n;", {command("\\dt", 2), statement("SELECT\n1", 1)}},
        {"command argument ends at the delimiter", "\\. f.sql; SELECT 1;", {command("\\. f.sql", 1), statement("SELECT 1", 1)}},
        {"unknown command", "\\z\n\\xyz 1;", {command("\\z", 1), command("\\xyz", 2), statement("1", 2)}},
        {"named commands", "help\nexit\n  QUIT  \n?\n", {command("\\?", 1), command("\\q", 2), command("\\q", 3), command("\\?", 4)}},
        {"named commands with arguments", "source file.sql\nuse db\nhelp contents\n",
         {command("\\. file.sql", 1), command("\\u db", 2), command("\\? contents", 3)}},
        {"named commands as statements", "use db;\nexit;", {command("\\u db", 1), command("\\q", 2)}},
        {"warnings commands", "warnings\n\\w\nnowarning\n\\W", {command("\\W", 1), command("\\w", 2), command("\\w", 3), command("\\W", 4)}},
        {"named command only where a statement begins", "SELECT\nexit\n;", {statement("SELECT\nexit", 1)}},
        {"named word with other text is a statement", "exit now;\nuse", {statement("exit now", 1), command("\\u", 2)}},
        {"delimiter", "DELIMITER ;;\nCREATE PROCEDURE p() BEGIN SELECT 1; END;;\nDELIMITER ;\nSELECT 2;",
         {statement("CREATE PROCEDURE p() BEGIN SELECT 1; END", 2), statement("SELECT 2", 4)}},
        {"delimiter of several characters", "delimiter $$\nSELECT 1; SELECT ';;$$' $$ \\dt\n",
         {statement("SELECT 1; SELECT ';;$$'", 2), command("\\dt", 2)}},
        {"prompt keeps its blanks", "\\R a \\d> \nprompt  b> \n\\R\n", {command("\\R a \\d> ", 1), command("\\R  b> ", 2), command("\\R ", 3)}},
        {"quoted delimiter", "delimiter '//'\nSELECT 1//", {statement("SELECT 1", 2)}},
        {"bad delimiters", "delimiter\ndelimiter \\x\nSELECT 1;", {command("\\delimiter", 1), command("\\delimiter \\x", 2), statement("SELECT 1", 3)}},
        {"command after comment line", "-- c\n\\dt", {command("\\dt", 2)}},
        {"unterminated literal runs to end", "SELECT 'abc;\n", {statement("SELECT 'abc;", 1)}},
        {"crlf line ends", "SELECT 1;\r\nSELECT 2;\r\n", {statement("SELECT 1", 1), statement("SELECT 2", 2)}},
        {"multibyte text", "SELECT 'é;日本'; X", {statement("SELECT 'é;日本'", 1), statement("X", 1)}},
    };
    return cases;
}

TEST(StatementSplitter, SplitsWholeTexts) {
    for (const SplitCase& c : splitCases()) {
        // Adds the row's name to a failure message; without it a mismatch would not tell which row
        // it came from.
        SCOPED_TRACE(c.name);
        // Compares count, order and contents in one go. A failed row does not stop the loop, so
        // one run reports each bad row.
        EXPECT_EQ(splitStatements(c.input), c.expected);
    }
}

// The terminal and scripts feed line by line; the answer must not depend on the slicing.
TEST(StatementSplitter, SlicingDoesNotChangeTheResult) {
    for (const SplitCase& c : splitCases()) {
        SCOPED_TRACE(c.name);
        // Different sizes cut in different places. "SELECT 1--1; X" in twos delivers "--" whole,
        // while in threes it arrives as " 1-" and "-1;", so the splitter has to remember the first
        // dash. Size 1 cuts through each token of several characters, including escapes, \r\n and
        // multibyte letters.
        for (std::size_t sliceSize : {1u, 2u, 3u}) {
            // A new splitter for each size, since input can change lasting state: one row switches
            // the delimiter to $$ and never switches it back.
            StatementSplitter splitter;
            std::vector<Piece> pieces;
            for (std::size_t at = 0; at < c.input.size(); at += sliceSize) {
                // substr shortens the last slice when fewer characters remain, and the loop
                // condition keeps its start inside the text.
                splitter.feed(std::string_view(c.input).substr(at, sliceSize));
                for (Piece& piece : splitter.take()) pieces.push_back(std::move(piece));
            }
            // Text still open at the end, such as the final "SELECT 2" without a semicolon, comes
            // out here. Pieces already taken must not be returned again, or they would appear
            // twice in the list.
            for (Piece& piece : splitter.finish()) pieces.push_back(std::move(piece));
            EXPECT_EQ(pieces, c.expected) << "slices of " << sliceSize;
        }
    }
}

TEST(StatementSplitter, PendingWhileAStatementIsOpen) {
    StatementSplitter splitter;
    EXPECT_FALSE(splitter.pending());
    // The semicolon lies inside the open literal, so it completes nothing and take() has to come
    // back empty.
    splitter.feed("SELECT 'a;\n");
    EXPECT_TRUE(splitter.take().empty());
    EXPECT_TRUE(splitter.pending()) << "inside a literal";
    splitter.feed("b';\n");
    EXPECT_EQ(splitter.take(), std::vector<Piece>{statement("SELECT 'a;\nb'", 1)});
    EXPECT_FALSE(splitter.pending());
    // No statement text has been seen, but an open comment still counts as pending because more
    // input is needed to close it.
    splitter.feed("/* open\n");
    EXPECT_TRUE(splitter.pending()) << "inside a block comment";
    EXPECT_EQ(splitter.openContext(), sqlscan::Context::BlockComment);
    // Closing the block comment leaves just a finished dash comment, which starts no statement, so
    // nothing is awaited any more.
    splitter.feed("*/ -- done\n");
    EXPECT_FALSE(splitter.pending()) << "only comments seen";
}

TEST(StatementSplitter, ContinuationPromptShowsWhatIsOpen) {
    // Each prompt is seven characters wide, so continued lines stay aligned whichever context is
    // open. The last row has a comment with no statement before it and expects the same prompt as
    // a comment within one.
    const struct {
        const char* input;
        const char* prompt;
    } cases[] = {
        {"SELECT\n", "    -> "}, {"SELECT 'a\n", "    '> "}, {"SELECT \"a\n", "    \"> "},
        {"SELECT `a\n", "    `> "}, {"SELECT /* a\n", "   /*> "}, {"/* a\n", "   /*> "},
    };
    for (const auto& c : cases) {
        StatementSplitter splitter;
        splitter.feed(c.input);
        EXPECT_TRUE(splitter.pending()) << c.input;
        // Compares the characters of the two C strings, not their addresses.
        EXPECT_STREQ(continuationPrompt(splitter.openContext()), c.prompt) << c.input;
    }
}

TEST(StatementSplitter, ClearAbandonsTheStatement) {
    StatementSplitter splitter;
    splitter.feed("SELECT 'open\n");
    splitter.feed("SELECT");
    splitter.clear();
    EXPECT_FALSE(splitter.pending());
    splitter.feed("SELECT 2;\n");
    EXPECT_EQ(splitter.take(), std::vector<Piece>{statement("SELECT 2", 2)});
}

// Random texts of the characters that steer the splitter: whatever the input,
// splitting never fails, yields trimmed non-empty pieces on lines that exist,
// and answers the same whether the text comes whole or in slices.
TEST(StatementSplitter, RandomTextsSplitTheSameInAnySlicing) {
    // Comment marks are entries of their own so that they turn up often. The two-byte letter lets
    // slices of one byte cut through a character. The letters a, b and d cannot spell a delimiter
    // command, so the delimiter stays the same in each round.
    static constexpr std::string_view alphabet[] = {";", "'", "\"", "`", "\\", "-", "--", "#", "/", "*", "/*",
                                                    "*/", "/*!", "\n", " ", "a", "b", "\\d", "\xc3\xa9", "\t"};
    // A fixed start value gives the same texts on each run, so a failure can be repeated.
    std::uint32_t seed = 20261221;
    // Relies on unsigned 32-bit arithmetic wrapping around, which is well defined. The capture is
    // by reference so that each call moves the sequence on.
    const auto nextRandom = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // From 0 to 39 parts, so empty text is covered too.
        const int parts = static_cast<int>(nextRandom() % 40);
        for (int i = 0; i < parts; ++i) text += alphabet[nextRandom() % std::size(alphabet)];
        SCOPED_TRACE(text);
        // Random text has no written expectation, so this result is checked for general rules and
        // then serves as the reference for the slices.
        const std::vector<Piece> whole = splitStatements(text);
        // An upper bound: text after the last newline counts as a line even when there is none, so
        // "a\n" gives 2.
        const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        for (const Piece& piece : whole) {
            EXPECT_FALSE(piece.text.empty());
            EXPECT_GE(piece.line, 1);
            EXPECT_LE(piece.line, lines);
        }
        // Five bytes is more than the longest alphabet entry, so one slice can hold several marks
        // and still cut another in two.
        for (std::size_t sliceSize : {1u, 5u}) {
            StatementSplitter splitter;
            std::vector<Piece> pieces;
            for (std::size_t at = 0; at < text.size(); at += sliceSize) {
                splitter.feed(std::string_view(text).substr(at, sliceSize));
                for (Piece& piece : splitter.take()) pieces.push_back(std::move(piece));
            }
            for (Piece& piece : splitter.finish()) pieces.push_back(std::move(piece));
            // Ends the test at the first differing text, unlike the EXPECT checks above, which let
            // the loop go on.
            ASSERT_EQ(pieces, whole) << "slices of " << sliceSize;
        }
    }
}

} // namespace
} // namespace tolqsh
