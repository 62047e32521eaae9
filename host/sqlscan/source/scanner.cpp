/*
 * Reads SQL text one lexical element at a time. A helper chosen by the current context answers
 * with the next context and the bytes used; the caller must carry both into the next call, since
 * nothing is stored in between. The searching functions run this loop over a complete text, so
 * they pass atEnd as true and can dereference each answer untested. Executable comments are only
 * marked by the step; entering them is left to those loops.
 */
#include <sqlscan/scanner.hpp>

namespace sqlscan {

namespace {

// Used when the bytes run out before the choice is certain; ifComplete is the reading that holds
// if nothing follows.
std::optional<Step> need(bool atEnd, Step ifComplete) {
    if (!atEnd) return std::nullopt;
    return ifComplete;
}

// "--" opens a comment only when a blank or control character follows; at
// the end of the text it does.
std::optional<Step> stepDash(std::string_view text, std::size_t at, bool atEnd) {
    // Only one dash is used up, so the next is looked at afresh: in "--- x" the first is a minus
    // and the other two open a comment.
    const Step minus{Context::Code, 1, false};
    if (at + 1 >= text.size()) return need(atEnd, minus);
    if (text[at + 1] != '-') return minus;
    if (at + 2 >= text.size()) return need(atEnd, Step{Context::LineComment, 2, false});
    // The blank is not part of the length, so in "--\n" the newline still closes the comment.
    // Without the cast, bytes from 0x80 up could be negative and pass as control characters.
    if (static_cast<unsigned char>(text[at + 2]) <= ' ') return Step{Context::LineComment, 2, false};
    return minus;
}

std::optional<Step> stepSlash(std::string_view text, std::size_t at, bool atEnd) {
    const Step slash{Context::Code, 1, false};
    if (at + 1 >= text.size()) return need(atEnd, slash);
    if (text[at + 1] != '*') return slash;
    const Step comment{Context::BlockComment, 2, false};
    if (at + 2 >= text.size()) return need(atEnd, comment);
    const std::string_view rest = text.substr(at + 2);
    if (rest[0] == '!') return Step{Context::BlockComment, 2, true};
    if (rest[0] == 'M') {
        if (rest.size() < 2) return need(atEnd, comment);
        return Step{Context::BlockComment, 2, rest[1] == '!'};
    }
    return comment;
}

std::optional<Step> stepCode(std::string_view text, std::size_t at, bool atEnd) {
    switch (text[at]) {
    case '\'': return Step{Context::SingleQuote, 1, false};
    case '"': return Step{Context::DoubleQuote, 1, false};
    case '`': return Step{Context::Backtick, 1, false};
    case '#': return Step{Context::LineComment, 1, false};
    case '-': return stepDash(text, at, atEnd);
    case '/': return stepSlash(text, at, atEnd);
    default: return Step{Context::Code, 1, false};
    }
}

// A string literal in `context`, closed by `quote`.
std::optional<Step> stepString(char quote, std::string_view text, std::size_t at, Context context, bool atEnd,
                               Rules rules) {
    if (text[at] == quote) return Step{Context::Code, 1, false};
    if (text[at] != '\\' || !rules.backslashEscapes) return Step{context, 1, false};
    if (at + 1 >= text.size()) return need(atEnd, Step{context, 1, false});
    // Taking the next byte along keeps an escaped quote from being tested as the closing one.
    return Step{context, 2, false};
}

// The closing byte belongs to the element, and no lookahead is needed, so there is always an
// answer.
std::optional<Step> stepUntil(char closing, std::string_view text, std::size_t at, Context context) {
    return Step{text[at] == closing ? Context::Code : context, 1, false};
}

std::optional<Step> stepBlockComment(std::string_view text, std::size_t at, bool atEnd) {
    if (text[at] != '*') return Step{Context::BlockComment, 1, false};
    if (at + 1 >= text.size()) return need(atEnd, Step{Context::BlockComment, 1, false});
    if (text[at + 1] == '/') return Step{Context::Code, 2, false};
    return Step{Context::BlockComment, 1, false};
}

char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

} // namespace

std::optional<Step> step(std::string_view text, std::size_t at, Context context, bool atEnd, Rules rules) {
    switch (context) {
    case Context::Code: return stepCode(text, at, atEnd);
    case Context::SingleQuote: return stepString('\'', text, at, context, atEnd, rules);
    case Context::DoubleQuote:
        if (!rules.ansiQuotes) return stepString('"', text, at, context, atEnd, rules);
        return stepUntil('"', text, at, context);
    case Context::Backtick: return stepUntil('`', text, at, context);
    case Context::LineComment: return stepUntil('\n', text, at, context);
    case Context::BlockComment: return stepBlockComment(text, at, atEnd);
    }
    return Step{};
}

std::size_t afterExecutableOpener(std::string_view text, std::size_t at) {
    at += text[at + 2] == '!' ? 3 : 4;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at;
}

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }

bool isWordByte(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
           ch == '$' || byte >= 0x80;
}

std::size_t wordEnd(std::string_view text, std::size_t start) {
    std::size_t end = start;
    while (end < text.size() && isWordByte(text[end])) ++end;
    return end;
}

std::size_t skipToCode(std::string_view text, std::size_t at, ExecutableComments executable,
                       std::string_view alsoSkip) {
    Context context = Context::Code;
    while (at < text.size()) {
        if (context == Context::Code) {
            // Bytes of `alsoSkip` are passed before the step sees them, so a listed byte cannot
            // open a comment here.
            if (isBlank(text[at]) || alsoSkip.find(text[at]) != std::string_view::npos) {
                ++at;
                continue;
            }
        }
        const Step next = *step(text, at, context, true);
        if (context == Context::Code && next.next == Context::BlockComment && next.executable &&
            executable == ExecutableComments::Enter) {
            at = afterExecutableOpener(text, at);
            continue;
        }
        // An opening quote counts as code and ends the search, so only comments are ever scanned
        // through and the escape rules do not matter.
        if (context == Context::Code && next.next != Context::LineComment && next.next != Context::BlockComment) {
            return at;
        }
        context = next.next;
        at += next.length;
    }
    return text.size();
}

std::string_view firstWord(std::string_view text, ExecutableComments executable, std::string_view alsoSkip) {
    const std::size_t start = skipToCode(text, 0, executable, alsoSkip);
    // A start at the end of the text is valid for substr and gives an empty view. With "(" in
    // `alsoSkip`, "(SELECT 1" gives "SELECT".
    return text.substr(start, wordEnd(text, start) - start);
}

bool sameKeyword(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool containsWord(std::string_view text, std::string_view word, Rules rules) {
    Context context = Context::Code;
    std::size_t at = 0;
    while (at < text.size()) {
        // The word is taken whole, so "call" is not found inside "callback".
        if (context == Context::Code && isWordByte(text[at])) {
            const std::size_t end = wordEnd(text, at);
            if (sameKeyword(text.substr(at, end - at), word)) return true;
            at = end;
            continue;
        }
        const Step next = *step(text, at, context, true, rules);
        // The context stays Code behind the opener, so the words inside are compared like any
        // others.
        if (context == Context::Code && next.executable) {
            at = afterExecutableOpener(text, at);
            continue;
        }
        context = next.next;
        at += next.length;
    }
    return false;
}

} // namespace sqlscan
