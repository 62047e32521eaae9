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

// What becomes of zero units in fromUtf16: kept, or the end of the text.
enum class ZeroUnits { Keep, EndText };
// The same conversion written into `out`, replacing what it held (so the
// caller's buffer, such as a client string's, is filled without a copy).
OVRA_PUBLIC void fromUtf16(std::u16string_view text, TextEncoding encoding, std::string& out, ZeroUnits zeroUnits);

} // namespace ovra
