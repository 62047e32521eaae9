// Text conversion between 8-bit encodings and UTF-16.

#include <ovra/textencoding.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ovra;

// Checks the conversions between UTF-16 and UTF-8, ISO-8859-1 and ASCII, first with tables of
// known results, then with random and exhaustive input. The differential tests compare the runtime
// with plain scalar conversions in the reference namespace, while the fuzz test uses separate
// well-formedness checks that share no code with either. Most comparisons go through hex(), so
// that zero units and malformed bytes stay readable in a failure message. The random generators
// have fixed seeds and are consumed in order, so adding or removing a draw changes every later
// input of that test.
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Prints each unit as four digits by taking its nibbles from the top down, so U+00E9 becomes 00E9.
std::string hex(std::u16string_view units) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char16_t u : units) {
        if (!out.empty()) out += ' ';
        for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 15];
    }
    return out;
}

// Checks UTF-8 well-formedness independently of the runtime's decoder.
bool isValidUtf8(std::string_view text) {
    // Read as unsigned because plain char may be signed, and a byte such as 0xC3 would then
    // compare as less than 0x80.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        std::size_t need;
        std::uint32_t cp;
        if (b < 0x80) { ++i; continue; }
        // The lead byte gives the number of continuation bytes and the top bits of the code point.
        // C0, C1 and F5 to F7 pass this step and are turned down by the range check below.
        if ((b & 0xE0) == 0xC0) { need = 1; cp = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { need = 2; cp = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { need = 3; cp = b & 0x07; }
        else return false;
        // i + need is the index of the last byte of the sequence, so it has to be below n. For C3
        // A9 alone, 0 + 1 is below 2 and the sequence is complete.
        if (i + need >= n) return false;
        for (std::size_t k = 1; k <= need; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Indexed by the number of continuation bytes; entry 0 is a filler, because ASCII has
        // already been handled. C0 80 decodes to 0, which is below 0x80, and so counts as
        // overlong.
        static const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += need + 1;
    }
    return true;
}

// Accepts a high surrogate only with a low one directly after it, and skips both. A low surrogate
// met on its own is therefore unpaired.
bool isValidUtf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The conversions as they were before the one-pass versions, kept as the
// reference that the runtime's output must equal for every input.
namespace reference {

// Returns the number of units written. The caller must provide room for length units, which is
// enough because no sequence yields more units than it has bytes: four bytes give two units, and a
// replacement uses up at least one byte.
std::size_t decodeUtf8(const unsigned char* in, std::size_t length, char16_t* out) {
    std::size_t i = 0, o = 0;
    while (i < length) {
        // ASCII runs are the common case.
        while (i < length && in[i] < 0x80) out[o++] = in[i++];
        // The ASCII run may have ended at the end of the input, where in[i] must not be read.
        if (i >= length) break;
        const unsigned char b0 = in[i];
        std::uint32_t cp;
        int need;
        // The allowed range of the next continuation byte. The lead bytes E0, ED, F0 and F4 narrow
        // it for the second byte only, which rules out overlongs, surrogates and values above
        // U+10FFFF without a check of the finished code point.
        unsigned char lo = 0x80, hi = 0xBF;
        // Two-byte leads start at C2, since C0 and C1 could only encode values below 0x80.
        if (b0 >= 0xC2 && b0 <= 0xDF) { cp = b0 & 0x1F; need = 1; }
        else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0F; need = 2;
            // E0 A0 80 is U+0800, the first value that needs three bytes; a smaller second byte
            // would be overlong.
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F; // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07; need = 3;
            // F0 90 80 80 is U+10000, the first value that needs four bytes.
            if (b0 == 0xF0) lo = 0x90;
            // F4 8F BF BF is U+10FFFF, the last code point.
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            // Bytes that cannot start a sequence, namely stray continuations, C0, C1 and F5 to FF,
            // are replaced one by one.
            out[o++] = REPLACEMENT_CHARACTER;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            // The break comes before j advances, so j stays on the byte that did not fit.
            if (j >= length || in[j] < lo || in[j] > hi) { ok = false; break; }
            cp = (cp << 6) | (in[j] & 0x3F);
            // From the third byte on the full continuation range applies again.
            lo = 0x80; hi = 0xBF;
        }
        if (!ok) {
            out[o++] = REPLACEMENT_CHARACTER;
            // Resumes at the byte that did not fit, so that it can start a sequence of its own. E2
            // 82 61 gives one replacement and then the letter a, while E0 80 80 gives three, since
            // 80 is already out of range after E0.
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the value into two halves of ten bits: U+1F600 less 0x10000 is 0xF600, which
            // gives D800 + 3D = D83D and DC00 + 200 = DE00.
            cp -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(cp);
        }
        i = j;
    }
    return o;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes one to four bytes and returns the position behind them. The caller must have room for
// them and must replace surrogates beforehand, because they would be encoded here like other
// three-byte values. U+20AC becomes E2 82 AC.
char* writeUtf8(char* out, std::uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Allocates one unit per byte, the upper bound of decodeUtf8, and then cuts the string to the
// units actually written.
std::u16string toUtf16(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    out.resize(decodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data()));
    return out;
}

// Runs over the text twice, first to add up the exact size and then to write. Both loops must sort
// units into the same cases, or the second would write past the end of the string or leave zeros
// in it.
std::string fromUtf16(std::u16string_view text) {
    const std::size_t n = text.size();
    std::size_t size = 0;
    // Lone surrogates fall into the last case with 3 bytes, which is also the length of the
    // encoded replacement character EF BF BD.
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) size += 1;
        else if (c < 0x800) size += 2;
        else if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(text[i + 1])) size += 4, ++i;
        else size += 3;
    }
    std::string out(size, '\0');
    char* o = out.data();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(text[i + 1])) {
            // Joins the pair back into a code point: D83D and DE00 give 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of i below skips the low half.
            o = writeUtf8(o, 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            // Reached only for a surrogate without its partner, because the branch before it has
            // taken the valid pairs.
            o = writeUtf8(o, REPLACEMENT_CHARACTER);
        } else {
            o = writeUtf8(o, c);
        }
    }
    return out;
}

} // namespace reference

