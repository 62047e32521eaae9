#pragma once

// The lexical rules of SQL text as a MariaDB session reads it: where a
// '...' literal, a "..." or `...` quoted name, or a "-- ", "#" or "/* */"
// comment begins and ends. One scanner for every place that must skip them
// (the shell's statement splitter and classifier, the driver's check for a
// procedure call), so that they cannot disagree.
//
// The scanner steps over one lexical element at a time and can stop where
// the text ends in the middle of a decision (a lone "-" or "/"), so that
// text arriving in slices scans the same as a whole.

#include <cstddef>
#include <optional>
#include <string_view>

namespace sqlscan {

// What the byte at the scan position belongs to.
enum class Context { Code, SingleQuote, DoubleQuote, Backtick, LineComment, BlockComment };

// The escape rules of the session. The driver's sessions run with
// ANSI_QUOTES, so "..." is a name without backslash escapes; '...' knows
// backslash escapes unless NO_BACKSLASH_ESCAPES is set. Without ANSI_QUOTES
// (a script may set another sql_mode) "..." is a string like '...'.
struct Rules {
    bool backslashEscapes = true;
    bool ansiQuotes = true;
};

struct Step {
    Context next = Context::Code; // the context after the element
    std::size_t length = 1;       // bytes the element takes (at least one)
    bool executable = false;      // a "/*!" or "/*M!" comment opens: text the server runs
};

// Steps over the element at `text[at]` (at < text.size()) in `context`.
// std::nullopt when the answer depends on bytes not yet there and more may
// come (`atEnd` false); with `atEnd`, the text is taken as complete.
// A doubled quote closes the quoted text and opens the next at once, which
// ends in the same place as reading it as one quote character.
std::optional<Step> step(std::string_view text, std::size_t at, Context context, bool atEnd, Rules rules = {});

// The position after an executable comment's opener and version number
// ("/*!40101 ", "/*M!100100 "); `at` is where "/*" stands.
std::size_t afterExecutableOpener(std::string_view text, std::size_t at);

bool isBlank(char ch);
// Bytes of an unquoted name or keyword (every byte of a multibyte character counts).
bool isWordByte(char ch);
// The end of the word starting at `start` (start itself when none starts there).
std::size_t wordEnd(std::string_view text, std::size_t start);

// How an executable comment ("/*!40101 ...*/", "/*M!100100 ...*/") is read
// where code is looked for: skipped like any comment, or entered (its opener
// and version skipped) because the server runs what it holds.
enum class ExecutableComments { Skip, Enter };

// The position of the first code byte from `at` on: blanks, comments, and
// any byte of `alsoSkip` are passed over. text.size() when there is none.
std::size_t skipToCode(std::string_view text, std::size_t at, ExecutableComments executable,
                       std::string_view alsoSkip = {});

// The statement's first word after blanks and comments (and bytes of
// `alsoSkip`); empty when the statement does not begin with a word.
std::string_view firstWord(std::string_view text, ExecutableComments executable, std::string_view alsoSkip = {});

// ASCII case-insensitive equality of two keywords.
bool sameKeyword(std::string_view a, std::string_view b);

// True when `word` stands in the text as a word of code: outside literals,
// quoted names and comments (executable comments are code).
bool containsWord(std::string_view text, std::string_view word, Rules rules = {});

} // namespace sqlscan
