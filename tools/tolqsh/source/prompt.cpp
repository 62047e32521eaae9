/*
 * Expands a prompt pattern into the text to show, reading the session's state from PromptFacts.
 * expandPrompt() copies plain characters and hands the one after each backslash to expand(), which
 * returns its replacement. The facts are passed by reference and not const, because the counter
 * sequence changes them.
 */
#include "prompt.hpp"

#include <cstdio>

namespace tolqsh {

namespace {

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string formatted(const char* format, const std::tm& time) {
    char text[64];
    // strftime() returns 0 when the text does not fit, which gives an empty string here.
    const std::size_t length = std::strftime(text, sizeof text, format, &time);
    return std::string(text, length);
}

std::string serverName(const std::string& version) {
    return version.find("MariaDB") != std::string::npos ? "MariaDB" : "MySQL";
}

// What one sequence stands for; the user is "name@host".
std::string expand(char sequence, PromptFacts& facts) {
    // Without an '@' this is npos: the whole string is then the user name and the host is empty.
    const std::size_t at = facts.user.find('@');
    switch (sequence) {
    case 'd': return facts.schema.empty() ? "(none)" : facts.schema;
    case 'N': return serverName(facts.serverVersion);
    case 'v': return facts.serverVersion;
    case 'u': return facts.user.substr(0, at);
    case 'h': return at == std::string::npos ? std::string() : facts.user.substr(at + 1);
    case 'l': return facts.delimiter;
    // Raises the caller's counter, so a fresh PromptFacts shows 1 first.
    case 'c': return std::to_string(++facts.counter);
    case 'D': return formatted("%a %b %d %H:%M:%S %Y", facts.time);
    case 'R': return twoDigits(facts.time.tm_hour);
    // Hours 0 and 12 both show as 12, and 13 shows as 01.
    case 'r': return twoDigits(facts.time.tm_hour % 12 == 0 ? 12 : facts.time.tm_hour % 12);
    case 'm': return twoDigits(facts.time.tm_min);
    case 's': return twoDigits(facts.time.tm_sec);
    case 'P': return facts.time.tm_hour < 12 ? "am" : "pm";
    case 'w': return formatted("%a", facts.time);
    case 'y': return twoDigits(facts.time.tm_year % 100);
    case 'Y': return std::to_string(facts.time.tm_year + 1900);
    case 'o': return std::to_string(facts.time.tm_mon + 1);
    case 'O': return formatted("%b", facts.time);
    case '_':
    case ' ': return " ";
    case 'S': return ";";
    case 'n': return "\n";
    case 't': return "\t";
    default: return std::string(1, sequence);
    }
}

} // namespace

std::string expandPrompt(std::string_view pattern, PromptFacts& facts) {
    std::string prompt;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (pattern[i] != '\\' || i + 1 == pattern.size()) {
            prompt.push_back(pattern[i]);
            continue;
        }
        prompt += expand(pattern[++i], facts);
    }
    return prompt;
}

} // namespace tolqsh
