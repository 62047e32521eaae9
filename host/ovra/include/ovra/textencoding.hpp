#pragma once

#include <ovra/string.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace ovra {

// 16-bit identifiers of the 8-bit text encodings the runtime converts.
using TextEncoding = std::uint16_t;
inline constexpr TextEncoding TEXTENCODING_ASCII_US = 11;
inline constexpr TextEncoding TEXTENCODING_ISO_8859_1 = 12;
inline constexpr TextEncoding TEXTENCODING_UTF8 = 76;

// Replacement used for 8-bit input that is no valid character: U+FFFD.
inline constexpr char16_t REPLACEMENT_CHARACTER = 0xFFFD;

// 8-bit text to UTF-16. Exactly `length` bytes are converted, zero bytes
// included. Never fails: each maximal invalid UTF-8 subsequence becomes one
// U+FFFD; an unknown encoding is read as ISO-8859-1.
OVRA_PUBLIC String toUtf16(const char* text, std::size_t length, TextEncoding encoding);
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
