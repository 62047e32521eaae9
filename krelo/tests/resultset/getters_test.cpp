// Typed column access over a table of real column types, read back from the
// server: integer truncation, floating point, text, bytes, NULL, dates and
// times, and finding columns by name.

#include <statementtest.hpp>

#include <limits>
#include <optional>

namespace krelo::testing {
namespace {

// Runs typed getters and column lookup against one temporary table whose four rows hold upper
// limits, lower limits, NULLs and values that need truncation. For each test, SetUp fills the
// table and opens one result set, which is then used through three interfaces: one moves, one
// reads, one finds columns. Most tests walk a table of cases, calling at() to move to a row and
// resolve a column name, and then pass the index to the getters. The cursor is shared, so at() has
// to run before the read that depends on it.
class Getters : public StatementTest {
protected:
    void SetUp() override {
        // The base goes first, because update() and query() below come from it.
        StatementTest::SetUp();
        // The explicit NULL on ts lets rows 3 and 4 store NULL there whatever the server's default
        // for TIMESTAMP columns is. Adding or removing a column also changes the column count used
        // by the index test.
        update("CREATE TEMPORARY TABLE typed ("
               " id INT PRIMARY KEY, ti TINYINT, si SMALLINT, i INT, bi BIGINT, ui INT UNSIGNED,"
               " f FLOAT, d DOUBLE, dc DECIMAL(12,3), c CHAR(12), vc VARCHAR(40), bl BLOB,"
               " dt DATE, tm TIME, tm1 TIME(1), dtm DATETIME, ts TIMESTAMP NULL, txt VARCHAR(40))");
        // Expected values in the tests refer to these rows by id. Row 3 must stay NULL in every
        // column but id, since the NULL test goes through all of them.
        update("INSERT INTO typed VALUES"
               " (1, 127, 32767, 2147483647, 9223372036854775807, 4294967295,"
               "  1.5, 1e300, 1234567.891, 'Grüße', '日本語 😀', X'00FF0041',"
               "  '2011-05-17', '-838:59:59', '10:11:12.5', '2011-05-17 10:11:12', '2038-01-19 03:14:07', 'abc'),"
               " (2, -128, -32768, -2147483648, -9223372036854775808, 0,"
               "  -0.25, -2.5, -0.001, '', 'a', X'',"
               "  '1000-01-01', '100:11:12', '00:00:00', '9999-12-31 23:59:59', '1970-01-02 00:00:00',"
               "  '99999999999-7-3'),"
               " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
               "  NULL, NULL, NULL, NULL, NULL, NULL),"
               " (4, 0, 300, 70000, 70000, 70000, 0, 0, 0, 'x', 'y', X'41',"
               "  '2011-05-17', '10:11:12', '10:11:12', '2011-05-17 00:00:00', NULL, '2011-5')");
        // Ids run from 1 to 4 without gaps, so this order makes the id equal to the row position
        // that at() passes to absolute().
        rows = query("SELECT * FROM typed ORDER BY id");
        row = as<tolq::XRow>(rows);
        columns = as<tolq::XColumnLocate>(rows);
    }

    // Moves to the row of `id` and gives the index of `column`.
    std::int32_t at(int id, const char* column) {
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a
        // failed move the caller therefore still goes on to read.
        EXPECT_TRUE(rows->absolute(id));
        const std::int32_t index = columns->findColumn(text(column));
        // Indexes start at 1 and findColumn gives 0 for an unknown name, so a misspelt column in a
        // case shows up here.
        EXPECT_GT(index, 0) << column;
        return index;
    }

