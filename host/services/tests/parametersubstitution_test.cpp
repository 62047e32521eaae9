/*
 * Checks the replacement of named SQL parameters such as ":a" by "?", through the free function
 * and through a service object. One table of statements drives a parameterized test that sends
 * each text through the string-view form and the host string form, which holds both to the same
 * answers. Single tests cover the service's interface, its description of itself and the arguments
 * its creation takes or refuses. The last test generates texts and checks general properties
 * instead of written-down answers.
 */
#include <services/parametersubstitution.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

using ovra::Any;
using ovra::Reference;
using ovra::Sequence;
using ovra::String;

// Test output: ASCII as it is, other units as \u<decimal>.
std::string printable(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            out += "\\u" + std::to_string(static_cast<unsigned>(c));
    }
    return out;
}

struct SubstitutionCase {
    const char* name;
    // Both views point at string literals, which live as long as the program, so copies of a case
    // stay valid.
    std::u16string_view text;
    std::u16string_view expected;
};

// A row whose text equals its expected answer also takes part in the check for an uncopied string.
// A new row needs a name that stays distinct once blanks and punctuation have become underscores.
const SubstitutionCase substitutionCases[] = {
    {"single", u"SELECT * FROM t WHERE a = :a", u"SELECT * FROM t WHERE a = ?"},
    {"several", u"INSERT INTO t VALUES (:a, :b_2, :_c)", u"INSERT INTO t VALUES (?, ?, ?)"},
    {"at the very end", u"WHERE a=:name", u"WHERE a=?"},
    {"whole text", u":x", u"?"},
    {"punctuation ends a name", u"(:a),:b;:c+:d*:e", u"(?),?;?+?*?"},
    {"digits inside a name", u"a = :p1x2 AND b = :p1", u"a = ? AND b = ?"},
    {"next to literals", u"SELECT ':x'||:y||':z'", u"SELECT ':x'||?||':z'"},
    {"doubled quote in literal", u"SELECT 'it''s :no', :yes", u"SELECT 'it''s :no', ?"},
    {"backslash-escaped quote", u"SELECT 'a\\':no', :yes", u"SELECT 'a\\':no', ?"},
    {"escaped backslash closes literal", u"SELECT 'a\\\\', :yes", u"SELECT 'a\\\\', ?"},
    {"empty literal", u"SELECT '', :yes, ''", u"SELECT '', ?, ''"},
    {"quoted identifier", u"SELECT \":no\", \"a\"\":no\" FROM t WHERE x=:yes",
     u"SELECT \":no\", \"a\"\":no\" FROM t WHERE x=?"},
    {"no backslash escape in identifiers", u"SELECT \"a\\\", :yes", u"SELECT \"a\\\", ?"},
    {"backquoted identifier", u"SELECT `:no` FROM `t``:no` WHERE x=:yes", u"SELECT `:no` FROM `t``:no` WHERE x=?"},
    {"dash comment", u"SELECT 1 -- :no\nWHERE a=:yes", u"SELECT 1 -- :no\nWHERE a=?"},
    {"dash comment with tab", u"SELECT 1 --\t:no\n, :yes", u"SELECT 1 --\t:no\n, ?"},
    {"dash comment at end of text", u"SELECT :a --", u"SELECT ? --"},
    {"dashes without blank are minus", u"SELECT 5--:yes", u"SELECT 5--?"},
    {"three dashes", u"SELECT 5 --- :no\n:yes", u"SELECT 5 --- :no\n?"},
    {"hash comment", u"SELECT 1 # :no ':\n, :yes", u"SELECT 1 # :no ':\n, ?"},
    {"block comment", u"SELECT /* :no \n :no */ :yes", u"SELECT /* :no \n :no */ ?"},
    {"quote inside comment", u"SELECT /* ' */ :yes", u"SELECT /* ' */ ?"},
    {"comment marks inside literal", u"SELECT '-- /* #', :yes", u"SELECT '-- /* #', ?"},
    {"slash alone", u"SELECT 4/:d", u"SELECT 4/?"},
    {"comment close outside comment", u"SELECT */ :a", u"SELECT */ ?"},
    {"unterminated block comment", u"SELECT :yes /* :no", u"SELECT ? /* :no"},
    {"unterminated literal", u"SELECT :yes, 'abc :no", u"SELECT ?, 'abc :no"},
    {"literal ending in backslash", u"SELECT :yes, 'abc\\", u"SELECT ?, 'abc\\"},
    {"unterminated quoted identifier", u"SELECT :yes, \"abc :no", u"SELECT ?, \"abc :no"},
    {"unterminated backquote", u"SELECT :yes, `abc :no", u"SELECT ?, `abc :no"},
    {"double colon", u"SELECT a::b, ::text", u"SELECT a::b, ::text"},
    {"triple colon", u"SELECT x:::y", u"SELECT x:::y"},
    {"assignment", u"SET @x := :y", u"SET @x := ?"},
    {"assignment without blanks", u"SET @x:=:y", u"SET @x:=?"},
    {"lone colons", u"SELECT : , :", u"SELECT : , :"},
    {"colon before digit", u"SELECT :1, :2a", u"SELECT :1, :2a"},
    {"colon before blank", u"label: BEGIN", u"label: BEGIN"},
    {"non-ASCII around", u"SELECT 'größe :no', :größe, :ä1 FROM tüte WHERE ñ=:p",
     u"SELECT 'größe :no', ?, ? FROM tüte WHERE ñ=?"},
    {"non-ASCII name start", u"WHERE a=:ñame", u"WHERE a=?"},
    {"no-break space ends a name", u":a\u00A0b", u"?\u00A0b"},
    {"ideographic space ends a name", u":名前\u3000x", u"?\u3000x"},
    {"surrogate pair in name", u":a\U0001D4B3b c", u"? c"},
    {"empty text", u"", u""},
    {"text without parameters", u"SELECT 1", u"SELECT 1"},
};

