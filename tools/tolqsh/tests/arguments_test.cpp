// The \bind value parser and the table-name parser.

#include "arguments.hpp"

#include <gtest/gtest.h>

namespace tolqsh {
namespace {

// An unquoted NULL in capitals is the missing value; 'NULL' in quotes and null in small letters
// are plain text. Blank input gives no values, while '' gives one empty value. Semicolons and
// backslashes have no special meaning here.
TEST(BindValues, ParsesValues) {
    const struct {
        const char* input;
        std::vector<BindValue> expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"1 2 3", {"1", "2", "3"}},
        {"  a\t b  ", {"a", "b"}},
        {"NULL", {std::nullopt}},
        {"'NULL'", {"NULL"}},
        {"null Null", {"null", "Null"}},
        {"'two words' x", {"two words", "x"}},
        {"'O''Brien'", {"O'Brien"}},
        {"''''", {"'"}},
        {"''", {""}},
        {"'' NULL ''", {"", std::nullopt, ""}},
        {"'a;b' ;", {"a;b", ";"}},
        {"'tab\there'", {"tab\there"}},
        {"é 日本 'ü ß'", {"é", "日本", "ü ß"}},
        {"back\\slash", {"back\\slash"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseBindValues(c.input), c.expected) << c.input;
}

// Values are numbered from 1 in the messages. In "a 'open ''" the doubled quote stands for a quote
// character and closes nothing, so value 2 is the one left open.
TEST(BindValues, RejectsMalformedValues) {
    const struct {
        const char* input;
        const char* messagePart;
    } cases[] = {
        {"'open", "value 1: the quote is not closed"},
        {"a 'open ''", "value 2: the quote is not closed"},
        {"'a'b", "value 1: text follows the closing quote"},
        {"x it's", "value 2: a quote inside an unquoted value"},
    };
    for (const auto& c : cases) {
        try {
            parseBindValues(c.input);
            ADD_FAILURE() << "accepted: " << c.input;
        } catch (const ArgumentError& error) {
            // Part of the message is compared, so its wording may grow around the value number and
            // the reason.
            EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos) << error.what();
        }
    }
}

// A dot separates schema and table only outside quotes: `s.x`.`t``q` is schema s.x and table t`q.
// Without a dot the schema is empty.
TEST(QualifiedName, ParsesNames) {
    const struct {
        const char* input;
        QualifiedName expected;
    } cases[] = {
        {"t", {"", "t"}},
        {" s.t ", {"s", "t"}},
        {"\"my table\"", {"", "my table"}},
        {"`s.x`.`t``q`", {"s.x", "t`q"}},
        {"\"a\"\"b\".t", {"a\"b", "t"}},
        {"s.\"t.u\"", {"s", "t.u"}},
        {"日本.表", {"日本", "表"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseQualifiedName(c.input), c.expected) << c.input;
}

// Quoting does not make an empty name acceptable, and a blank inside a name needs quotes.
TEST(QualifiedName, RejectsMalformedNames) {
    for (const char* input : {"", "   ", "a.b.c", ".t", "s.", "\"open", "\"a\"x", "two words", "\"\""}) {
        EXPECT_THROW(parseQualifiedName(input), ArgumentError) << input;
    }
}

} // namespace
} // namespace tolqsh
