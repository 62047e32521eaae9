#pragma once

// Statement text that reaches the server with its bytes intact.
//
// The driver takes statements as host strings (UTF-16) and sends them as
// UTF-8, so a byte that is not UTF-8 would arrive as U+FFFD. mariadb-dump
// writes binary columns as plain string literals holding such bytes; before a
// statement like that is sent, each string literal that is not UTF-8 is
// rewritten as the hexadecimal literal of the same bytes, read with the
// session's escape rules. What cannot be rewritten exactly is refused, and
// nothing is sent.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolqsh {

// What decides how the session reads a string literal.
struct LiteralRules {
    bool ansiQuotes = true;          // "..." is a name, not a string
    bool noBackslashEscapes = false; // a backslash is an ordinary character
    std::string connectionCharset = "utf8mb3";

    // From the session's @@sql_mode and @@character_set_connection.
    static LiteralRules fromSession(std::string_view sqlMode, std::string connectionCharset);
};

// Bytes that are not UTF-8 where no hexadecimal literal can stand in for
// them: outside a string literal (a name, a comment), in a N'...' literal, or
// after a word that is not a character set introducer. `offset` is where the
// first such byte is in the statement.
class UnsendableBytes : public std::runtime_error {
public:
    UnsendableBytes(std::size_t offset, const std::string& what) : std::runtime_error(what), offset_(offset) {}
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// The statement with every string literal that is not UTF-8 written as a
// hexadecimal literal of the bytes the server would have read: `_cs '...'`
// keeps its introducer (`_cs X'...'`); a literal without one takes the
// connection's character set, or `_binary` where that is UTF-8 (whose
// literals holding such bytes the server keeps as bytes). Adjacent literals,
// which the server joins, become one. Throws UnsendableBytes.
std::string withHexLiterals(std::string_view statement, const LiteralRules& rules);

// The ? parameter markers outside literals, names and comments. Throws
// UnsendableBytes as withHexLiterals does.
std::size_t countParameterMarkers(std::string_view statement, const LiteralRules& rules);

} // namespace tolqsh
