#pragma once

#include <ovra/string.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovra {

// 16-bit identifiers of the 8-bit text encodings the runtime converts.
using TextEncoding = std::uint16_t;
inline constexpr TextEncoding TEXTENCODING_ASCII_US = 11;
inline constexpr TextEncoding TEXTENCODING_ISO_8859_1 = 12;
inline constexpr TextEncoding TEXTENCODING_UTF8 = 76;

// What becomes of zero units in fromUtf16: kept, or the end of the text.
enum class ZeroUnits { Keep, EndText };

// Replacement used for 8-bit input that is no valid character: U+FFFD.
inline constexpr char16_t REPLACEMENT_CHARACTER = 0xFFFD;

namespace detail {

// The short ASCII way of toUtf16, inline so that the usual column value costs
// its caller no call: 1 to 16 bytes of ASCII (the same in every encoding
// converted here), read as two loads that overlap in the middle (8 bytes from
// each end, 4 from each end, or the first, middle and last byte) with one
// test for a high bit, and written as the same two overlapping stores. The
// loads stay within the input, the stores within `length` units.
inline constexpr std::size_t shortTextBytes = 16;

inline bool isShortAscii(const unsigned char* in, std::size_t length) noexcept {
    if (length >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, in, 8);
        std::memcpy(&tail, in + length - 8, 8);
        return ((head | tail) & 0x8080808080808080ull) == 0;
    }
    if (length >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, in, 4);
        std::memcpy(&tail, in + length - 4, 4);
        return ((head | tail) & 0x80808080u) == 0;
    }
    return ((in[0] | in[length / 2] | in[length - 1]) & 0x80) == 0;
}

// Widened copies of 8 and 4 bytes, stored as 8 and 4 units at out.
inline void storeWidened8(std::uint64_t word, char16_t* out) noexcept {
#if defined(__SSE2__)
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(word));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
    for (unsigned k = 0; k < 8; ++k) out[k] = static_cast<char16_t>((word >> (8 * k)) & 0xFF);
#endif
}

inline void storeWidened4(std::uint32_t word, char16_t* out) noexcept {
#if defined(__SSE2__)
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(word));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
    for (unsigned k = 0; k < 4; ++k) out[k] = static_cast<char16_t>((word >> (8 * k)) & 0xFF);
#endif
}

inline void widenShortAscii(const unsigned char* in, std::size_t length, char16_t* out) noexcept {
    if (length >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, in, 8);
        std::memcpy(&tail, in + length - 8, 8);
        storeWidened8(head, out);
        storeWidened8(tail, out + length - 8);
    } else if (length >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, in, 4);
        std::memcpy(&tail, in + length - 4, 4);
        storeWidened4(head, out);
        storeWidened4(tail, out + length - 4);
    } else {
        out[0] = in[0];
        out[length / 2] = in[length / 2];
        out[length - 1] = in[length - 1];
    }
}

// The ASCII ways of fromUtf16, shared by its inline short path and its
// general conversion. They take plain ASCII, 1 to 0x7F: a zero unit stops
// them as any other, and the general conversion decides what becomes of it.
#if defined(__SSE2__)
// The units are narrowed with unsigned saturation of signed 16-bit values, so
// a byte is its unit's ASCII only when it is neither zero nor has its top bit
// set: 0x80 to 0xFF keep that bit, 0x100 to 0x7FFF saturate to 0xFF, and the
// units 0 and 0x8000 to 0xFFFF (negative) to 0. Per byte, the top bit of the
// answer is set where the unit was no plain ASCII.
inline __m128i narrowedStops(__m128i bytes) noexcept {
    return _mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
}

inline __m128i loadUnits(const char16_t* at) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
#endif

// The number of plain ASCII units at the start of in[0..8), 8 for all of
// them; their bytes (and those of the units after them) are stored at out.
inline unsigned narrowAscii8(const char16_t* in, char* out) noexcept {
#if defined(__SSE2__)
    const __m128i units = loadUnits(in);
    const __m128i bytes = _mm_packus_epi16(units, units);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(narrowedStops(bytes))) & 0xFFu;
    return mask == 0 ? 8u : static_cast<unsigned>(__builtin_ctz(mask));
#else
    unsigned k = 0;
    for (; k < 8 && in[k] - 1u < 0x7Fu; ++k) out[k] = static_cast<char>(in[k]);
    return k;
#endif
}