// The texts are string objects rather than pointers, so that rows can contain zero bytes and zero
// units.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string expected;
};

TEST(TextEncodingUtf8ToUtf16, DecodesAndReplacesEachMaximalInvalidSubpart) {
    using namespace std::string_literals;
    const char16_t R = REPLACEMENT_CHARACTER;
    // One R stands for each longest start of a sequence that could still have become valid. In the
    // mixed row F1 80 80, E1 80 and C2 are each cut off by the next byte and give one R apiece.
    // Split literals such as "\x82" "a" keep the letter from being read as part of the hex escape.
    const DecodeCase cases[] = {
        {"ascii", "abc", u"abc"},
        {"embedded zero bytes", "a\0b\0"s, u"a\0b\0"s},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"lowest two bytes", "\xC2\x80", u"\u0080"},
        {"highest two bytes", "\xDF\xBF", u"\u07FF"},
        {"lowest three bytes", "\xE0\xA0\x80", u"\u0800"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"last before surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"highest three bytes", "\xEF\xBF\xBF", u"\uFFFF"},
        {"four bytes to a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lowest four bytes", "\xF0\x90\x80\x80", u"\U00010000"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"overlong C0", "\xC0\x80", {R, R}},
        {"overlong C1", "\xC1\xBF", {R, R}},
        {"overlong three bytes", "\xE0\x80\x80", {R, R, R}},
        {"overlong three bytes, top", "\xE0\x9F\xBF", {R, R, R}},
        {"overlong four bytes", "\xF0\x80\x80\x80", {R, R, R, R}},
        {"overlong four bytes, top", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"encoded high surrogate", "\xED\xA0\x80", {R, R, R}},
        {"encoded low surrogate", "\xED\xBF\xBF", {R, R, R}},
        {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"F5 lead", "\xF5\x80\x80\x80", {R, R, R, R}},
        {"F8 lead", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
        {"FE and FF", "\xFE\xFF", {R, R}},
        {"lone continuation", "\x80", {R}},
        {"continuations", "\x80\xBF\x80", {R, R, R}},
        {"truncated two bytes at end", "a\xC3", {u'a', R}},
        {"truncated three bytes at end", "\xE2\x82", {R}},
        {"truncated four bytes at end", "\xF0\x9F\x98", {R}},
        {"truncated before ascii", "\xE2\x82" "a", {R, u'a'}},
        {"truncated before a lead", "\xF0\x9F\xC3\xA9", {R, u'\u00E9'}},
        {"truncated before zero", "\xE2\0z"s, {R, 0, u'z'}},
        // The example of the maximal-subpart practice.
        {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         {u'a', R, R, R, u'b', R, u'c', R, R, u'd'}},
    };
    for (const DecodeCase& c : cases) {
        // Pointer and length are passed separately, so rows with zero bytes are converted in full.
        const String decoded = toUtf16(c.bytes.data(), c.bytes.size(), TEXTENCODING_UTF8);
        EXPECT_EQ(hex(decoded.view()), hex(std::u16string_view(c.expected))) << c.name << " (" << hex(c.bytes) << ")";
    }
}

TEST(TextEncodingUtf8ToUtf16, ConvertsExactlyTheGivenLength) {
    const char text[] = "abc\xC3\xA9xyz";
    EXPECT_EQ(toUtf16(text, 3, TEXTENCODING_UTF8).view(), u"abc");
    // A cut inside a sequence replaces the partial sequence.
    EXPECT_EQ(toUtf16(text, 4, TEXTENCODING_UTF8).view(), u"abc\uFFFD");
    // Length 0 gives the empty string whether the pointer is valid or null.
    EXPECT_TRUE(toUtf16(text, 0, TEXTENCODING_UTF8).isEmpty());
    EXPECT_TRUE(toUtf16(nullptr, 0, TEXTENCODING_UTF8).isEmpty());
    // Non-ASCII far behind a long ASCII run, and right at the start.
    std::string longText(1000, 'q');
    longText += "\xE2\x82\xAC";
    // 1000 ASCII bytes and one three-byte character make 1001 units. The last letter and the
    // character behind it show whether the change from the ASCII run to decoding loses or repeats
    // a unit.
    const String decoded = toUtf16(longText, TEXTENCODING_UTF8);
    ASSERT_EQ(decoded.length(), 1001);
    EXPECT_EQ(decoded[1000], u'\u20AC');
    EXPECT_EQ(decoded[999], u'q');
    EXPECT_EQ(toUtf16("\xC3\xA9" "abc", TEXTENCODING_UTF8).view(), u"\u00E9abc");
}

// Serves both the UTF-8 table and the ISO-8859-1 table, so expected holds raw bytes of whichever
// encoding the test uses.
struct EncodeCase {
    const char* name;
    std::u16string units;
    std::string expected;
};

TEST(TextEncodingUtf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
    using namespace std::string_literals;
    // In the row with two high surrogates and a low one, the first high is replaced alone and the
    // second still pairs with the low one. An encoder that skipped a unit after a lone high
    // surrogate would miss that pair.
    const EncodeCase cases[] = {
        {"ascii", u"abc", "abc"},
        {"embedded zero units", u"a\0b\0"s, "a\0b\0"s},
        {"U+0080", u"\u0080", "\xC2\x80"},
        {"U+07FF", u"\u07FF", "\xDF\xBF"},
        {"U+0800", u"\u0800", "\xE0\xA0\x80"},
        {"U+FFFF", u"\uFFFF", "\xEF\xBF\xBF"},
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"highest pair", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"lone high at end", {u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},
        {"lone high before ascii", {char16_t(0xD83D), u'a'}, "\xEF\xBF\xBD" "a"},
        {"lone low", {char16_t(0xDE00)}, "\xEF\xBF\xBD"},
        {"low before high", {char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"high, high, low", {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"high before zero", {char16_t(0xDBFF), 0}, "\xEF\xBF\xBD\0"s},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(hex(fromUtf16(c.units, TEXTENCODING_UTF8)), hex(c.expected)) << c.name;
}

TEST(TextEncodingUtf8, NonAsciiTextRoundTrips) {
    // The texts have to be well-formed UTF-8, since a replaced byte would not come back. The rows
    // written in plain letters rely on the compiler storing narrow literals as UTF-8.
    const char* const texts[] = {
        "Grüße aus Köln",
        "Ελληνικά κείμενα",
        "日本語のテキスト",
        "emoji \xF0\x9F\x98\x80\xF0\x9F\x8E\x89 mixed",
        "\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xE0\xA0\x80\xC2\x80",
    };
    for (const char* text : texts) {
        const String wide = toUtf16(text, TEXTENCODING_UTF8);
        EXPECT_TRUE(isValidUtf16(wide.view())) << text;
        EXPECT_EQ(fromUtf16(wide, TEXTENCODING_UTF8), text);
    }
}

TEST(TextEncodingSingleByte, ReplacesWhatTheEncodingCannotHold) {
    EXPECT_EQ(toUtf16("caf\xE9", TEXTENCODING_ISO_8859_1).view(), u"caf\u00E9");
    // 0xE9 lies outside the 7-bit range, so ASCII decoding replaces it, while ISO-8859-1 above
    // maps the byte to the unit of the same value.
    EXPECT_EQ(toUtf16("caf\xE9", TEXTENCODING_ASCII_US).view(), u"caf\uFFFD");
    // An unknown encoding reads as ISO-8859-1.
    EXPECT_EQ(toUtf16("\xFF", 9999).view(), u"\u00FF");

    // A surrogate pair counts as one character and gives one question mark, and so does a lone
    // surrogate, without swallowing the x behind it.
    const EncodeCase latin1[] = {
        {"latin-1 letter", u"caf\u00E9", "caf\xE9"},
        {"beyond latin-1", u"\u20AC", "?"},
        {"pair is one character", u"a\U0001F600b", "a?b"},
        {"lone surrogate", {char16_t(0xD800), u'x'}, "?x"},
    };
    for (const EncodeCase& c : latin1) EXPECT_EQ(fromUtf16(c.units, TEXTENCODING_ISO_8859_1), c.expected) << c.name;
    // The two question marks stand for the accented letter and for the whole pair.
    EXPECT_EQ(fromUtf16(std::u16string_view(u"caf\u00E9\U0001F600"), TEXTENCODING_ASCII_US), "caf??");

    // Into a buffer that held a longer text; a zero unit ends the text or is kept.
    std::string reused = "a longer text than the next ones";
    fromUtf16(u"\u00E9t\u00E9\U0001F600", TEXTENCODING_ISO_8859_1, reused, ZeroUnits::Keep);
    EXPECT_EQ(reused, "\xE9t\xE9?");
    // The conversion stops at the zero unit at index 2, so neither the zero nor the letter behind
    // it reaches the buffer, and what the previous call left there is gone as well.
    fromUtf16(std::u16string_view(u"ab\0\u00E9", 4), TEXTENCODING_ISO_8859_1, reused, ZeroUnits::EndText);
    EXPECT_EQ(reused, "ab");
    // The explicit count of 4 in the expected string is needed because a plain literal would end
    // at the zero byte.
    fromUtf16(std::u16string_view(u"ab\0\u00E9", 4), TEXTENCODING_ASCII_US, reused, ZeroUnits::Keep);
    EXPECT_EQ(reused, std::string("ab\0?", 4));
    // An empty view has to empty the buffer rather than leave the previous result in it.
    fromUtf16(std::u16string_view(), TEXTENCODING_ASCII_US, reused, ZeroUnits::Keep);
    EXPECT_EQ(reused, "");
}

// Random input, deterministic seed: conversion never fails and its output is
// always well formed; valid input comes back unchanged.
TEST(TextEncodingFuzz, RandomBytesAndUnitsGiveWellFormedOutput) {
    std::mt19937 random(20240611u);
    // Bytes biased towards the interesting ranges: continuation and lead bytes.
    std::uniform_int_distribution<int> lengthOf(0, 48);
    std::uniform_int_distribution<int> byteOf(0, 255);
    std::uniform_int_distribution<int> biasOf(0, 3);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(lengthOf(random), '\0');
        for (char& b : bytes) {
            const int bias = biasOf(random);
            // A quarter of the bytes are drawn from 80 to BF, a quarter from C0 to FF and the rest
            // from the full range, so that longer valid and nearly valid sequences turn up often
            // enough.
            b = static_cast<char>(bias == 0 ? 0x80 + byteOf(random) % 0x40 : bias == 1 ? 0xC0 + byteOf(random) % 0x40
                                                                                        : byteOf(random));
        }
        const String wide = toUtf16(bytes, TEXTENCODING_UTF8);
        // A decoder that gave more units than there are bytes would break the upper bound on which
        // the output size can be based.
        ASSERT_LE(static_cast<std::size_t>(wide.length()), bytes.size()) << hex(bytes);
        ASSERT_TRUE(isValidUtf16(wide.view())) << hex(bytes);
        const std::string narrow = fromUtf16(wide, TEXTENCODING_UTF8);
        ASSERT_TRUE(isValidUtf8(narrow)) << hex(bytes);
        // Only well-formed input can be expected back byte for byte; replaced bytes return as EF
        // BF BD.
        if (isValidUtf8(bytes)) {
            ASSERT_EQ(narrow, bytes);
        }
        // Re-decoding well-formed output changes nothing.
        ASSERT_EQ(toUtf16(narrow, TEXTENCODING_UTF8), wide) << hex(bytes);
    }

    std::uniform_int_distribution<int> unitOf(0, 0xFFFF);
    for (int round = 0; round < 20000; ++round) {
        std::u16string units(lengthOf(random), u'\0');
        for (char16_t& u : units) {
            const int bias = biasOf(random);
            // A quarter of the units are drawn from the surrogate range D800 to DFFF, which yields
            // pairs as well as lone halves. Evenly spread units would hit that range only once in
            // 32.
            u = static_cast<char16_t>(bias == 0 ? 0xD800 + unitOf(random) % 0x800 : unitOf(random));
        }
        const std::string narrow = fromUtf16(units, TEXTENCODING_UTF8);
        ASSERT_TRUE(isValidUtf8(narrow)) << hex(std::u16string_view(units));
        const String back = toUtf16(narrow, TEXTENCODING_UTF8);
        ASSERT_TRUE(isValidUtf16(back.view())) << hex(std::u16string_view(units));
        // A lone surrogate comes back as U+FFFD, so equality is asked only of text without one.
        if (isValidUtf16(units)) {
            ASSERT_EQ(back.view(), std::u16string_view(units));
        }
    }
}


// Random and adversarial input through the one-pass conversions and through
// the reference: ASCII runs of every length and offset around the 8- and
// 16-unit fast paths, broken off by invalid and valid sequences, truncated
// sequences, overlongs, encoded surrogates, zero bytes, lone surrogates.
TEST(TextEncodingDifferential, OnePassEqualsTheReferenceForEveryInput) {
    std::mt19937 random(13u);
    // The single zero byte needs an explicit length, as a view made from the bare literal would be
    // empty.
    const std::string_view pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xC0\x80",
                                       "\xE0\x9F\xBF", "\xF4\x90\x80\x80", "\xF0\x9F\x98", "\xE2\x82", "\xC3",
                                       "\x80", "\xBF", "\xFF", "\xF8\x88\x80\x80\x80", std::string_view("\0", 1)};
    // Both bounds of these distributions are inclusive, hence the size less one for the index.
    std::uniform_int_distribution<int> runOf(0, 40), pieceOf(0, std::size(pieces) - 1), byteOf(0, 255),
        kindOf(0, 3), piecesOf(0, 6);
    for (int round = 0; round < 50000; ++round) {
        std::string bytes;
        const int parts = piecesOf(random);
        for (int p = 0; p <= parts; ++p) {
            // Each run has its own letter, so a block copied from or to the wrong place changes
            // the text instead of going unnoticed.
            bytes.append(static_cast<std::size_t>(runOf(random)), static_cast<char>('a' + p));
            const int kind = kindOf(random);
            // The two remaining kinds add nothing, so neighbouring runs join into ASCII stretches
            // longer than the 40 bytes of a single run.
            if (kind == 0) bytes += pieces[pieceOf(random)];
            else if (kind == 1) bytes += static_cast<char>(byteOf(random));
        }
        const std::u16string expected = reference::toUtf16(bytes);
        ASSERT_EQ(hex(toUtf16(bytes, TEXTENCODING_UTF8).view()), hex(std::u16string_view(expected))) << hex(bytes);
        // The same bytes at another offset of the buffer.
        const std::string shifted = "x" + bytes;
        // The data starts one byte into the buffer, so the same text is read at a different
        // alignment. The length leaves out the added x.
        ASSERT_EQ(toUtf16(shifted.data() + 1, bytes.size(), TEXTENCODING_UTF8).view(), std::u16string_view(expected));
    }

    // The values sit on both sides of the points where the encoded length changes, 7F to 80 and
    // 7FF to 800, and of the limit of one byte, FF to 100. The surrogates can end up alone or,
    // when an empty run lies between them, as a pair.
    const char16_t unitPieces[] = {0x00E9, 0x07FF, 0x0800, 0x20AC, 0xFFFF, 0xD83D, 0xDE00, 0xDBFF, 0xDC00, 0x0080,
                                   0x007F, 0x0000, 0x00FF, 0x0100};
    std::uniform_int_distribution<int> unitPieceOf(0, std::size(unitPieces) - 1), unitOf(0, 0xFFFF);
    std::string reused; // one buffer for every round, as a statement's parameter text
    for (int round = 0; round < 50000; ++round) {
        std::u16string units;
        const int parts = piecesOf(random);
        for (int p = 0; p <= parts; ++p) {
            units.append(static_cast<std::size_t>(runOf(random)), static_cast<char16_t>(u'a' + p));
            const int kind = kindOf(random);
            if (kind == 0) units += unitPieces[unitPieceOf(random)];
            else if (kind == 1) units += static_cast<char16_t>(unitOf(random));
            else if (kind == 2) units += u"\U0001F600";
        }
        const std::string expected = reference::fromUtf16(units);
        ASSERT_EQ(hex(fromUtf16(units, TEXTENCODING_UTF8)), hex(expected)) << hex(std::u16string_view(units));
        // Ending at the first zero unit equals converting the text before it.
        const std::u16string_view beforeZero = std::u16string_view(units).substr(0, units.find(u'\0'));
        // The old content must be replaced completely, including when the text starts with a zero
        // unit and the result is empty.
        std::string cut = "left over";
        fromUtf16(units, TEXTENCODING_UTF8, cut, ZeroUnits::EndText);
        ASSERT_EQ(hex(cut), hex(reference::fromUtf16(beforeZero))) << hex(std::u16string_view(units));
        std::string kept = "left over";
        fromUtf16(units, TEXTENCODING_UTF8, kept, ZeroUnits::Keep);
        ASSERT_EQ(kept, expected);
        // Into a buffer longer than the text (written in place) and into the reused one.
        std::string roomy(units.size() + 3, '#');
        // The buffer has three bytes more than there are units. Short results must cut off the
        // remaining # signs, while text with multi-byte characters can still outgrow it.
        fromUtf16(units, TEXTENCODING_UTF8, roomy, ZeroUnits::EndText);
        ASSERT_EQ(hex(roomy), hex(reference::fromUtf16(beforeZero))) << hex(std::u16string_view(units));
        // The buffer keeps the size and content of the round before, so a result shorter or longer
        // than the last one is tested in random order.
        fromUtf16(units, TEXTENCODING_UTF8, reused, ZeroUnits::Keep);
        ASSERT_EQ(hex(reused), hex(expected)) << hex(std::u16string_view(units));
    }
}

// ASCII text of every length around the 8- and 16-unit steps, with one unit
// that stops the ASCII path (beyond ASCII, a surrogate, zero) at every
// position or none, into buffers of every size from none to more than enough.
TEST(TextEncodingDifferential, AsciiStepsStopAtEveryPosition) {
    // Read as signed 16-bit values, 8000 and FFFF are negative and 7FFF is the largest positive
    // one, so a signed comparison with the ASCII limit would misjudge the first two. The two
    // surrogates stand alone in ASCII text and have to be replaced.
    const char16_t stoppers[] = {0x0080, 0x00FF, 0x0100, 0x20AC, 0xD83D, 0xDE00, 0x0000, 0x7FFF, 0x8000, 0xFFFF};
    for (std::size_t length = 0; length <= 49; ++length) {
        // The position equal to length means that no stopper is placed, which gives the pure ASCII
        // case.
        for (std::size_t at = 0; at <= length; ++at) {
            for (const char16_t stopper : stoppers) {
                std::u16string units(length, u'k');
                // The values run from 0x21 to 0x7A, so they are ASCII and not zero. Since 7 and 90
                // share no factor, the units of a text of up to 49 are all different, and a unit
                // stored in the wrong place shows.
                for (std::size_t k = 0; k < length; ++k) units[k] = static_cast<char16_t>(u'!' + (k * 7) % 90);
                if (at < length) units[at] = stopper;
                // Without a zero unit find() returns npos and substr() then takes the whole text,
                // so the same expectation serves both cases.
                const std::u16string_view beforeZero = std::u16string_view(units).substr(0, units.find(u'\0'));
                // Starts from an empty buffer, one that is too short, one that fits pure ASCII
                // exactly and one that is too long. The first two have to grow and the last has to
                // shrink.
                for (const std::size_t room : {std::size_t{0}, length / 2, length, length + 9}) {
                    std::string cut(room, '#'), kept(room, '#');
                    fromUtf16(units, TEXTENCODING_UTF8, cut, ZeroUnits::EndText);
                    ASSERT_EQ(hex(cut), hex(reference::fromUtf16(beforeZero))) << hex(std::u16string_view(units));
                    fromUtf16(units, TEXTENCODING_UTF8, kept, ZeroUnits::Keep);
                    ASSERT_EQ(hex(kept), hex(reference::fromUtf16(units))) << hex(std::u16string_view(units));
                }
                if (at == length) break; // no stopper: once is enough
            }
        }
    }
}

// The short ASCII way (two overlapping loads and stores) and its hand-over to
// the general one: every length up to 64, each with one foreign piece at each
// position (or none), in every encoding. The text is the whole of a heap
// buffer, so a sanitized run sees any read beyond it, and its letters differ
// by position, so a store at a wrong place shows.
TEST(TextEncodingDifferential, ShortTextsOfEveryLengthWithAForeignPieceAtEachPosition) {
    // 7F is the highest ASCII value and must pass unchanged, while 80 next to it must not. The
    // lone C3 is a truncated sequence wherever it stands, because a letter or the end of the text
    // follows it.
    const std::string_view pieces[] = {"\x80", "\xFF", "\xC3", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                       "\xED\xA0\x80", std::string_view("\0", 1), "\x7F"};
    // The expected result for the two single-byte encodings: each byte becomes the unit of the
    // same value, except that ASCII replaces those from 80 up. Reading the bytes as unsigned keeps
    // FF from being sign-extended to FFFF.
    const auto singleByte = [](std::string_view bytes, TextEncoding encoding) {
        std::u16string out;
        for (unsigned char b : bytes)
            out += (encoding == TEXTENCODING_ASCII_US && b >= 0x80) ? REPLACEMENT_CHARACTER : char16_t(b);
        return out;
    };
    for (std::size_t length = 0; length <= 64; ++length) {
        std::string letters;
        for (std::size_t i = 0; i < length; ++i) letters += static_cast<char>('A' + i % 58);
        std::vector<std::string> texts{letters};
        // The piece takes the place of one letter, so a three-byte piece makes the text two bytes
        // longer than length. Length 0 has no position to replace and leaves only the empty text.
        for (std::string_view piece : pieces)
            for (std::size_t at = 0; at < length; ++at)
                texts.push_back(letters.substr(0, at) + std::string(piece) + letters.substr(at + 1));
        for (const std::string& text : texts) {
            const std::unique_ptr<char[]> exact(new char[text.size() + 1]);
            std::memcpy(exact.get(), text.data(), text.size());
            for (TextEncoding encoding : {TEXTENCODING_UTF8, TEXTENCODING_ISO_8859_1, TEXTENCODING_ASCII_US}) {
                const std::u16string expected =
                    encoding == TEXTENCODING_UTF8 ? reference::toUtf16(text) : singleByte(text, encoding);
                const String made = toUtf16(exact.get(), text.size(), encoding);
                ASSERT_EQ(hex(made.view()), hex(std::u16string_view(expected))) << hex(text) << " in " << encoding;
                // The terminator must stand directly behind the text for the empty result too.
                ASSERT_EQ(made.data()[made.length()], u'\0') << hex(text);
            }
        }
    }
}

// A long text whose first character needs more than one byte grows the
// output once or more while it is written.
TEST(TextEncodingDifferential, GrowingOutputOfLongText) {
    // The three texts outgrow one byte per unit in different ways: 5000 euro signs need 15000
    // bytes from the start, the accented letter adds a single byte to 5001 units, and the lone
    // surrogates take three bytes each only after 3000 ASCII letters.
    for (const std::u16string& text : {std::u16string(5000, u'\u20AC'), u"\u00E9" + std::u16string(5000, u'a'),
                                       std::u16string(3000, u'a') + std::u16string(3000, char16_t(0xD83D))}) {
        ASSERT_EQ(fromUtf16(text, TEXTENCODING_UTF8), reference::fromUtf16(text));
        const std::string narrow = reference::fromUtf16(text);
        // Compared with the reference decoding and not with text, because the lone surrogates of
        // the third text have become U+FFFD and do not come back.
        ASSERT_EQ(toUtf16(narrow, TEXTENCODING_UTF8).view(), std::u16string_view(reference::toUtf16(narrow)));
    }
}

} // namespace
