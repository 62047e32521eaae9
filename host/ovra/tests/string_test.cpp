// String: sharing, comparison, slicing, searching, and number parsing.

#include <ovra/string.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <unordered_set>

namespace {

using ovra::String;

// Checks ovra::String as a reference-shared, zero-terminated UTF-16 text, mostly by comparing
// data() pointers where sharing or block reuse is at stake and view() contents elsewhere. The
// sharing tests come first, then the recycling of short blocks within one thread and across
// threads, then comparison, building, slicing, searching and number parsing. The tests share no
// mutable state of their own, but strings made on the same thread draw on the same block cache.
// Leaks and use after free show up only when the thread and throwing-fill tests run under a
// sanitizer. The later tests mostly run tables of inputs and expected results, so a new edge case
// is usually one more row.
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

    // The move hands over the buffer itself, so the pointer still equals the one that original
    // holds.
    String moved(std::move(assigned));
    EXPECT_EQ(moved.data(), original.data());
    EXPECT_TRUE(assigned.isEmpty()); // NOLINT: the moved-from string is empty
    // The moved-from string must still offer a readable terminator, so data() may not become null.
    EXPECT_EQ(assigned.data()[0], u'\0');

    // Self-assignment keeps the text.
    String self(u"self");
    const String& alias = self;
    // Assigning through the alias makes source and target the same object. An assignment that let
    // go of its old buffer before taking the new one would lose the text here.
    self = alias;
    EXPECT_EQ(self.view(), u"self");
}

TEST(StringSharing, SharedBufferOutlivesTheOriginal) {
    String survivor;
    {
        String first = String::fromAscii("kurzlebig");
        // The assignment adds a second owner. When first goes out of scope, the buffer must stay
        // because survivor still holds it.
        survivor = first;
    }
    EXPECT_EQ(survivor.view(), u"kurzlebig");
    EXPECT_EQ(survivor.data()[survivor.length()], u'\0');
}

// Short buffers are recycled through the thread's cache: the lengths around
// each block size keep their text and terminator when a block is reused for
// a shorter or longer text of the same size, and a block goes back for reuse.
TEST(StringBlocks, RecycledBlocksKeepTextAndTerminator) {
    for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 200u}) {
        for (char16_t fill : {u'a', u'\u00e9'}) {
            {
                // The scratch string is one unit longer than the text under test, up to 64 units,
                // and is filled with x. If its released block is taken again, a stale x where the
                // terminator belongs makes the checks below fail.
                const std::u16string longer(length + 1 <= 64 ? length + 1 : length, u'x');
                String scratch(longer);
            }
            const std::u16string text(length, fill);
            const String made(text);
            EXPECT_EQ(made.view(), text) << length;
            EXPECT_EQ(made.data()[made.length()], u'\0') << length;
            // The capacity is three units more than the fill writes. The length must come from the
            // fill's return value, so for length 15 the capacity is 18 but the terminator belongs
            // at index 15.
            const String built = String::build(length + 3, [&](char16_t* out) {
                std::copy(text.begin(), text.end(), out);
                return text.size();
            });
            EXPECT_EQ(built.view(), text) << length;
            EXPECT_EQ(built.data()[built.length()], u'\0') << length;
        }
    }
    // Kept only as an address to compare with. The block behind it has been released by then, so
    // it must not be read through this pointer.
    const char16_t* first = nullptr;
    {
        const String once(u"recycled");
        first = once.data();
    }
    // Both texts are 8 units long and so ask for the same block size. No other string is made
    // between the release and this line, because that could take the block first.
    const String again(u"reused!!");
    EXPECT_EQ(again.data(), first) << "a released short block is taken again";
}

