#include <ovra/textencoding.hpp>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovra {

namespace {

using detail::narrowAscii16;
using detail::narrowAscii8;

// ASCII runs are the common case: they are moved 16 bytes (8 units) at a time.
// The wide loads read only within the input, the wide stores write only
// within the output, which never runs ahead of the input position.

// The number of ASCII bytes at the start of in[0..16), 16 for all of them;
// their widened units (and those of the bytes after them) are stored at out.
inline unsigned widenAscii16(const unsigned char* in, char16_t* out) noexcept {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return high == 0 ? 16u : static_cast<unsigned>(__builtin_ctz(high));
#else
    for (unsigned half = 0; half < 16; half += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + half, 8);
        const std::uint64_t high = word & 0x8080808080808080ull;
        const unsigned run = high == 0 ? 8u : static_cast<unsigned>(__builtin_ctzll(high)) / 8;
        for (unsigned k = 0; k < run; ++k) out[half + k] = in[half + k];
        if (run < 8) return half + run;
    }
    return 16u;
#endif
}

// The same for in[0..8), stored as 8 units at out.
inline unsigned widenAscii8(const unsigned char* in, char16_t* out) noexcept {
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    detail::storeWidened8(word, out);
    const std::uint64_t high = word & 0x8080808080808080ull;
    return high == 0 ? 8u : static_cast<unsigned>(__builtin_ctzll(high)) / 8;
}

