// The prompt's backslash sequences, as the mariadb client's --prompt reads them.

#include "prompt.hpp"

#include <gtest/gtest.h>

namespace tolqsh {
namespace {

TEST(Prompt, ExpandsTheClientsSequences) {
    PromptFacts facts;
    facts.schema = "sales";
    facts.delimiter = ";;";
    facts.serverVersion = "10.11.19-MariaDB-0+deb12u1";
    facts.user = "krelo@localhost";
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 stand for December 2026, which \y,
    // \Y, \o and \O show as 26, 2026, 12 and Dec.
    facts.time.tm_year = 126;
    facts.time.tm_mon = 11;
    facts.time.tm_mday = 21;
    facts.time.tm_hour = 15;
    facts.time.tm_min = 4;
    facts.time.tm_sec = 9;
    facts.time.tm_wday = 1;
    const struct {
        const char* pattern;
        const char* prompt;
    } cases[] = {
        {DEFAULT_PROMPT, "tolqsh [sales]> "},
        {"\\N \\v> ", "MariaDB 10.11.19-MariaDB-0+deb12u1> "},
        {"\\u@\\h [\\d]\\_\\l ", "krelo@localhost [sales] ;; "},
        {"\\R:\\m:\\s \\r\\P \\y \\Y-\\o \\O \\w", "15:04:09 03pm 26 2026-12 Dec Mon"},
        {"\\S\\'\\\"\\\\\\t\\n\\ x\\q", ";'\"\\\t\n xq"},
        {"trailing \\", "trailing \\"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(expandPrompt(c.pattern, facts), c.prompt) << c.pattern;
    facts.schema.clear();
    EXPECT_EQ(expandPrompt(DEFAULT_PROMPT, facts), "tolqsh [(none)]> ");
    // The patterns before this one hold no \c, so the count starts here at 1, and two sequences
    // within one pattern advance it twice.
    EXPECT_EQ(expandPrompt("\\c \\c", facts), "1 2") << "the counter counts each showing";
    // The product name follows from the version text: without MariaDB in it, \N gives MySQL.
    facts.serverVersion = "8.0.36";
    EXPECT_EQ(expandPrompt("\\N", facts), "MySQL");
}

} // namespace
} // namespace tolqsh
