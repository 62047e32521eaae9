#pragma once

// The prompt as the mariadb client's --prompt and \R write it: text with
// backslash sequences for the current schema, the delimiter, the time, ...

#include <ctime>
#include <string>
#include <string_view>

namespace tolqsh {

inline constexpr char DEFAULT_PROMPT[] = "tolqsh [\\d]> ";

struct PromptFacts {
    std::string schema;        // empty: none selected, shown as (none)
    std::string delimiter;
    std::string serverVersion; // "10.11.19-MariaDB-0+deb12u1"
    std::string user;          // as the server knows it, "krelo@localhost"
    std::tm time{};
    unsigned counter = 0;      // for \c: counts up each time it is shown
};

// \d schema, \N server name (MariaDB or MySQL), \v server version, \u user,
// \h host (of the user), \l delimiter, \c counter, \D date, \R \r hours
// (24 and 12), \m minutes, \s seconds, \P am/pm, \w weekday, \y \Y year,
// \o \O month, \_ and \  a blank, \S ;, \' ', \" ", \n newline, \t tab,
// \\ backslash; any other character after a backslash stands for itself.
std::string expandPrompt(std::string_view pattern, PromptFacts& facts);

} // namespace tolqsh
