#pragma once

// Parsers for the arguments of backslash commands.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolqsh {

// A malformed command argument; the message says what is wrong.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A \bind parameter: a string, or SQL NULL (std::nullopt).
using BindValue = std::optional<std::string>;

// The values of \bind, separated by blanks. A value in single quotes may hold
// blanks, two single quotes standing for one; the bare word NULL is SQL NULL;
// anything else is a string. A quote inside a bare value, text right after a
// closing quote and an unterminated quote are ArgumentErrors.
std::vector<BindValue> parseBindValues(std::string_view text);

// A table name as "table" or "schema.table"; either part may be quoted with
// "..." or `...` (doubled quotes inside) to hold dots or blanks.
struct QualifiedName {
    std::string schema; // empty when not given
    std::string table;

    bool operator==(const QualifiedName&) const = default;
};
QualifiedName parseQualifiedName(std::string_view text);

} // namespace tolqsh
