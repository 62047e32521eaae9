// String literals that are not UTF-8, rewritten so that their bytes survive
// the driver's UTF-16 text, or refused where no rewriting is exact.

#include "literals.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

namespace tolqsh {
namespace {

// The default charset is utf8mb4, so a case names one only where the introducer depends on it.
LiteralRules rules(const char* sqlMode, const char* charset = "utf8mb4") {
    return LiteralRules::fromSession(sqlMode, charset);
}

TEST(HexLiterals, RewriteOnlyWhatIsNotUtf8) {
    // The SQL modes decide how the same bytes are read: ANSI_QUOTES makes "..." a name instead of
    // a string, and NO_BACKSLASH_ESCAPES makes a backslash an ordinary byte, 5C.
    const LiteralRules driverSession = rules("STRICT_TRANS_TABLES,ANSI_QUOTES");
    const LiteralRules dumpSession = rules("NO_AUTO_VALUE_ON_ZERO");
    const LiteralRules noEscapes = rules("NO_BACKSLASH_ESCAPES,ANSI_QUOTES");
    // A literal without an introducer gets _binary in a utf8mb4 session and _latin1 in a latin1
    // one; an introducer already written stays. The digits are those of the value after escapes
    // and doubled quotes are resolved: 'it''s\xff' becomes 69 74 27 73 FF. Adjacent literals turn
    // into a single hexadecimal one, even when just one of them holds the bad byte.
    const struct {
        const char* name;
        std::string sql;
        LiteralRules rules;
        std::string expected;
    } cases[] = {
        {"utf-8 literal untouched", "SELECT 'é', \"x\"", driverSession, "SELECT 'é', \"x\""},
        {"plain literal in a utf8 session", "SELECT 'a\xff' , 1", driverSession, "SELECT _binary X'61FF' , 1"},
        {"introducer kept", "SELECT _binary '\xff\xfe'", driverSession, "SELECT _binary X'FFFE'"},
        {"introducer right before the quote", "SELECT _latin1'\xe9'", driverSession, "SELECT _latin1 X'E9'"},
        {"single-byte connection charset", "SELECT '\xe9'", rules("", "latin1"), "SELECT _latin1 X'E9'"},
        {"escapes as the server reads them", "SELECT '\\0\\b\\n\\r\\t\\Z\\\\\\'\\\"\\q\xff'", driverSession,
         "SELECT _binary X'00080A0D091A5C272271FF'" /* \q is q */},
        {"LIKE escapes keep their backslash", "SELECT '\\%\\_\xff'", driverSession, "SELECT _binary X'5C255C5FFF'"},
        {"doubled quotes", "SELECT 'it''s\xff'", driverSession, "SELECT _binary X'69742773FF'"},
        {"no backslash escapes", "SELECT '\\\xff'", noEscapes, "SELECT _binary X'5CFF'"},
        {"double quotes are strings without ANSI_QUOTES", "INSERT INTO t VALUES (\"a\"\"\xff\")", dumpSession,
         "INSERT INTO t VALUES (_binary X'6122FF')"},
        {"adjacent literals join", "SELECT 'a'  '\xff'\n'b', 2", driverSession, "SELECT _binary X'61FF62', 2"},
        {"only the literal that needs it", "VALUES ('x', '\xff', 'y')", driverSession,
         "VALUES ('x', _binary X'FF', 'y')"},
        {"quotes inside names and comments are not literals",
         "SELECT `it's` /* don't */, 'a\xff' -- it's\n# it's\n", driverSession,
         "SELECT `it's` /* don't */, _binary X'61FF' -- it's\n# it's\n"},
        {"executable comments are statement text", "/*!40101 SET @a = '\xff' */", driverSession,
         "/*!40101 SET @a = _binary X'FF' */"},
        {"empty after escapes", "SELECT '\xff', ''", driverSession, "SELECT _binary X'FF', ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rewritten = withHexLiterals(c.sql, c.rules);
        EXPECT_EQ(rewritten, c.expected);
        // Checked apart from the expected text, because valid UTF-8 is what lets the statement
        // pass through UTF-16 unchanged.
        EXPECT_TRUE(isValidUtf8(rewritten));
    }
}

// The offset counts bytes from 0. It mostly names the bad byte itself, such as 9 in the quoted
// name, but for the national and the unterminated literal it names the opening quote, at 8 and 7,
// with the bad byte one further on.
TEST(HexLiterals, RefuseWhatCannotBeRewrittenExactly) {
    const struct {
        const char* name;
        std::string sql;
        std::size_t offset;
    } cases[] = {
        {"in a quoted name", "SELECT `a\xff`", 9},
        {"in a double-quoted name", "SELECT \"\xff\"", 8},
        {"in a comment", "SELECT 1 /* \xff */", 12},
        {"in a line comment", "SELECT 1 -- \xff\n", 12},
        {"bare", "SELECT \xff", 7},
        {"national literal", "SELECT N'\xff'", 8},
        {"unterminated literal", "SELECT '\xff", 7},
        {"truncated character", "SELECT 'ok', x\xc3", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // ANSI_QUOTES is needed for the double-quoted case: without it "\xff" would be a
            // string, which can be rewritten.
            withHexLiterals(c.sql, rules("ANSI_QUOTES"));
            ADD_FAILURE() << "rewritten";
        } catch (const UnsendableBytes& error) {
            EXPECT_EQ(error.offset(), c.offset);
        }
    }
}

TEST(HexLiterals, ParameterMarkersOutsideLiteralsNamesAndComments) {
    // The first and the last marker count; the last one stands after the line break that ends the
    // "-- " comment.
    EXPECT_EQ(countParameterMarkers("SELECT ?, '?', `?`, \"?\" /* ? */ -- ?\n, ?", rules("ANSI_QUOTES")), 2u);
    EXPECT_EQ(countParameterMarkers("SELECT \"?\", ?", rules("")), 1u) << "a string without ANSI_QUOTES";
    // The escaped quote keeps the literal open, so the first question mark is inside it and the
    // second one counts.
    EXPECT_EQ(countParameterMarkers("SELECT 'a\\'?', ?", rules("")), 1u);
    // Here the backslash is an ordinary character and the literal ends at the quote right after
    // it, which leaves the question mark outside.
    EXPECT_EQ(countParameterMarkers("SELECT 'a\\', ?", rules("NO_BACKSLASH_ESCAPES")), 1u);
}

// The invalid cases cover a byte that never begins a character, a character cut short, overlong
// forms of two and three bytes, a surrogate, a code point above U+10FFFF and a stray continuation
// byte after a valid character.
TEST(Utf8, WellFormedSequencesOnly) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},           {"plain", true},          {"\xc3\xa9", true},      {"\xe6\x97\xa5", true},
        {"\xf0\x9f\x98\x80", true}, {"\xff", false},     {"\xc3", false},         {"\xc0\xaf", false} /* overlong */,
        {"\xe0\x80\xaf", false},    {"\xed\xa0\x80", false} /* surrogate */,      {"\xf4\x90\x80\x80", false},
        {"a\xc3\xa9\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

} // namespace
} // namespace tolqsh