    ovra::Reference<tolq::XResultSet> rows;
    ovra::Reference<tolq::XRow> row;
    ovra::Reference<tolq::XColumnLocate> columns;
};

struct IntegerCase {
    int id;
    const char* column;
    // An empty optional means that the getter is not called for this case; longValue has no such
    // option and is compared every time.
    std::optional<std::int8_t> byteValue;
    std::optional<std::int16_t> shortValue;
    std::optional<std::int32_t> intValue;
    std::int64_t longValue;
};

TEST_F(Getters, IntegersAtTheirLimitsAndTruncated) {
    constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
    // Narrow getters keep the low bits and reinterpret the sign: 70000 is 0x11170, so the short is
    // 0x1170 = 4464 and the byte 0x70 = 112. Likewise 32767 ends in 0xFF, which reads as -1, and
    // -2147483648 ends in zero bits. The bi and ui values exceed a 32-bit int, and for them just
    // getLong is compared.
    const IntegerCase cases[] = {
        {1, "ti", 127, 127, 127, 127},
        {2, "ti", -128, -128, -128, -128},
        {1, "si", -1, 32767, 32767, 32767},
        {2, "si", 0, -32768, -32768, -32768},
        {4, "si", 44, 300, 300, 300},        // 300 keeps its low 8 bits
        {4, "i", 112, 4464, 70000, 70000},   // 70000 keeps its low 16 bits
        {1, "i", -1, -1, int32Max, int32Max},
        {2, "i", 0, 0, int32Min, int32Min},
        {1, "bi", std::nullopt, std::nullopt, std::nullopt, std::numeric_limits<std::int64_t>::max()},
        {2, "bi", std::nullopt, std::nullopt, std::nullopt, std::numeric_limits<std::int64_t>::min()},
        {1, "ui", std::nullopt, std::nullopt, std::nullopt, 4294967295LL},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " of row " + std::to_string(c.id));
        const std::int32_t column = at(c.id, c.column);
        if (c.byteValue) {
            EXPECT_EQ(row->getByte(column), *c.byteValue);
        }
        if (c.shortValue) {
            EXPECT_EQ(row->getShort(column), *c.shortValue);
        }
        if (c.intValue) {
            EXPECT_EQ(row->getInt(column), *c.intValue);
        }
        EXPECT_EQ(row->getLong(column), c.longValue);
        EXPECT_FALSE(row->wasNull());
    }
}

// Any non-zero number counts as true, the negative -128 included; 0 is false.
TEST_F(Getters, BooleansFollowTheValue) {
    EXPECT_TRUE(row->getBoolean(at(1, "i")));
    EXPECT_TRUE(row->getBoolean(at(2, "ti")));
    EXPECT_FALSE(row->getBoolean(at(4, "ti")));
}

struct FloatingCase {
    int id;
    const char* column;
    float floatValue;
    double doubleValue;
};

TEST_F(Getters, FloatingPointAndDecimal) {
    const FloatingCase cases[] = {
        {1, "f", 1.5f, 1.5},
        {2, "f", -0.25f, -0.25},
        {2, "d", -2.5f, -2.5},
        {1, "d", std::numeric_limits<float>::infinity(), 1e300}, // beyond single precision
        {1, "dc", 1234567.891f, 1234567.891},
        {2, "dc", -0.001f, -0.001},
    };
    for (const FloatingCase& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " of row " + std::to_string(c.id));
        const std::int32_t column = at(c.id, c.column);
        // Both macros tolerate a few units in the last place. That matters for values such as
        // 1234567.891, whose nearest float is 1234567.875.
        EXPECT_FLOAT_EQ(row->getFloat(column), c.floatValue);
        EXPECT_DOUBLE_EQ(row->getDouble(column), c.doubleValue);
    }
}

TEST_F(Getters, TextComesBackConvertedFromUtf8) {
    const struct {
        int id;
        const char* column;
        const char* expected;
    } texts[] = {
        {1, "c", "Grüße"}, {1, "vc", "日本語 😀"}, {2, "c", ""}, {1, "dc", "1234567.891"},
        {2, "i", "-2147483648"}, {1, "dtm", "2011-05-17 10:11:12"}, {1, "tm", "-838:59:59"},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(std::string(c.column) + " of row " + std::to_string(c.id));
        // The argument is evaluated before getString runs, so at() has already moved the cursor to
        // the right row. Numbers and dates are covered too, as their text form.
        EXPECT_EQ(toUtf8(row->getString(at(c.id, c.column))), c.expected);
        EXPECT_FALSE(row->wasNull());
    }
    // Bytes that are no UTF-8 are replaced, zero bytes are kept.
    EXPECT_EQ(row->getString(at(1, "bl")), ovra::String(std::u16string_view(u"\0\uFFFD\0A", 4)));
}

TEST_F(Getters, BytesComeUnconvertedWithTheirZeros) {
    // The elements are signed, so the stored byte 0xFF is expected as -1.
    EXPECT_EQ(row->getBytes(at(1, "bl")).vector(), (std::vector<std::int8_t>{0, -1, 0, 0x41}));
    EXPECT_TRUE(row->getBytes(at(2, "bl")).empty());
    const std::string utf8 = "日本語 😀";
    // The text column must give its UTF-8 bytes, 14 here: nine for the three characters, one for
    // the blank and four for the emoji. Bytes from 0x80 up become negative in the expected vector
    // as well.
    EXPECT_EQ(row->getBytes(at(1, "vc")).vector(), std::vector<std::int8_t>(utf8.begin(), utf8.end()));
}

