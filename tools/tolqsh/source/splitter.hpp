#pragma once

// Cuts the shell's input into SQL statements and backslash commands, line
// by line, as the mariadb client reads its input.
//
// A statement ends at the delimiter (";" until DELIMITER changes it) outside
// '...' literals (with backslash escapes and doubled quotes), "..." and
// `...` quoted names, and "-- ", "#" and "/* */" comments; or at \g or \G
// (vertical output) anywhere outside them. Comments before a statement are
// dropped; "/*! ... */" and "/*M! ... */" are statement text, as the server
// runs them.
//
// Backslash commands stand anywhere outside literals and comments: \c
// clears the statement, \q quits, \g and \G end it; a command that takes an
// argument takes the rest of its line up to an unquoted delimiter. Named
// commands (help, ?, exit, quit, source, use, delimiter, warnings,
// nowarning, clear, go, ego, prompt, rehash) are recognised
// at the start of a line while no statement is open, and as a whole
// statement ("use sales;"). Every command reaches the shell in backslash
// form ("use sales" as "\u sales"); DELIMITER, \c, \g and \G act here.

#include <sqlscan/scanner.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolqsh {

struct Piece {
    enum class Kind { Statement, Command };
    Kind kind = Kind::Statement;
    std::string text;      // without its terminator, blanks trimmed
    int line = 1;          // where the piece begins, counting from 1
    bool vertical = false; // ended by \G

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
    // What is open at the end of the input so far: a literal, a name, a comment.
    sqlscan::Context openContext() const { return context_; }
    // Abandons the statement being entered (Ctrl-C at the prompt).
    void clear();
    const std::string& delimiter() const { return delimiter_; }

private:
    void processLine(std::string_view line);
    bool runNamedCommand(std::string_view line);
    std::size_t scanBackslash(std::string_view line, std::size_t at);
    std::size_t scanCode(std::string_view line, std::size_t at);
    void append(std::string_view text);
    void beginContent();
    void endStatement(bool vertical);
    void emitCommand(std::string text);
    void emitPrompt(std::string_view argument);
    void setDelimiter(std::string_view argument);

    std::string partial_;          // input after the last complete line
    std::string statement_;        // the open statement's text
    bool hasContent_ = false;      // a byte of statement text has been seen
    sqlscan::Context context_ = sqlscan::Context::Code;
    std::string delimiter_ = ";";
    int line_ = 1;                 // the line being processed
    int pieceLine_ = 1;
    std::vector<Piece> done_;
};

// Splits a complete text.
std::vector<Piece> splitStatements(std::string_view text);

// The continuation prompt for what is open: "    -> ", "    '> ", "   /*> ", ...
const char* continuationPrompt(sqlscan::Context open);

} // namespace tolqsh
