// String: sharing, comparison, slicing, searching, and number parsing.

#include <ovra/string.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <unordered_set>

namespace {

using ovra::String;

TEST(StringSharing, CopiesShareTheBuffer) {
    const String original(u"geteilt");
    const String copied(original);
    EXPECT_EQ(copied.data(), original.data());
    String assigned;
    assigned = original;
    EXPECT_EQ(assigned.data(), original.data());
    // A whole-string slice and a concat with nothing are the same buffer too.
    EXPECT_EQ(original.copy(0).data(), original.data());
    EXPECT_EQ(original.concat(String()).data(), original.data());
    EXPECT_EQ(String().concat(original).data(), original.data());

    String moved(std::move(assigned));
    EXPECT_EQ(moved.data(), original.data());
    EXPECT_TRUE(assigned.isEmpty()); // NOLINT: the moved-from string is empty
    EXPECT_EQ(assigned.data()[0], u'\0');

    // Self-assignment keeps the text.
    String self(u"self");
    const String& alias = self;
    self = alias;
    EXPECT_EQ(self.view(), u"self");
}

TEST(StringSharing, SharedBufferOutlivesTheOriginal) {
    String survivor;
    {
        String first = String::fromAscii("kurzlebig");
        survivor = first;
    }
    EXPECT_EQ(survivor.view(), u"kurzlebig");
    EXPECT_EQ(survivor.data()[survivor.length()], u'\0');
}

TEST(StringCompare, EqualityOrderAndHash) {
    const String a(u"abc"), b(u"abd"), prefix(u"ab"), same(u"abc");
    EXPECT_TRUE(a == same);
    EXPECT_NE(a.data(), same.data());
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(prefix < a);
    EXPECT_FALSE(a < same);
    EXPECT_TRUE(String() < prefix);
    EXPECT_EQ(std::hash<String>()(a), std::hash<String>()(same));
    // Text with zero units compares by its full length.
    const char16_t withZero[] = {u'a', 0, u'b'};
    EXPECT_NE(String(withZero, 3), String(u"a"));
    EXPECT_EQ(String(withZero, 3).length(), 3);
    EXPECT_TRUE(String(static_cast<const char16_t*>(nullptr)).isEmpty());
}

TEST(StringCompare, EqualsIgnoreAsciiCaseFoldsOnlyLetters) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    };
    const Case cases[] = {
        {u"HeLLo", u"hello", true},   {u"", u"", true},          {u"abc", u"abcd", false},
        {u"@", u"`", false},          {u"[", u"{", false},       {u"Z", u"z", true},
        {u"\u00C9", u"\u00E9", false}, {u"a1_B", u"A1_b", true}, {u"\u0130", u"i", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.a).equalsIgnoreAsciiCase(String(c.b)), c.equal) << String(c.a).toAsciiLossy();
        EXPECT_EQ(String(c.b).equalsIgnoreAsciiCase(String(c.a)), c.equal) << String(c.a).toAsciiLossy();
    }
}

TEST(StringBuild, ConcatFromAsciiAndBuilder) {
    EXPECT_EQ(String(u"ab").concat(String(u"cd")).view(), u"abcd");
    EXPECT_EQ((String(u"x") + String(u"y") + String(u"z")).view(), u"xyz");
    // Bytes above 0x7F are Latin-1, never sign-extended.
    EXPECT_EQ(String::fromAscii("caf\xE9\xFF").view(), u"caf\u00E9\u00FF");
    EXPECT_EQ(String::fromAscii(std::string_view("a\0b", 3)).length(), 3);
    EXPECT_TRUE(String::fromAscii("").isEmpty());
    EXPECT_TRUE(String::fromAscii("port").equalsAscii("port"));
    EXPECT_FALSE(String::fromAscii("port").equalsAscii("por"));
    EXPECT_EQ(String(u"\u00E9x").toAsciiLossy(), "?x");

    ovra::StringBuilder builder;
    builder.appendAscii("n=").append(std::numeric_limits<std::int64_t>::min()).append(u',').append(std::int64_t(0));
    EXPECT_EQ(builder.makeString().view(), u"n=-9223372036854775808,0");
}

