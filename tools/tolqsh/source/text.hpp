#pragma once

// Text helpers of the shell: host strings to UTF-8 and back, and the width a
// text takes on a terminal.

#include <ovra/string.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace tolqsh {

std::string toUtf8(const ovra::String& text);
void appendUtf8(std::string& target, const ovra::String& text);
ovra::String fromUtf8(std::string_view text);

// The length of the well-formed UTF-8 character at `pos` (no overlong forms,
// surrogates or code points above U+10FFFF), or 0 where there is none.
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos);
bool isValidUtf8(std::string_view text);

// Two upper-case hexadecimal digits for each byte.
void appendHexDigits(std::string& target, std::string_view bytes);

// Terminal cells the UTF-8 text takes: East Asian wide and fullwidth
// characters take two, combining marks none, everything else one. Invalid
// bytes count one each.
std::size_t displayWidth(std::string_view utf8);

// ASCII case-insensitive equality.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Without the blanks (space, tab, line ends, form feed, vertical tab) at both ends.
std::string_view withoutBlanks(std::string_view text);
std::string trimmed(std::string_view text);
// The same in place, for a text too long to copy.
void trim(std::string& text);
// Empties `text` and gives its memory back (clear() keeps the capacity).
void release(std::string& text);

} // namespace tolqsh