TEST_F(Getters, NullInEveryTypeReadsAsEmptyAndSetsWasNull) {
    const char* allColumns[] = {"ti", "si", "i",   "bi",  "ui", "f",   "d",  "dc", "c",
                                "vc", "bl", "dt", "tm", "tm1", "dtm", "ts", "txt"};
    for (const char* name : allColumns) {
        SCOPED_TRACE(name);
        const std::int32_t column = at(3, name);
        EXPECT_TRUE(row->getString(column).isEmpty());
        EXPECT_TRUE(row->wasNull());
        EXPECT_EQ(row->getInt(column), 0);
        EXPECT_TRUE(row->wasNull());
        // The flag is not queried after each of the following getters; the check after
        // getTimestamp covers that last read.
        EXPECT_EQ(row->getLong(column), 0);
        EXPECT_EQ(row->getDouble(column), 0.0);
        EXPECT_FALSE(row->getBoolean(column));
        EXPECT_TRUE(row->getBytes(column).empty());
        EXPECT_EQ(row->getDate(column), tolq::Date());
        EXPECT_EQ(row->getTime(column), tolq::Time());
        EXPECT_EQ(row->getTimestamp(column), tolq::DateTime());
        EXPECT_TRUE(row->wasNull());
        // A value read after the NULL clears the flag again.
        row->getInt(1);
        // Column 1 is id, which is 3 in this row, so the flag has to follow the latest read and
        // not the row.
        EXPECT_FALSE(row->wasNull());
    }
}

// The struct lists day first; this helper takes year, month, day so that cases read like the SQL
// text.
tolq::Date date(int year, int month, int day) {
    return tolq::Date{static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(month),
                      static_cast<std::int16_t>(year)};
}

// The cast to 16 unsigned bits is part of the expectation: -838 hours becomes 65536 - 838 = 64698.
// The leading 0 is the expected fraction, even for tm1 with its half second.
tolq::Time time(int hours, int minutes, int seconds) {
    return tolq::Time{0, static_cast<std::uint16_t>(seconds), static_cast<std::uint16_t>(minutes),
                      static_cast<std::uint16_t>(hours), false};
}

// Builds the expected timestamp from the two other expectations, so getTimestamp has to agree with
// getDate and getTime on the same text, odd results included.
tolq::DateTime stamp(const tolq::Date& d, const tolq::Time& t) {
    return tolq::DateTime{0, t.Seconds, t.Minutes, t.Hours, d.Day, d.Month, d.Year, false};
}

struct DateTimeCase {
    int id;
    const char* column;
    // Goes into the failure trace and has no effect on the checks.
    const char* why;
    tolq::Date dateValue;
    tolq::Time timeValue;
};

TEST_F(Getters, DatesAndTimesAreParsedFromTheColumnText) {
    // Dates split at '-' and times at ':', and each token gives its leading number or 0. So
    // '10:11:12' as a date is one token, year 10, while '-838:59:59' has an empty first token,
    // giving year 0 and month 838. For '99999999999-7-3' the number stops at 2147483647, whose low
    // 16 bits are all set: -1 as a signed year, 65535 as unsigned hours.
    const DateTimeCase cases[] = {
        {1, "dt", "a date; its time part is read from the start", date(2011, 5, 17), time(2011, 0, 0)},
        {2, "dt", "the first date", date(1000, 1, 1), time(1000, 0, 0)},
        {1, "dtm", "a date-time; the day token runs up to the blank", date(2011, 5, 17), time(10, 11, 12)},
        {2, "dtm", "the last date-time", date(9999, 12, 31), time(23, 59, 59)},
        {1, "ts", "a timestamp", date(2038, 1, 19), time(3, 14, 7)},
        {1, "tm", "a negative time keeps the low 16 bits of its hours", date(0, 838, 0), time(-838, 59, 59)},
        {2, "tm", "a time above 24 hours", date(100, 0, 0), time(100, 11, 12)},
        {4, "tm", "a time read as a date", date(10, 0, 0), time(10, 11, 12)},
        {1, "tm1", "fractions of a second are dropped", date(10, 0, 0), time(10, 11, 12)},
        {1, "txt", "no number at all", date(0, 0, 0), time(0, 0, 0)},
        {4, "txt", "missing tokens stay 0", date(2011, 5, 0), time(2011, 0, 0)},
        {2, "txt", "a year beyond 32 bits saturates, then keeps its low 16 bits", date(-1, 7, 3),
         time(static_cast<std::uint16_t>(std::numeric_limits<std::int32_t>::max()), 0, 0)},
    };
    for (const DateTimeCase& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " of row " + std::to_string(c.id) + ": " + c.why);
        const std::int32_t column = at(c.id, c.column);
        EXPECT_EQ(row->getDate(column), c.dateValue);
        EXPECT_EQ(row->getTime(column), c.timeValue);
        EXPECT_EQ(row->getTimestamp(column), stamp(c.dateValue, c.timeValue));
        EXPECT_FALSE(row->wasNull());
    }
}

