#pragma once

// Cuts the shell's input into SQL statements and backslash commands.
//
// A statement ends at a semicolon outside '...' literals (with backslash
// escapes and doubled quotes), "..." and `...` quoted identifiers (doubled
// quotes), and "-- ", "#" and "/* */" comments. A backslash where a statement
// would begin starts a command that takes the rest of its line; an unquoted
// semicolon at its end is dropped. Comments before a statement are dropped;
// "/*! ... */" is statement text, as the server runs it.

#include <sqlscan/scanner.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolqsh {

struct Piece {
    enum class Kind { Statement, Command };
    Kind kind = Kind::Statement;
    std::string text; // without its terminator, blanks trimmed
    int line = 1;     // where the piece begins, counting from 1

    bool operator==(const Piece&) const = default;
};

class StatementSplitter {
public:
    // Input in any slicing: whole texts or line by line.
    void feed(std::string_view text);
    // The pieces completed so far, in input order.
    std::vector<Piece> take();
    // Ends the input: whatever remains becomes the last statement.
    std::vector<Piece> finish();
    // True while a statement has begun but not ended (for a continuation prompt).
    bool pending() const;

private:
    void scan(bool atEnd);
    // Each handles the byte at position_ and says how many bytes it took;
    // 0 when it must wait for more input.
    std::size_t scanCommand();
    std::size_t scanCode(bool atEnd);
    std::size_t scanElement(bool atEnd);
    void advance(std::size_t bytes);
    void beginContent();
    void emit(Piece::Kind kind, std::size_t end);
    void startNext(std::size_t at);

    std::string buffer_;
    std::size_t position_ = 0;     // next byte to scan
    std::size_t pieceStart_ = 0;   // where the piece's text begins (its first content byte)
    bool hasContent_ = false;      // a byte of statement text has been seen
    int line_ = 1;                 // line of buffer_[position_]
    int pieceLine_ = 1;
    sqlscan::Context context_ = sqlscan::Context::Code;
    bool inCommand_ = false;       // a backslash command takes the rest of its line
    std::vector<Piece> done_;
};

// Splits a complete text.
std::vector<Piece> splitStatements(std::string_view text);

} // namespace tolqsh