// Decodes UTF-8 following the "maximal subpart" practice: every ill-formed
// sequence becomes one U+FFFD and decoding resumes at the first byte that
// cannot continue it. One pass; `out` holds at least `length` units.
std::size_t decodeUtf8(const unsigned char* in, std::size_t length, char16_t* out) noexcept {
    std::size_t i = 0, o = 0;
    bool pureAscii = true; // so far: then out[k] == in[k] for every k < i
    while (i < length) {
        while (i + 16 <= length) {
            const unsigned run = widenAscii16(in + i, out + o);
            i += run;
            o += run;
            if (run < 16) break;
        }
        if (i + 8 <= length) {
            const unsigned run = widenAscii8(in + i, out + o);
            i += run;
            o += run;
        }
        // Short ASCII tails of an all-ASCII text: the last eight bytes again,
        // overlapping what is already written, as input and output still align.
        if (pureAscii && i < length && length >= 8 && i + 8 > length &&
            widenAscii8(in + length - 8, out + length - 8) == 8)
            return length;
        while (i < length && in[i] < 0x80) out[o++] = in[i++];
        if (i >= length) break;
        pureAscii = false;
        const unsigned char b0 = in[i];
        std::uint32_t cp;
        int need;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) { cp = b0 & 0x1F; need = 1; }
        else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0F; need = 2;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F; // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07; need = 3;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            out[o++] = REPLACEMENT_CHARACTER;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= length || in[j] < lo || in[j] > hi) { ok = false; break; }
            cp = (cp << 6) | (in[j] & 0x3F);
            lo = 0x80; hi = 0xBF;
        }
        if (!ok) {
            out[o++] = REPLACEMENT_CHARACTER;
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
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

char* writeUtf8(char* out, std::uint32_t cp) {
    if (cp < 0x800) {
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

// How many units at the start of in[0..n), n >= 8, are known to be plain
// ASCII: n when all of them are, else a point before the first that is not.
// Their bytes are stored at out, which has room for n. Sixteen units at a
// time, then eight, then the last eight overlapping.
std::size_t narrowAsciiPrefix(const char16_t* in, std::size_t n, char* out) noexcept {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (!narrowAscii16(in + i, out + i)) return i;
    if (i + 8 <= n) {
        if (narrowAscii8(in + i, out + i) != 8) return i;
        i += 8;
    }
    if (i < n && narrowAscii8(in + n - 8, out + n - 8) != 8) return i;
    return n;
}

// UTF-16 to UTF-8 in one pass, the ASCII start in steps of 16 first.
// The output is sized for ASCII first (one byte a unit; a buffer used again,
// such as a statement's parameter text, mostly holds that much already) and
// grown only when a character needs more, so ASCII text is written once into
// a buffer of exactly its size.
void encodeUtf8(std::u16string_view text, std::string& out, bool zeroEnds) {
    const char16_t* in = text.data();
    const std::size_t n = text.size();
    out.resize(n);
    char* base = out.data();
    const std::size_t done = n >= 8 ? narrowAsciiPrefix(in, n, base) : 0;
    std::size_t i = done, o = done;
    // Invariant: out.size() - o >= n - i, room for one byte a unit left.
    while (i < n) {
        while (i + 8 <= n) {
            const unsigned run = narrowAscii8(in + i, base + o);
            i += run;
            o += run;
            if (run < 8) break;
        }
        // Short ASCII tails of an all-ASCII text: the last eight units again,
        // overlapping what is already written, as input and output still align.
        if (o == i && i < n && n >= 8 && i + 8 > n && narrowAscii8(in + n - 8, base + n - 8) == 8) {
            o = n;
            break;
        }
        if (i >= n) break;
        const char16_t c = in[i];
        if (c < 0x80) {
            if (zeroEnds && c == 0) break;
            base[o++] = static_cast<char>(c);
            ++i;
            continue;
        }
        // At most four bytes for at least one unit: two more than the invariant holds.
        if (out.size() - o < n - i + 2) {
            out.resize(std::max(o + (n - i) + 2, out.size() + out.size() / 2));
            base = out.data();
        }
        char* const at = base + o;
        char* end;
        if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(in[i + 1])) {
            end = writeUtf8(at, 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) + (in[i + 1] - 0xDC00));
            i += 2;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            end = writeUtf8(at, REPLACEMENT_CHARACTER); // a lone surrogate
            ++i;
        } else {
            end = writeUtf8(at, c);
            ++i;
        }
        o += static_cast<std::size_t>(end - at);
    }
    out.resize(o);
}

// One '?' per character the encoding cannot hold, a surrogate pair included.
// Written into the buffer sized for the whole text, then cut to what was written.
[[gnu::noinline]] void encodeSingleByte(std::u16string_view text, TextEncoding encoding, std::string& out,
                                        bool zeroEnds) {
    const std::size_t n = text.size();
    const char16_t limit = encoding == TEXTENCODING_ASCII_US ? 0x80 : 0x100;
    out.resize(n);
    char* const base = out.data();
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (zeroEnds && c == 0) break;
        if (c < limit) {
            base[o++] = static_cast<char>(c);
            continue;
        }
        if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(text[i + 1])) ++i;
        base[o++] = '?';
    }
    out.erase(o);
}

} // namespace

// The general way of toUtf16 (its short ASCII way is inline in the header).
String detail::convertToUtf16(const unsigned char* in, std::size_t length, TextEncoding encoding) {
    if (encoding == TEXTENCODING_UTF8)
        return String::build(length, [&](char16_t* out) { return decodeUtf8(in, length, out); });
    return String::build(length, [&](char16_t* out) {
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char b = in[i];
            out[i] = (encoding == TEXTENCODING_ASCII_US && b >= 0x80) ? REPLACEMENT_CHARACTER : b;
        }
        return length;
    });
}

// The general way of fromUtf16 into a buffer (its short ASCII way is inline).
void detail::convertFromUtf16(std::u16string_view text, TextEncoding encoding, std::string& out, ZeroUnits zeroUnits) {
    const bool zeroEnds = zeroUnits == ZeroUnits::EndText;
    if (encoding != TEXTENCODING_UTF8) return encodeSingleByte(text, encoding, out, zeroEnds);
    encodeUtf8(text, out, zeroEnds);
}

std::string fromUtf16(std::u16string_view text, TextEncoding encoding) {
    std::string out;
    fromUtf16(text, encoding, out, ZeroUnits::Keep);
    return out;
}

} // namespace ovra
