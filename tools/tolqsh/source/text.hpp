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

// Terminal cells the UTF-8 text takes: East Asian wide and fullwidth
// characters take two, combining marks none, everything else one. Invalid
// bytes count one each.
std::size_t displayWidth(std::string_view utf8);

// ASCII case-insensitive equality.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

std::string trimmed(std::string_view text);

} // namespace tolqsh