TEST(StringSlice, CopyClampsToTheText) {
    const String text(u"hello");
    struct Case {
        std::int32_t from;
        std::int32_t count;
        const char16_t* expected;
    };
    const Case cases[] = {
        {0, 5, u"hello"}, {1, 3, u"ell"},   {3, 100, u"lo"}, {-3, 2, u"he"}, {5, 1, u""},
        {9, 1, u""},      {2, -1, u""},     {2, 0, u""},     {0, std::numeric_limits<std::int32_t>::max(), u"hello"},
        {std::numeric_limits<std::int32_t>::min(), 1, u"h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text.copy(c.from, c.count).view(), std::u16string_view(c.expected)) << c.from << "," << c.count;

    struct TailCase {
        std::int32_t from;
        const char16_t* expected;
    };
    const TailCase tails[] = {{0, u"hello"}, {2, u"llo"}, {5, u""}, {7, u""}, {-1, u"hello"},
                              {std::numeric_limits<std::int32_t>::min(), u"hello"}};
    for (const TailCase& c : tails) EXPECT_EQ(text.copy(c.from).view(), std::u16string_view(c.expected)) << c.from;
}

TEST(StringSearch, IndexOfFromAPosition) {
    const String text(u"hello");
    struct Case {
        char16_t ch;
        std::int32_t from;
        std::int32_t expected;
    };
    const Case cases[] = {{u'l', 0, 2}, {u'l', 3, 3}, {u'l', 4, -1}, {u'h', -5, 0},
                          {u'z', 0, -1}, {u'o', 5, -1}, {u'o', 99, -1}, {u'\0', 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(text.indexOf(c.ch, c.from), c.expected) << char(c.ch) << " from " << c.from;
    EXPECT_TRUE(text.startsWith(u"he"));
    EXPECT_FALSE(text.startsWith(u"hello!"));
}

struct NumberCase {
    const char* text;
    std::int64_t as32;
    std::int64_t as64;
};

constexpr std::int64_t I32MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t I32MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t I64MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64MIN = std::numeric_limits<std::int64_t>::min();

const NumberCase numberCases[] = {
    {"0", 0, 0},
    {"42", 42, 42},
    {"+5", 5, 5},
    {"-5", -5, -5},
    {" 12ab", 12, 12},
    {"\t\n 7", 7, 7},
    {"1 2", 1, 1},
    {"-", 0, 0},
    {"+", 0, 0},
    {"", 0, 0},
    {"   ", 0, 0},
    {"abc", 0, 0},
    {"--5", 0, 0},
    {"+-5", 0, 0},
    {"- 5", 0, 0},
    {"-0", 0, 0},
    {"000000000000000000000000042", 42, 42},
    {"2147483647", I32MAX, I32MAX},
    {"2147483648", I32MAX, 2147483648ll},
    {"-2147483648", I32MIN, I32MIN},
    {"-2147483649", I32MIN, -2147483649ll},
    {"4294967296", I32MAX, 4294967296ll},
    {"-4294967297", I32MIN, -4294967297ll},
    {"9223372036854775807", I32MAX, I64MAX},
    {"9223372036854775808", I32MAX, I64MAX},
    {"-9223372036854775808", I32MIN, I64MIN},
    {"-9223372036854775809", I32MIN, I64MIN},
    {"99999999999999999999999", I32MAX, I64MAX},
    {"-99999999999999999999999", I32MIN, I64MIN},
    {"99999999999999999999999x1", I32MAX, I64MAX},
};

TEST(StringNumbers, ParseSaturatesAndStopsAtTheFirstNonDigit) {
    for (const NumberCase& c : numberCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const String text = String::fromAscii(c.text);
        EXPECT_EQ(text.toInt32(), c.as32);
        EXPECT_EQ(ovra::parseInt32(text.view()), c.as32);
        EXPECT_EQ(text.toInt64(), c.as64);
        EXPECT_EQ(ovra::parseInt64(text.view()), c.as64);
        EXPECT_EQ(ovra::parseInt64(std::string_view(c.text)), c.as64);
    }
}

TEST(StringNumbers, ParseReadsOnlyTheGivenView) {
    const String text(u"12345");
    EXPECT_EQ(ovra::parseInt32(text.view().substr(0, 2)), 12);
    EXPECT_EQ(ovra::parseInt64(std::string_view("987", 1)), 9);
    EXPECT_EQ(ovra::parseInt64(std::string_view()), 0);
}

} // namespace
