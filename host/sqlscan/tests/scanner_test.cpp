// The SQL lexical scanner: where literals, names and comments end, in whole
// texts and in text that stops mid-decision.

#include <sqlscan/scanner.hpp>

#include <gtest/gtest.h>

#include <string>

namespace sqlscan {
namespace {

// The context after scanning all of `text` as complete.
Context contextAfter(std::string_view text, Rules rules = {}) {
    // Scanning starts as if outside any literal or comment, so empty text also ends in Code.
    Context context = Context::Code;
    // The loop header has no increment because each step tells how many bytes it took; a step of
    // length zero would loop forever.
    for (std::size_t at = 0; at < text.size();) {
        // The result is dereferenced unchecked. That relies on the text being passed as complete,
        // since a step may come back empty only while more bytes could follow.
        const Step next = *step(text, at, context, true, rules);
        context = next.next;
        at += next.length;
    }
    return context;
}

// The C++ escapes hide one level: the third case is SELECT 'a\', where the backslash takes the
// quote and the string stays open. In the fourth, the first backslash escapes the second, so the
// quote closes it.
TEST(Scanner, ContextAtTheEndOfText) {
    const struct {
        const char* text;
        Context context;
    } cases[] = {
        {"SELECT 1", Context::Code},
        {"SELECT 'a", Context::SingleQuote},
        {"SELECT 'a\\'", Context::SingleQuote},
        {"SELECT 'a\\\\'", Context::Code},
        {"SELECT 'it''s'", Context::Code},
        {"SELECT \"a\\\"", Context::Code}, // names know no backslash escapes
        {"SELECT `a``b", Context::Backtick},
        {"SELECT 1 -- x", Context::LineComment},
        {"SELECT 1 --x", Context::Code},
        {"SELECT 1 --", Context::LineComment},
        {"SELECT 1 --\tx", Context::LineComment},
        {"# x\nSELECT", Context::Code},
        {"/* a ' b", Context::BlockComment},
        {"/* a */ '", Context::SingleQuote},
        {"/* a **/", Context::Code},
        {"SELECT '-- /*'", Context::Code},
        {"SELECT /* 'x */", Context::Code},
    };
    for (const auto& c : cases) EXPECT_EQ(contextAfter(c.text), c.context) << c.text;
}

// Both lines scan SELECT 'a\' and differ only in the first flag of Rules: when false, the quote
// closes the string; when true, it is escaped.
TEST(Scanner, WithoutBackslashEscapesABackslashIsAByte) {
    EXPECT_EQ(contextAfter("SELECT 'a\\'", Rules{false}), Context::Code);
    EXPECT_EQ(contextAfter("SELECT 'a\\'", Rules{true}), Context::SingleQuote);
}

// Without ANSI_QUOTES "..." is a string: a backslash escapes its quote.
TEST(Scanner, WithoutAnsiQuotesDoubleQuotesAreAString) {
    // The first flag turns backslash escapes on, the second makes "..." a name. Only true with
    // false leaves the text open; with both false it is a string whose backslash is an ordinary
    // byte.
    EXPECT_EQ(contextAfter("SELECT \"a\\\"", Rules{true, false}), Context::DoubleQuote);
    EXPECT_EQ(contextAfter("SELECT \"a\\\"", Rules{true, true}), Context::Code) << "a name knows no escapes";
    EXPECT_EQ(contextAfter("SELECT \"a\\\"", Rules{false, false}), Context::Code);
}

// A decision that needs a byte not yet there waits, unless the text is complete.
TEST(Scanner, WaitsForTheByteADecisionNeeds) {
    // Each case names its starting context, because a lone backslash or star is undecided only
    // inside a string or a block comment.
    const struct {
        const char* text;
        Context context;
    } cases[] = {
        {"-", Context::Code}, {"--", Context::Code}, {"/", Context::Code}, {"/*", Context::Code},
        {"/*M", Context::Code}, {"\\", Context::SingleQuote}, {"*", Context::BlockComment},
    };
    for (const auto& c : cases) {
        const std::string_view text = c.text;
        const std::size_t at = 0;
        EXPECT_FALSE(step(text, at, c.context, false)) << text;
        EXPECT_TRUE(step(text, at, c.context, true)) << text;
    }
    EXPECT_TRUE(step("-1", 0, Context::Code, false));
    EXPECT_TRUE(step("/*x", 0, Context::Code, false));
}

TEST(Scanner, ExecutableCommentsAreMarked) {
    EXPECT_TRUE(step("/*!40101 x */", 0, Context::Code, true)->executable);
    EXPECT_TRUE(step("/*M!100100 x */", 0, Context::Code, true)->executable);
    EXPECT_FALSE(step("/*Mx */", 0, Context::Code, true)->executable);
    EXPECT_FALSE(step("/* ! */", 0, Context::Code, true)->executable);
}

// Each text is read in both modes, but only the skipping run is given "(" to pass over, so
// "((SELECT 1))" yields no word when entering. The word keeps its case, as "call" shows.
TEST(Scanner, FirstWord) {
    const struct {
        const char* text;
        const char* skipping;  // executable comments skipped, "(" passed over
        const char* entering;  // executable comments entered
    } cases[] = {
        {"SELECT 1", "SELECT", "SELECT"},
        {"  \n\tcall p()", "call", "call"},
        {"-- c\n# d\n/* e */ CALL p", "CALL", "CALL"},
        {"((SELECT 1))", "SELECT", ""},
        {"/*!50000 CALL p() */", "", "CALL"},
        {"/*M!100100 CALL p() */", "", "CALL"},
        {"/*!40101 SET x */ SELECT 1", "SELECT", "SET"},
        {"/* open", "", ""},
        {"--x", "", ""},
        {"'CALL'", "", ""},
        {"calling", "calling", "calling"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstWord(c.text, ExecutableComments::Skip, "("), c.skipping) << c.text;
        EXPECT_EQ(firstWord(c.text, ExecutableComments::Enter), c.entering) << c.text;
    }
}

// The match ignores case and needs a whole word, so t_RETURNING does not count. Executable
// comments are searched, ordinary ones are not.
TEST(Scanner, ContainsWordOutsideLiteralsAndComments) {
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"DELETE FROM t RETURNING id", true},
        {"delete from t returning id", true},
        {"DELETE FROM t WHERE a = 'RETURNING'", false},
        {"DELETE FROM t WHERE a = 'x\\' RETURNING'", false},
        {"DELETE FROM \"RETURNING\"", false},
        {"DELETE FROM `RETURNING`", false},
        {"DELETE FROM t -- RETURNING", false},
        {"DELETE FROM t # RETURNING", false},
        {"DELETE FROM t /* RETURNING */", false},
        {"DELETE FROM t /*!100500 RETURNING id */", true},
        {"DELETE FROM t_RETURNING", false},
        {"DELETE FROM t WHERE a = 'x'\nRETURNING *", true},
    };
    for (const auto& c : cases) EXPECT_EQ(containsWord(c.text, "RETURNING"), c.found) << c.text;
}

} // namespace
} // namespace sqlscan
