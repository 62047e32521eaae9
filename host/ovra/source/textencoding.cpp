#include <ovra/textencoding.hpp>

#include <cstring>

namespace ovra {

namespace {

// Decodes UTF-8 following the "maximal subpart" practice: every ill-formed
// sequence becomes one U+FFFD and decoding resumes at the first byte that
// cannot continue it.
std::size_t decodeUtf8(const unsigned char* in, std::size_t length, char16_t* out) {
    std::size_t i = 0, o = 0;
    while (i < length) {
        // ASCII runs are the common case.
        while (i < length && in[i] < 0x80) out[o++] = in[i++];
        if (i >= length) break;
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

} // namespace

String toUtf16(const char* text, std::size_t length, TextEncoding encoding) {
    if (length == 0) return String();
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    if (encoding == TEXTENCODING_UTF8) {
        // Pure ASCII is only widened; otherwise the ASCII prefix is not scanned twice.
        std::size_t ascii = 0;
        while (ascii < length && in[ascii] < 0x80) ++ascii;
        if (ascii == length) return String::fromAscii(std::string_view(text, length));
        return String::build(length, [&](char16_t* out) {
            for (std::size_t i = 0; i < ascii; ++i) out[i] = in[i];
            return ascii + decodeUtf8(in + ascii, length - ascii, out + ascii);
        });
    }
    return String::build(length, [&](char16_t* out) {
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char b = in[i];
            out[i] = (encoding == TEXTENCODING_ASCII_US && b >= 0x80) ? REPLACEMENT_CHARACTER : b;
        }
        return length;
    });
}

std::string fromUtf16(std::u16string_view text, TextEncoding encoding) {
    const std::size_t n = text.size();
    std::string out;
    if (encoding != TEXTENCODING_UTF8) {
        // One '?' per character the encoding cannot hold, a surrogate pair included.
        const char16_t limit = encoding == TEXTENCODING_ASCII_US ? 0x80 : 0x100;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t c = text[i];
            if (c < limit) {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(text[i + 1])) ++i;
            out.push_back('?');
        }
        return out;
    }
    // Sized exactly first, so the output is allocated once.
    std::size_t size = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) size += 1;
        else if (c < 0x800) size += 2;
        else if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(text[i + 1])) size += 4, ++i;
        else size += 3; // a lone surrogate becomes U+FFFD, also three bytes
    }
    out.resize(size);
    char* o = out.data();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(text[i + 1])) {
            o = writeUtf8(o, 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            o = writeUtf8(o, REPLACEMENT_CHARACTER);
        } else {
            o = writeUtf8(o, c);
        }
    }
    return out;
}

} // namespace ovra
