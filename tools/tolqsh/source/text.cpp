/*
 * Converts the host's UTF-16 strings to UTF-8 and back, checks and measures UTF-8, and trims or
 * compares text by its ASCII characters. utf8SequenceLength holds the rules for a well-formed
 * character: isValidUtf8 steps through a text by the length it returns, and displayWidth does so
 * through decode, with 0 standing for an invalid sequence. trimmed and trim both build on
 * withoutBlanks, which returns a view into the caller's text. No state is kept between calls.
 */
#include "text.hpp"

#include <ovra/textencoding.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tolqsh {

std::string toUtf8(const ovra::String& text) { return ovra::fromUtf16(text.view(), ovra::TEXTENCODING_UTF8); }

void appendUtf8(std::string& target, const ovra::String& text) {
    // Plain ASCII, by far the most common column text, skips the converter.
    const std::u16string_view units = text.view();
    // A unit below 0x80 has the same value as its single UTF-8 byte, so the target grows by
    // exactly one byte per unit and the narrowing cast loses nothing. An empty text also takes
    // this path and appends nothing.
    if (std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x80; })) {
        const std::size_t start = target.size();
        target.resize(start + units.size());
        std::transform(units.begin(), units.end(), target.begin() + static_cast<std::ptrdiff_t>(start),
                       [](char16_t unit) { return static_cast<char>(unit); });
        return;
    }
    target += ovra::fromUtf16(units, ovra::TEXTENCODING_UTF8);
}

ovra::String fromUtf8(std::string_view text) { return ovra::toUtf16(text, ovra::TEXTENCODING_UTF8); }

// `pos` must lie inside the text, since the lead byte is read before any length check.
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos) {
    // Where plain char is signed, 0xC3 would be negative and the range comparisons below would go
    // wrong.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return 1;
    // Stays 0 for bytes that cannot begin a character: continuation bytes 0x80 to 0xBF, 0xC0, 0xC1
    // and everything above 0xF4.
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte, narrower after some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    // Must come before the second byte is read: a text cut off after its lead byte ends here with
    // 0.
    if (length == 0 || pos + length > text.size()) return 0;
    // The narrowed range refuses E0 80 AF (overlong), ED A0 80 (a surrogate) and F4 90 80 80
    // (above U+10FFFF), though their later bytes look like continuation bytes.
    if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // ASCII runs, the common case, one byte at a time without the decoder.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, pos);
        // Returning here also keeps the loop finite, as a length of 0 would never move `pos`.
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

void appendHexDigits(std::string& target, std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        // Unsigned before the shift, so that both halves index within the 16 digits: 0xE9 gives
        // "E9".
        const auto byte = static_cast<unsigned char>(ch);
        target.push_back(digits[byte >> 4]);
        target.push_back(digits[byte & 0x0F]);
    }
}

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Combining marks and zero-width characters (the common blocks).
constexpr Range zeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
};

// East Asian wide and fullwidth characters.
constexpr Range doubleWidth[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

// Both ends of a range belong to it.
template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c) {
    return std::any_of(std::begin(ranges), std::end(ranges), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// Decodes one UTF-8 character at `pos`; false (and one byte consumed) for an invalid sequence.
bool decode(std::string_view text, std::size_t& pos, char32_t& c) {
    const std::size_t length = utf8SequenceLength(text, pos);
    if (length == 0) {
        ++pos;
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[pos]);
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E6
    // 97 A5 gives 6, then 0x197, then 0x65E5. Length 1 is apart because its mask, 0x3F, would turn
    // 0x41 into 0x01.
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    pos += length;
    return true;
}

} // namespace

std::size_t displayWidth(std::string_view utf8) {
    std::size_t width = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++width;
            ++pos;
            continue;
        }
        char32_t c = 0;
        // decode has already moved past the bad byte, so the loop goes on without touching `pos`.
        if (!decode(utf8, pos, c)) {
            ++width;
            continue;
        }
        if (inRanges(zeroWidth, c)) continue;
        width += inRanges(doubleWidth, c) ? 2 : 1;
    }
    return width;
}

// Letters outside ASCII compare byte for byte, so "É" and "é" differ. The sizes are compared first
// because std::equal reads as many bytes from `b` as `a` has.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    const auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The result points into the caller's storage and is valid only as long as that is. A text of
// nothing but blanks gives an empty view.
std::string_view withoutBlanks(std::string_view text) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string trimmed(std::string_view text) { return std::string(withoutBlanks(text)); }

void trim(std::string& text) {
    const std::string_view kept = withoutBlanks(text);
    // The offset is taken while `kept` still points into unchanged text, and the tail goes before
    // the head so that the offset still fits. "  ab " has start 2 and size 2: erase from 4, then
    // the first 2.
    const auto start = static_cast<std::size_t>(kept.data() - text.data());
    text.erase(start + kept.size());
    text.erase(0, start);
}

// The temporary takes over the old buffer and frees it at the end of the statement; `text` stays
// usable as an empty string.
void release(std::string& text) { std::string().swap(text); }

} // namespace tolqsh