class SubstitutionCases : public testing::TestWithParam<SubstitutionCase> {};

TEST_P(SubstitutionCases, ReplacesExactlyTheNamedParameters) {
    const SubstitutionCase& c = GetParam();
    EXPECT_EQ(printable(hostservices::substituteParameterNames(c.text).view()), printable(c.expected));
    // The host string form answers the same; without a parameter it is the
    // very same string (a large statement is not copied).
    const String text(c.text);
    const String answer = hostservices::substituteParameterNames(text);
    EXPECT_EQ(printable(answer.view()), printable(c.expected));
    if (c.text == c.expected) {
        // Equal addresses show that both strings share one buffer; comparing characters would also
        // pass for a copy.
        EXPECT_EQ(answer.data(), text.data()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Statements, SubstitutionCases, testing::ValuesIn(substitutionCases),
                         [](const testing::TestParamInfo<SubstitutionCase>& info) {
                             // Google Test accepts only letters, digits and underscores here and
                             // needs unique names: "colon before digit" becomes
                             // "colon_before_digit".
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             return name;
                         });

// The inner value is itself an Any, so a test can put nothing, an object or a wrong type under the
// right name.
Any activeConnection(const Any& value) { return Any(ovra::NamedValue{String(u"ActiveConnection"), value}); }

TEST(ParameterSubstitutionService, SubstitutesThroughItsInterface) {
    Reference<ovra::XStringSubstitution> service = hostservices::createParameterSubstitution();
    ASSERT_TRUE(service.is());
    const String text(u"SELECT ':a' FROM t WHERE b = :b");
    // The ":a" inside the literal stays and only ":b" changes. The flag has no influence: true and
    // false must give the same text.
    EXPECT_EQ(service->substituteVariables(text, true), String(u"SELECT ':a' FROM t WHERE b = ?"));
    EXPECT_EQ(service->substituteVariables(text, false), String(u"SELECT ':a' FROM t WHERE b = ?"));
    // This is no inverse: the text comes back unchanged, and the value of a variable is empty even
    // for a name that occurs in the statement.
    EXPECT_EQ(service->reSubstituteVariables(text), text);
    EXPECT_TRUE(service->getSubstituteVariableValue(String(u"b")).isEmpty());
}

TEST(ParameterSubstitutionService, DescribesItself) {
    Reference<ovra::XServiceInfo> info(hostservices::createParameterSubstitution(), ovra::Query);
    ASSERT_TRUE(info.is());
    EXPECT_TRUE(info->supportsService(String(hostservices::PARAMETER_SUBSTITUTION_SERVICE)));
    EXPECT_FALSE(info->supportsService(String(u"org.brevon.comp.helper.Other")));
    // A wrong size has to end the test here, because the next line reads element 0.
    ASSERT_EQ(info->getSupportedServiceNames().size(), 1u);
    EXPECT_EQ(info->getSupportedServiceNames()[0], String(hostservices::PARAMETER_SUBSTITUTION_SERVICE));
    EXPECT_EQ(info->getImplementationName(), String(hostservices::PARAMETER_SUBSTITUTION_IMPLEMENTATION));
}

TEST(ParameterSubstitutionService, AcceptsAnActiveConnectionOrNothing) {
    EXPECT_NO_THROW(hostservices::createParameterSubstitution({}));
    EXPECT_NO_THROW(hostservices::createParameterSubstitution({activeConnection(Any())}));
    // The connection only has to be an object with XInterface, so another substitution service
    // plays that part.
    Reference<ovra::XInterface> object(hostservices::createParameterSubstitution(), ovra::Query);
    EXPECT_NO_THROW(hostservices::createParameterSubstitution({activeConnection(Any(object))}));
}

struct BadArguments {
    const char* name;
    Sequence<Any> arguments;
};

TEST(ParameterSubstitutionService, RejectsBadArguments) {
    Reference<ovra::XInterface> object(hostservices::createParameterSubstitution(), ovra::Query);
    // Each row breaks one condition: a string without a NamedValue around it, a valid object under
    // another name, the right name around a string, and an argument that is valid alone but given
    // twice.
    const BadArguments cases[] = {
        {"not a NamedValue", {Any(String(u"ActiveConnection"))}},
        {"wrong name", {Any(ovra::NamedValue{String(u"Connection"), Any(object)})}},
        {"value not an interface", {activeConnection(Any(String(u"db")))}},
        {"two arguments", {activeConnection(Any(object)), activeConnection(Any(object))}},
    };
    for (const BadArguments& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            hostservices::createParameterSubstitution(c.arguments);
            // Reached only when creation did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const ovra::IllegalArgumentException& e) {
            EXPECT_TRUE(e.Message.startsWith(u"ParameterSubstitution: ")) << e.Message.toAsciiLossy();
        }
    }
}

// Random texts of the characters that steer the scanner: substitution never
// fails, leaves a text without colons alone, only ever turns ":name" into "?"
// (so it never lengthens the text), and finds nothing more to replace in its
// own answer.
TEST(ParameterSubstitutionRandom, AnyTextIsStableUnderASecondPass) {
    // Pairs such as "::" and ":=" are entries of their own, which makes them turn up often.
    // "\xd800" is half a surrogate pair, so invalid UTF-16 is covered too.
    static constexpr std::u16string_view alphabet[] = {u":", u"::", u":=", u"'", u"\"", u"`", u"\\", u"-- ", u"#",
                                                       u"/*", u"*/", u"\n", u" ", u"a", u"_1", u"\u00e9", u"\u65e5",
                                                       u"\xd800", u"?"};
    // The fixed start value gives the same texts in every run. Each draw depends on those before
    // it, so a failing round can be reached again only by running the rounds from the start.
    std::uint32_t seed = 424242;
    const auto nextRandom = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        // 0 to 39 parts of at most three units each, so a text has up to 117 units; 0 parts gives
        // the empty text.
        const int parts = static_cast<int>(nextRandom() % 40);
        for (int i = 0; i < parts; ++i) text += alphabet[nextRandom() % std::size(alphabet)];
        const String once = hostservices::substituteParameterNames(text);
        EXPECT_LE(once.length(), static_cast<std::int32_t>(text.size()));
        if (text.find(u':') == std::u16string::npos) {
            EXPECT_EQ(once.view(), std::u16string_view(text));
        }
        EXPECT_EQ(hostservices::substituteParameterNames(once.view()), once) << "round " << round;
    }
}

} // namespace