// build() takes a recycled block when the thread has one and a new block
// when not (a fresh thread's cache is empty): both ways keep the text, make
// the empty string when fill writes nothing, and give the block back when
// fill throws (the sanitizer run sees a leak).
TEST(StringBlocks, BuildFromRecycledAndFreshBlocksAlike) {
    // A new thread is needed because the test's main thread may already have cached blocks from
    // earlier tests. The join at the end keeps the test from finishing before the checks have run.
    std::thread([] {
        for (int pass = 0; pass < 2; ++pass) { // an empty cache first, recycled blocks after
            for (std::size_t capacity : {1u, 16u, 17u, 64u, 65u, 300u}) {
                const std::u16string text(capacity, u'k');
                const String built = String::build(capacity, [&](char16_t* out) {
                    std::copy(text.begin(), text.end(), out);
                    return text.size();
                });
                EXPECT_EQ(built.view(), text) << capacity << " pass " << pass;
                EXPECT_EQ(built.data()[built.length()], u'\0');
                EXPECT_TRUE(String::build(capacity, [](char16_t*) { return std::size_t{0}; }).isEmpty());
                // The exception leaves the fill after the block has been taken but before a string
                // owns it, so build() itself has to return the block and pass the exception on.
                EXPECT_THROW(String::build(capacity, [](char16_t*) -> std::size_t { throw std::runtime_error("fill"); }),
                             std::runtime_error);
            }
        }
    }).join();
}

// A string made on one thread and released on another, in both directions,
// and strings still cached or still alive when their thread ends: the
// sanitizer run sees any block that is leaked or used after being freed.
TEST(StringBlocks, CrossThreadReleaseAndThreadExit) {
    // Filled by one thread and cleared by another without a lock. This holds because maker is
    // joined before taker starts, so the two never touch the vector at the same time.
    std::vector<String> handedOver;
    std::thread maker([&] {
        for (int i = 0; i < 500; ++i) handedOver.push_back(String::fromAscii("from the maker " + std::to_string(i)));
        // Each scratch string dies at the end of its iteration, so this thread releases blocks of
        // its own just before it ends.
        for (int i = 0; i < 500; ++i) String scratch = String::fromAscii("cached " + std::to_string(i));
    });
    maker.join();
    std::vector<String> back;
    std::thread taker([&] {
        // Made before the thread's cache closer exists, so destroyed after it.
        thread_local String outlivesTheCache = String::fromAscii("thread-local");
        EXPECT_EQ(outlivesTheCache.view(), u"thread-local");
        // Releases 500 strings whose making thread has already ended, so their blocks must not
        // depend on that thread's cache.
        handedOver.clear();
        for (int i = 0; i < 100; ++i) back.push_back(String::fromAscii("back " + std::to_string(i)));
    });
    taker.join();
    // Stops the test here if strings are missing, since back[99] below would otherwise read
    // outside the vector.
    ASSERT_EQ(back.size(), 100u);
    EXPECT_EQ(back[99].view(), u"back 99");
    // The opposite direction: the main thread releases strings made by taker, which has ended.
    back.clear();
}

TEST(StringCompare, EqualityOrderAndHash) {
    const String a(u"abc"), b(u"abd"), prefix(u"ab"), same(u"abc");
    EXPECT_TRUE(a == same);
    // Separate buffers prove that the equality above compared the units and not just the pointers.
    EXPECT_NE(a.data(), same.data());
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);
    // A proper prefix sorts before the longer text, and by the same rule the empty string sorts
    // before both.
    EXPECT_TRUE(prefix < a);
    EXPECT_FALSE(a < same);
    EXPECT_TRUE(String() < prefix);
    // Equal texts in different buffers must hash alike, or an unordered container would not find a
    // key through an equal string.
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
    // The @ and ` pair (0x40, 0x60) and the [ and { pair (0x5B, 0x7B) differ only in bit 0x20, as
    // letter cases do, but lie just outside A to Z. U+00C9 and U+00E9 differ by the same bit and
    // are not ASCII, so they stay unequal too.
    const Case cases[] = {
        {u"HeLLo", u"hello", true},   {u"", u"", true},          {u"abc", u"abcd", false},
        {u"@", u"`", false},          {u"[", u"{", false},       {u"Z", u"z", true},
        {u"\u00C9", u"\u00E9", false}, {u"a1_B", u"A1_b", true}, {u"\u0130", u"i", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.a).equalsIgnoreAsciiCase(String(c.b)), c.equal) << String(c.a).toAsciiLossy();
        // The swapped operands check that the result does not depend on which side is folded.
        EXPECT_EQ(String(c.b).equalsIgnoreAsciiCase(String(c.a)), c.equal) << String(c.a).toAsciiLossy();
    }
}

