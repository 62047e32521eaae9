/*
 * Turns the argument text of backslash commands into bound values and table names. Both parsers
 * walk the text once with an index, keep nothing between calls and throw ArgumentError on
 * malformed input, so a caller gets a complete result or an exception. The messages leave out the
 * command's name; runCommand puts it in front.
 */
#include "arguments.hpp"

#include "text.hpp"

namespace tolqsh {

namespace {

bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }

} // namespace

// Blank text gives an empty list. The text a 'it''s' NULL '' gives four values: a, it's, SQL NULL
// and an empty string.
std::vector<BindValue> parseBindValues(std::string_view text) {
    std::vector<BindValue> values;
    std::size_t pos = 0;
    while (true) {
        while (pos < text.size() && isBlank(text[pos])) ++pos;
        if (pos == text.size()) return values;
        const std::size_t number = values.size() + 1;
        if (text[pos] == '\'') {
            std::string value;
            ++pos;
            bool closed = false;
            while (pos < text.size()) {
                if (text[pos] == '\'') {
                    // Looks one character ahead before taking a quote as the closing one. The size
                    // check lets a quote at the very end of the text close the value.
                    if (pos + 1 < text.size() && text[pos + 1] == '\'') {
                        value.push_back('\'');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                value.push_back(text[pos++]);
            }
            if (!closed) throw ArgumentError("value " + std::to_string(number) + ": the quote is not closed");
            // 'a'b is refused here; without this check it would be read as the two values a and b.
            if (pos < text.size() && !isBlank(text[pos])) {
                throw ArgumentError("value " + std::to_string(number) +
                                    ": text follows the closing quote; separate values with blanks");
            }
            values.emplace_back(std::move(value));
            continue;
        }
        const std::size_t start = pos;
        while (pos < text.size() && !isBlank(text[pos])) {
            if (text[pos] == '\'') {
                throw ArgumentError("value " + std::to_string(number) +
                                    ": a quote inside an unquoted value; quote the whole value ('it''s')");
            }
            ++pos;
        }
        const std::string_view word = text.substr(start, pos - start);
        // The comparison is case-sensitive, so null stays a string. A quoted 'NULL' is a string
        // too, because the branch above has already stored it.
        if (word == "NULL") values.emplace_back(std::nullopt);
        else values.emplace_back(std::string(word));
    }
}

QualifiedName parseQualifiedName(std::string_view text) {
    const std::string name = trimmed(text);
    if (name.empty()) throw ArgumentError("a table name is needed");
    // Starting with one empty part keeps parts.back() valid from the first character; each dot
    // opens another.
    std::vector<std::string> parts(1);
    std::size_t pos = 0;
    bool partDone = false; // a quoted part ended; only a dot may follow
    while (pos < name.size()) {
        const char ch = name[pos];
        if (ch == '.') {
            parts.emplace_back();
            partDone = false;
            ++pos;
            continue;
        }
        if (partDone) throw ArgumentError("unexpected text after a quoted name in '" + name + "'");
        // A quote opens a quoted part only at the part's start. Later in a part it is an ordinary
        // character, so a"b keeps its quote.
        if ((ch == '"' || ch == '`') && parts.back().empty()) {
            ++pos;
            bool closed = false;
            while (pos < name.size()) {
                if (name[pos] == ch) {
                    if (pos + 1 < name.size() && name[pos + 1] == ch) {
                        parts.back().push_back(ch);
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                parts.back().push_back(name[pos++]);
            }
            if (!closed) throw ArgumentError("the quote is not closed in '" + name + "'");
            partDone = true;
            continue;
        }
        if (isBlank(ch)) throw ArgumentError("a blank in the name '" + name + "'; quote the name to keep it");
        parts.back().push_back(ch);
        ++pos;
    }
    // Checked after the loop, which catches leading, trailing and doubled dots as well as an empty
    // pair of quotes.
    for (const std::string& part : parts) {
        if (part.empty()) throw ArgumentError("empty name part in '" + name + "'");
    }
    if (parts.size() > 2) throw ArgumentError("'" + name + "' has more than two parts; write TABLE or SCHEMA.TABLE");
    if (parts.size() == 2) return {parts[0], parts[1]};
    return {std::string(), parts[0]};
}

} // namespace tolqsh