// Whether all of in[0..16) are plain ASCII; their bytes are stored at out either way.
inline bool narrowAscii16(const char16_t* in, char* out) noexcept {
#if defined(__SSE2__)
    const __m128i bytes = _mm_packus_epi16(loadUnits(in), loadUnits(in + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return _mm_movemask_epi8(narrowedStops(bytes)) == 0;
#else
    return narrowAscii8(in, out) == 8 && narrowAscii8(in + 8, out + 8) == 8;
#endif
}

// The short ASCII way of fromUtf16, inline for the usual parameter text: 8 to
// 32 units, read as two loads of 8 (up to 16 units) or of 16 that overlap in
// the middle, and stored as the same two overlapping stores at out, which has
// room for n. Whether all of them were plain ASCII.
inline constexpr std::size_t shortTextUnitsMin = 8;
inline constexpr std::size_t shortTextUnitsMax = 32;

inline bool narrowShortAscii(const char16_t* in, std::size_t n, char* out) noexcept {
#if defined(__SSE2__)
    if (n <= 16) {
        // Both halves in one register: the head's bytes low, the tail's high.
        const __m128i bytes = _mm_packus_epi16(loadUnits(in), loadUnits(in + n - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n - 8), _mm_unpackhi_epi64(bytes, bytes));
        return _mm_movemask_epi8(narrowedStops(bytes)) == 0;
    }
    const __m128i head = _mm_packus_epi16(loadUnits(in), loadUnits(in + 8));
    const __m128i tail = _mm_packus_epi16(loadUnits(in + n - 16), loadUnits(in + n - 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), tail);
    return _mm_movemask_epi8(_mm_or_si128(narrowedStops(head), narrowedStops(tail))) == 0;
#else
    if (n <= 16) return (narrowAscii8(in, out) & narrowAscii8(in + n - 8, out + n - 8)) == 8;
    return narrowAscii16(in, out) & narrowAscii16(in + n - 16, out + n - 16);
#endif
}

// Every other text: the general conversion into `out`, out of line.
OVRA_PUBLIC void convertFromUtf16(std::u16string_view text, TextEncoding encoding, std::string& out, ZeroUnits zeroUnits);

// Every other text: the general conversion, out of line.
OVRA_PUBLIC String convertToUtf16(const unsigned char* in, std::size_t length, TextEncoding encoding);

} // namespace detail

// 8-bit text to UTF-16. Exactly `length` bytes are converted, zero bytes
// included. Never fails: each maximal invalid UTF-8 subsequence becomes one
// U+FFFD; an unknown encoding is read as ISO-8859-1.
inline String toUtf16(const char* text, std::size_t length, TextEncoding encoding) {
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    if (length - 1 < detail::shortTextBytes && detail::isShortAscii(in, length)) [[likely]]
        return String::build(length, [in, length](char16_t* out) noexcept {
            detail::widenShortAscii(in, length, out);
            return length;
        });
    return detail::convertToUtf16(in, length, encoding);
}
inline String toUtf16(std::string_view text, TextEncoding encoding) { return toUtf16(text.data(), text.size(), encoding); }

// UTF-16 to 8-bit text. Never fails: a lone surrogate becomes the encoding's
// replacement (U+FFFD in UTF-8, '?' in the single-byte encodings), as does any
// character a single-byte encoding cannot represent. Zero units are kept.
OVRA_PUBLIC std::string fromUtf16(std::u16string_view text, TextEncoding encoding);
inline std::string fromUtf16(const String& text, TextEncoding encoding) { return fromUtf16(text.view(), encoding); }

// The same conversion written into `out`, replacing what it held (so the
// caller's buffer, such as a client string's, is filled without a copy). A
// buffer used again (a statement's parameter text) mostly holds as many bytes
// as the next text has units, and most texts are ASCII: then the short way
// writes it in place, inline.
inline void fromUtf16(std::u16string_view text, TextEncoding encoding, std::string& out, ZeroUnits zeroUnits) {
    const std::size_t n = text.size();
    const std::size_t held = out.size();
    if (encoding == TEXTENCODING_UTF8 && n - detail::shortTextUnitsMin <= detail::shortTextUnitsMax - detail::shortTextUnitsMin &&
        held >= n && detail::narrowShortAscii(text.data(), n, out.data())) [[likely]] {
        if (held != n) out.erase(n);
        return;
    }
    detail::convertFromUtf16(text, encoding, out, zeroUnits);
}

} // namespace ovra