TEST_F(Getters, ColumnIndexIsCheckedBeforeTheClientIsAsked) {
    // The reads at a valid index further down need a current row, so the test stops here if there
    // is none.
    ASSERT_TRUE(rows->first());
    // Must equal the number of columns in the CREATE TABLE of SetUp: 18 is the last valid index
    // and 19 the first one refused.
    const std::int32_t columnCount = 18;
    const std::pair<const char*, std::function<void(std::int32_t)>> checked[] = {
        {"getString", [&](std::int32_t i) { row->getString(i); }},
        {"getBoolean", [&](std::int32_t i) { row->getBoolean(i); }},
        {"getByte", [&](std::int32_t i) { row->getByte(i); }},
        {"getInt", [&](std::int32_t i) { row->getInt(i); }},
        {"getLong", [&](std::int32_t i) { row->getLong(i); }},
        {"getFloat", [&](std::int32_t i) { row->getFloat(i); }},
        {"getDouble", [&](std::int32_t i) { row->getDouble(i); }},
        {"getDate", [&](std::int32_t i) { row->getDate(i); }},
        {"getTime", [&](std::int32_t i) { row->getTime(i); }},
        {"getTimestamp", [&](std::int32_t i) { row->getTimestamp(i); }},
    };
    for (const auto& [name, getter] : checked) {
        for (const std::int32_t index : {0, -1, columnCount + 1}) {
            SCOPED_TRACE(std::string(name) + "(" + std::to_string(index) + ")");
            expectIndexOutOfRange(sqlErrorOf([&] { getter(index); }), rows.get());
        }
        // The upper bound is inclusive. The last column of row 1 holds 'abc', so this also shows
        // that the numeric and date getters accept text without a number instead of throwing.
        EXPECT_NO_THROW(getter(columnCount)) << name;
    }
    // These two leave the index to Connector/C++, whose refusal is translated.
    for (const auto& [name, getter] : {std::pair<const char*, std::function<void(std::int32_t)>>{
                                           "getShort", [&](std::int32_t i) { row->getShort(i); }},
                                       {"getBytes", [&](std::int32_t i) { row->getBytes(i); }}}) {
        for (const std::int32_t index : {0, columnCount + 1}) {
            SCOPED_TRACE(std::string(name) + "(" + std::to_string(index) + ")");
            const tolq::SQLException error = sqlErrorOf([&] { getter(index); });
            // A different message from that of the driver's own check shows that the refusal came
            // from elsewhere; the context must still be this result set.
            EXPECT_NE(toUtf8(error.Message), "index out of range");
            EXPECT_FALSE(error.Message.isEmpty());
            EXPECT_EQ(error.ErrorCode, 0);
            EXPECT_TRUE(ovra::sameObject(error.Context.get(), rows.get()));
        }
    }
}

TEST_F(Getters, FindColumnIgnoresTheCaseOfAsciiLettersOnly) {
    // Uses a table of its own, whose columns are found through a second result set; the one opened
    // by SetUp is not touched.
    statement->executeUpdate(text("CREATE TEMPORARY TABLE named (name INT, `grüße` INT, `Ärger` INT)"));
    ovra::Reference<tolq::XColumnLocate> named = as<tolq::XColumnLocate>(query("SELECT * FROM named"));
    EXPECT_EQ(named->findColumn(text("name")), 1);
    EXPECT_EQ(named->findColumn(text("NAME")), 1);
    EXPECT_EQ(named->findColumn(text("nAmE")), 1);
    // Neither a prefix nor a longer name matches, and a miss is reported as 0 instead of an
    // exception.
    EXPECT_EQ(named->findColumn(text("nam")), 0);
    EXPECT_EQ(named->findColumn(text("names")), 0);
    EXPECT_EQ(named->findColumn(text("missing")), 0);
    // Names outside ASCII are compared byte by byte, so they are not found by themselves.
    EXPECT_EQ(named->findColumn(text("grüße")), 0);
    EXPECT_EQ(named->findColumn(text("Ärger")), 0);
}

} // namespace
} // namespace krelo::testing