TEST(StringBuild, ConcatFromAsciiAndBuilder) {
    EXPECT_EQ(String(u"ab").concat(String(u"cd")).view(), u"abcd");
    EXPECT_EQ((String(u"x") + String(u"y") + String(u"z")).view(), u"xyz");
    // Bytes above 0x7F are Latin-1, never sign-extended.
    EXPECT_EQ(String::fromAscii("caf\xE9\xFF").view(), u"caf\u00E9\u00FF");
    // The explicit view length carries the zero byte in. A plain literal would end at it and give
    // length 1.
    EXPECT_EQ(String::fromAscii(std::string_view("a\0b", 3)).length(), 3);
    EXPECT_TRUE(String::fromAscii("").isEmpty());
    EXPECT_TRUE(String::fromAscii("port").equalsAscii("port"));
    EXPECT_FALSE(String::fromAscii("port").equalsAscii("por"));
    // The replacement is one question mark for the unit U+00E9, and the ASCII letter after it is
    // kept.
    EXPECT_EQ(String(u"\u00E9x").toAsciiLossy(), "?x");

    ovra::StringBuilder builder;
    // The lowest 64-bit value has no positive counterpart in the type, so digits cannot be made by
    // simply negating it. The cast on the zero selects the 64-bit overload.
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
    // A negative start moves to 0 without shortening the count: from -3 with count 2 gives "he",
    // not an empty text. A negative count gives nothing, and an end past the text is cut, so 3
    // with 100 gives "lo".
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
    // The search starts at the given position itself, so l from 3 finds 3. Negative starts count
    // as 0, starts at or past the end find nothing, and the terminator is not part of the searched
    // text.
    const Case cases[] = {{u'l', 0, 2}, {u'l', 3, 3}, {u'l', 4, -1}, {u'h', -5, 0},
                          {u'z', 0, -1}, {u'o', 5, -1}, {u'o', 99, -1}, {u'\0', 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(text.indexOf(c.ch, c.from), c.expected) << char(c.ch) << " from " << c.from;
    EXPECT_TRUE(text.startsWith(u"he"));
    EXPECT_FALSE(text.startsWith(u"hello!"));
}

// Both expectations are 64 bits wide, so one row can hold the saturated 32-bit result next to the
// full value.
struct NumberCase {
    const char* text;
    std::int64_t as32;
    std::int64_t as64;
};

constexpr std::int64_t I32MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t I32MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t I64MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64MIN = std::numeric_limits<std::int64_t>::min();

// 4294967296 is 2^32, which would become 0 if merely cut to 32 bits; the row expects the 32-bit
// maximum. A sign counts only directly before a digit, so "--5" and "- 5" give 0. The last row
// checks that digits after the overflow are still consumed up to the x.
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
    // Each row runs through the member functions, the UTF-16 parsers and the 8-bit 64-bit parser,
    // which must all agree.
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
    // The digits 345 follow directly in the same buffer, so a parser that ran on to the terminator
    // would return 12345 instead of 12.
    EXPECT_EQ(ovra::parseInt32(text.view().substr(0, 2)), 12);
    EXPECT_EQ(ovra::parseInt64(std::string_view("987", 1)), 9);
    EXPECT_EQ(ovra::parseInt64(std::string_view()), 0);
}

} // namespace
