/*
 * Drives a metadata result set through its interfaces and checks cursor moves, value conversions,
 * column descriptions and error answers. The usual path builds rows with row(), passes them with a
 * kind to initialize through the ResultSet helper, moves the cursor, then reads columns by their
 * 1-based number. Tables of cases feed loops, and SCOPED_TRACE names the case that failed. The
 * order of calls matters to the object under test: it answers HY010 before initialize, 24000 when
 * a getter finds no current row, and DisposedException once closed. SQL errors go through
 * expectSqlError, which pins both the SQLSTATE and part of the message.
 */
#include <services/metadataresultset.hpp>

#include <tolq/types.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using ovra::Any;
using ovra::Reference;
using ovra::Sequence;
using ovra::String;
using tolq::SQLException;
namespace Kind = hostservices::MetaDataKind;
namespace DataType = tolq::DataType;

String str(const char16_t* text) { return String(text); }

// A row as the driver builds it: a void element 0, then the columns.
Sequence<Any> row(std::initializer_list<Any> columns) {
    // The void at index 0 puts column n at index n, so a 1-based column number needs no shifting.
    // row({}) still yields that one element, which oneRowOfWidth relies on.
    Sequence<Any> r;
    r.push_back(Any());
    for (const Any& c : columns) r.push_back(c);
    return r;
}

// Packs the arguments in the order initialize expects: the kind as a 32-bit integer, then the rows
// as a sequence of sequences. Nothing is checked here, so the tests for bad use can pass kinds
// such as 6 or -1 through it.
Sequence<Any> initArguments(std::int32_t kind, std::vector<Sequence<Any>> rows) {
    return {Any(kind), Any(Sequence<Sequence<Any>>(std::move(rows)))};
}

// The interfaces of one result set.
struct ResultSet {
    // Must stay the first member: the references below are queried from it, and members are
    // initialised in the order of their declaration.
    Reference<tolq::XResultSet> set = hostservices::createDatabaseMetaDataResultSet();
    Reference<tolq::XRow> row{set, ovra::Query};
    Reference<tolq::XColumnLocate> locate{set, ovra::Query};
    Reference<tolq::XCloseable> closeable{set, ovra::Query};
    Reference<tolq::XResultSetMetaDataSupplier> supplier{set, ovra::Query};
    Reference<ovra::XInitialization> init{set, ovra::Query};

    // Leaves the object uninitialised, for tests that call initialize themselves or check what
    // happens without it.
    ResultSet() = default;
    // The member initialisers have run before the body starts, so `init` can be used here. An
    // exception from initialize leaves the constructor, which is why the tests with bad arguments
    // start from a default-constructed ResultSet.
    ResultSet(std::int32_t kind, std::vector<Sequence<Any>> rows) {
        init->initialize(initArguments(kind, std::move(rows)));
    }
};

// One column of text values, one row per text.
ResultSet textRows(std::initializer_list<const char16_t*> texts) {
    // Each text becomes a row with one column. The kind is TABLE_TYPES, whose single column is
    // named TABLE_TYPE, so names and row width agree.
    std::vector<Sequence<Any>> rows;
    for (const char16_t* t : texts) rows.push_back(row({Any(str(t))}));
    return ResultSet(Kind::TABLE_TYPES, rows);
}

// Runs `operation`, expecting an SQLException with this SQLSTATE whose message contains `fragment`.
void expectSqlError(const std::function<void()>& operation, const char* state, const std::string& fragment) {
    // Only an SQLException is handled; another type of exception passes through and fails the
    // calling test. Beyond the state and the fragment, the message must start with the class name
    // and the exception must carry a context, so a new error path has to supply both.
    try {
        operation();
        // Reached only when the operation returned normally. The failure is not fatal, so the
        // caller's loop goes on to its next case.
        ADD_FAILURE() << "no SQLException";
    } catch (const SQLException& e) {
        EXPECT_EQ(e.SQLState.toAsciiLossy(), state) << e.Message.toAsciiLossy();
        EXPECT_NE(e.Message.toAsciiLossy().find(fragment), std::string::npos) << e.Message.toAsciiLossy();
        EXPECT_TRUE(e.Message.startsWith(u"DatabaseMetaDataResultSet::")) << e.Message.toAsciiLossy();
        EXPECT_TRUE(e.Context.is());
    }
}

// Runs on an object that was never initialised: querying interfaces and asking for service
// information must work before initialize.
TEST(MetaDataResultSet, OffersItsInterfaces) {
    ResultSet rs;
    EXPECT_TRUE(rs.set.is());
    EXPECT_TRUE(rs.row.is());
    EXPECT_TRUE(rs.locate.is());
    EXPECT_TRUE(rs.closeable.is());
    EXPECT_TRUE(rs.supplier.is());
    EXPECT_TRUE(rs.init.is());
    EXPECT_TRUE(Reference<ovra::XComponent>(rs.set, ovra::Query).is());
    Reference<ovra::XServiceInfo> info(rs.set, ovra::Query);
    ASSERT_TRUE(info.is());
    EXPECT_TRUE(info->supportsService(String(hostservices::DATABASE_METADATA_RESULT_SET_SERVICE)));
    // The object names only its own service and does not claim the general result set service.
    EXPECT_FALSE(info->supportsService(str(u"com.vesk.orlin.tolq.ResultSet")));
    EXPECT_EQ(info->getImplementationName(), String(hostservices::DATABASE_METADATA_RESULT_SET_IMPLEMENTATION));
    // Nothing that is not listed is answered.
    EXPECT_FALSE(Reference<tolq::XResultSetUpdate>(rs.set, ovra::Query).is());
}

// ---- navigation ------------------------------------------------------------

enum class Move { None, Next, Previous, First, Last, BeforeFirst, AfterLast, Absolute, Relative };

// A move and the complete cursor state expected after it. `row` is 0 off the rows, at either end,
// so the flags are needed to tell the two ends apart.
struct Step {
    Move move;
    std::int32_t argument;
    bool answer; // ignored for moves without an answer
    // Also the value expected in column 1, since the walked rows store their own numbers.
    std::int32_t row;
    bool beforeFirst, afterLast, isFirst, isLast;
};

// Extreme arguments for absolute, relative and column numbers, where careless arithmetic on the
// position would overflow.
constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();

// One cursor walked through three rows; each step states where it must land.
const Step walk[] = {
    {Move::None, 0, false, 0, true, false, false, false},
    {Move::Previous, 0, false, 0, true, false, false, false},
    {Move::Next, 0, true, 1, false, false, true, false},
    {Move::Next, 0, true, 2, false, false, false, false},
    {Move::Next, 0, true, 3, false, false, false, true},
    {Move::Next, 0, false, 0, false, true, false, false},
    {Move::Next, 0, false, 0, false, true, false, false},
    {Move::Previous, 0, true, 3, false, false, false, true},
    {Move::Previous, 0, true, 2, false, false, false, false},
    {Move::Absolute, -1, true, 3, false, false, false, true},
    {Move::Absolute, -3, true, 1, false, false, true, false},
    {Move::Absolute, -4, false, 0, true, false, false, false},
    {Move::Absolute, 2, true, 2, false, false, false, false},
    {Move::Absolute, 4, false, 0, false, true, false, false},
    {Move::Absolute, 0, false, 0, true, false, false, false},
    {Move::Absolute, MAX, false, 0, false, true, false, false},
    {Move::Absolute, MIN, false, 0, true, false, false, false},
    {Move::Relative, 2, true, 2, false, false, false, false},
    {Move::Relative, 0, true, 2, false, false, false, false},
    {Move::Relative, -1, true, 1, false, false, true, false},
    {Move::Relative, -1, false, 0, true, false, false, false},
    {Move::Relative, 0, false, 0, true, false, false, false},
    {Move::Relative, 10, false, 0, false, true, false, false},
    {Move::Relative, -2, true, 2, false, false, false, false},
    {Move::Relative, MAX, false, 0, false, true, false, false},
    {Move::Relative, MIN, false, 0, true, false, false, false},
    {Move::Last, 0, true, 3, false, false, false, true},
    {Move::First, 0, true, 1, false, false, true, false},
    {Move::AfterLast, 0, false, 0, false, true, false, false},
    {Move::Previous, 0, true, 3, false, false, false, true},
    {Move::BeforeFirst, 0, false, 0, true, false, false, false},
    {Move::Next, 0, true, 1, false, false, true, false},
};

// Carries out one step and returns the cursor's own answer. The moves without an answer return a
// plain false that means nothing, so the caller filters them with answers().
bool perform(tolq::XResultSet& set, const Step& step) {
    switch (step.move) {
    case Move::None: return false;
    case Move::Next: return set.next();
    case Move::Previous: return set.previous();
    case Move::First: return set.first();
    case Move::Last: return set.last();
    case Move::BeforeFirst: set.beforeFirst(); return false;
    case Move::AfterLast: set.afterLast(); return false;
    case Move::Absolute: return set.absolute(step.argument);
    case Move::Relative: return set.relative(step.argument);
    }
    // The switch covers the enumerators; this return gives a result for a Move value outside them.
    return false;
}

// True for the moves whose bool result comes from the result set. A new Move that returns nothing
// must be excluded here as well as handled in perform.
bool answers(Move move) { return move != Move::None && move != Move::BeforeFirst && move != Move::AfterLast; }

// The steps share one cursor, so each starts where the one before it ended, and inserting or
// reordering steps changes what later ones must expect. With three rows the ends act as positions
// 0 and 4: relative(-2) from after the last row lands on 4 - 2 = 2, and absolute(-1) on 4 - 1 = 3.
// A target outside 1 to 3 stops at the nearer end, so relative(MAX) from row 2 must end after the
// last row although 2 + MAX does not fit in 32 bits.
TEST(MetaDataResultSetNavigation, WalksTheWholeRowRange) {
    // The rows hold 1, 2 and 3, so reading column 1 shows which row the cursor is really on,
    // independently of getRow.
    ResultSet rs(Kind::TABLE_TYPES,
                 {row({Any(std::int32_t{1})}), row({Any(std::int32_t{2})}), row({Any(std::int32_t{3})})});
    for (std::size_t i = 0; i < std::size(walk); ++i) {
        const Step& step = walk[i];
        // The index is the position in `walk`, counted from 0. After a failure, look at the steps
        // before it too, because they set the starting position.
        SCOPED_TRACE("step " + std::to_string(i));
        const bool answer = perform(*rs.set, step);
        if (answers(step.move)) {
            EXPECT_EQ(answer, step.answer);
        }
        EXPECT_EQ(rs.set->getRow(), step.row);
        EXPECT_EQ(rs.set->isBeforeFirst(), step.beforeFirst);
        EXPECT_EQ(rs.set->isAfterLast(), step.afterLast);
        EXPECT_EQ(rs.set->isFirst(), step.isFirst);
        EXPECT_EQ(rs.set->isLast(), step.isLast);
        // The cursor is on the row it reports.
        if (step.row != 0) {
            // Guarded by the row number because a getter throws when there is no current row.
            EXPECT_EQ(rs.row->getInt(1), step.row);
        }
    }
}

// Without rows there is no end to stand before or after, so both edge flags stay false, even after
// next() has failed. Code that derives the flags from the position alone would break this, since
// an unmoved cursor would count as before the first row.
TEST(MetaDataResultSetNavigation, EmptyResultHasNoPosition) {
    ResultSet rs(Kind::VERSION_COLUMNS, {});
    EXPECT_FALSE(rs.set->isBeforeFirst());
    EXPECT_FALSE(rs.set->isAfterLast());
    EXPECT_FALSE(rs.set->next());
    // Asked a second time because next() is the call that would move a cursor past the end.
    EXPECT_FALSE(rs.set->isAfterLast());
    EXPECT_FALSE(rs.set->previous());
    EXPECT_FALSE(rs.set->first());
    EXPECT_FALSE(rs.set->last());
    EXPECT_FALSE(rs.set->absolute(1));
    EXPECT_FALSE(rs.set->absolute(-1));
    EXPECT_FALSE(rs.set->relative(1));
    EXPECT_FALSE(rs.set->isFirst());
    EXPECT_FALSE(rs.set->isLast());
    EXPECT_EQ(rs.set->getRow(), 0);
}

// With one row the first and last flags hold together, and the next move leaves it at the far end.
TEST(MetaDataResultSetNavigation, SingleRowIsFirstAndLast) {
    ResultSet rs = textRows({u"TABLE"});
    ASSERT_TRUE(rs.set->next());
    EXPECT_TRUE(rs.set->isFirst());
    EXPECT_TRUE(rs.set->isLast());
    EXPECT_FALSE(rs.set->next());
    EXPECT_TRUE(rs.set->isAfterLast());
}

// The change flags stay false and there is no statement to return. refreshRow is accepted rather
// than refused, but must leave both the position and the column values as they were.
TEST(MetaDataResultSetNavigation, ReadOnlyAnswers) {
    ResultSet rs = textRows({u"TABLE"});
    ASSERT_TRUE(rs.set->next());
    EXPECT_FALSE(rs.set->rowUpdated());
    EXPECT_FALSE(rs.set->rowInserted());
    EXPECT_FALSE(rs.set->rowDeleted());
    EXPECT_FALSE(rs.set->getStatement().is());
    rs.set->refreshRow();
    EXPECT_EQ(rs.set->getRow(), 1);
    EXPECT_EQ(rs.row->getString(1), str(u"TABLE"));
}

// Column 2 is void in both rows and still takes up its place: the table name is read from column
// 3, not from the second value present.
TEST(MetaDataResultSetNavigation, RowsKeepTheirOrderAndColumns) {
    ResultSet rs(Kind::TABLES, {row({Any(str(u"c")), Any(), Any(str(u"t1")), Any(str(u"TABLE")), Any(str(u""))}),
                                row({Any(str(u"c")), Any(), Any(str(u"v1")), Any(str(u"VIEW")), Any(str(u"r"))})});
    ASSERT_TRUE(rs.set->next());
    EXPECT_EQ(rs.row->getString(3), str(u"t1"));
    EXPECT_EQ(rs.row->getString(4), str(u"TABLE"));
    ASSERT_TRUE(rs.set->next());
    EXPECT_EQ(rs.row->getString(3), str(u"v1"));
    EXPECT_EQ(rs.row->getString(5), str(u"r"));
}

// ---- conversions -----------------------------------------------------------

struct NumberCase {
    // One stored value and what each getter must make of it. `text` is the getString answer, so
    // for a stored text it repeats the text unchanged, blanks included.
    const char* name;
    Any stored;
    const char16_t* text;
    std::int64_t asLong;
    // The 32-bit minimum is written as -2147483647 - 1 in the table because the literal 2147483648
    // does not fit a 32-bit int.
    std::int32_t asInt;
    std::int16_t asShort;
    std::int8_t asByte;
    double asDouble;
    // Judged on the full value, not on the integer the other getters return: 0.5 is 0 for getLong
    // but true here.
    bool asBoolean;
};

// The ends of the 64-bit range, at which getLong saturates for longer texts, unsigned values and
// large doubles.
constexpr std::int64_t I64MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64MIN = std::numeric_limits<std::int64_t>::min();

const NumberCase numberCases[] = {
    {"text integer", Any(str(u"42")), u"42", 42, 42, 42, 42, 42.0, true},
    {"text with blanks and sign", Any(str(u" -17 ")), u" -17 ", -17, -17, -17, -17, -17.0, true},
    {"text decimal", Any(str(u"3.75")), u"3.75", 3, 3, 3, 3, 3.75, true},
    {"text exponent", Any(str(u"1e3")), u"1e3", 1, 1, 1, 1, 1000.0, true},
    {"text not a number", Any(str(u"abc")), u"abc", 0, 0, 0, 0, 0.0, false},
    {"empty text", Any(str(u"")), u"", 0, 0, 0, 0, 0.0, false},
    {"text zero", Any(str(u"0")), u"0", 0, 0, 0, 0, 0.0, false},
    {"text true", Any(str(u"TRUE")), u"TRUE", 0, 0, 0, 0, 0.0, true},
    {"text false", Any(str(u"false")), u"false", 0, 0, 0, 0, 0.0, false},
    {"text beyond 64 bits", Any(str(u"99999999999999999999")), u"99999999999999999999", I64MAX, 2147483647, 32767, 127,
     1e20, true},
    {"text below 64 bits", Any(str(u"-99999999999999999999")), u"-99999999999999999999", I64MIN, -2147483647 - 1,
     -32768, -128, -1e20, true},
    {"long", Any(std::int32_t{-5}), u"-5", -5, -5, -5, -5, -5.0, true},
    {"long beyond a byte", Any(std::int32_t{300}), u"300", 300, 300, 300, 127, 300.0, true},
    {"short", Any(std::int16_t{7}), u"7", 7, 7, 7, 7, 7.0, true},
    {"hyper minimum", Any(I64MIN), u"-9223372036854775808", I64MIN, -2147483647 - 1, -32768, -128,
     -9223372036854775808.0, true},
    {"unsigned hyper maximum", Any(std::numeric_limits<std::uint64_t>::max()), u"18446744073709551615", I64MAX,
     2147483647, 32767, 127, 18446744073709551615.0, true},
    {"boolean true", Any(true), u"1", 1, 1, 1, 1, 1.0, true},
    {"boolean false", Any(false), u"0", 0, 0, 0, 0, 0.0, false},
    {"double", Any(2.5), u"2.5", 2, 2, 2, 2, 2.5, true},
    {"negative double", Any(-2.5), u"-2.5", -2, -2, -2, -2, -2.5, true},
    {"huge double", Any(1e300), u"1e+300", I64MAX, 2147483647, 32767, 127, 1e300, true},
    {"float", Any(0.5f), u"0.5", 0, 0, 0, 0, 0.5, true},
};

// Integers are saturated, not wrapped: 99999999999999999999 reads as the 64-bit maximum, then
// 2147483647, 32767 and 127 for the narrower getters, and 300 reads as 127 for getByte. A text is
// parsed separately for integers and for doubles: "1e3" gives 1 as an integer, since the digits
// end at the 'e', but 1000 as a double.
TEST(MetaDataResultSetConversion, NumbersTextsAndBooleans) {
    for (const NumberCase& c : numberCases) {
        SCOPED_TRACE(c.name);
        // A new result set per case, so neither the cursor nor the null flag carries over from the
        // case before.
        ResultSet rs(Kind::TABLE_TYPES, {row({c.stored})});
        ASSERT_TRUE(rs.set->next());
        EXPECT_EQ(rs.row->getString(1), str(c.text));
        EXPECT_EQ(rs.row->getLong(1), c.asLong);
        EXPECT_EQ(rs.row->getInt(1), c.asInt);
        EXPECT_EQ(rs.row->getShort(1), c.asShort);
        EXPECT_EQ(rs.row->getByte(1), c.asByte);
        // Compares within a few units in the last place rather than bit for bit.
        EXPECT_DOUBLE_EQ(rs.row->getDouble(1), c.asDouble);
        EXPECT_EQ(rs.row->getBoolean(1), c.asBoolean);
        // Text that is no number reads as 0 without being NULL; the flag depends on the stored
        // value, not on how the conversion went.
        EXPECT_FALSE(rs.row->wasNull());
        // With no type map given, getObject returns the stored value itself, even after the other
        // getters have converted it.
        EXPECT_EQ(rs.row->getObject(1, nullptr), c.stored);
    }
}

// For floats, saturating means going to infinity: 1e300 is far above the largest float, about
// 3.4e38, and keeps its sign on the way. The text "1e999" already exceeds a double, so getDouble
// answers infinity for it.
TEST(MetaDataResultSetConversion, FloatsSaturateAndKeepNaN) {
    ResultSet rs(Kind::TABLE_TYPES, {row({Any(1e300)}), row({Any(-1e300)}), row({Any(std::nan(""))}),
                                     row({Any(str(u"1e999"))}), row({Any(str(u"0.25"))})});
    ASSERT_TRUE(rs.set->next());
    EXPECT_EQ(rs.row->getFloat(1), std::numeric_limits<float>::infinity());
    ASSERT_TRUE(rs.set->next());
    EXPECT_EQ(rs.row->getFloat(1), -std::numeric_limits<float>::infinity());
    ASSERT_TRUE(rs.set->next());
    EXPECT_TRUE(std::isnan(rs.row->getFloat(1)));
    // NaN has no integer value, and casting it directly is undefined behaviour in C++, so the
    // conversion has to treat it apart; 0 is the agreed answer.
    EXPECT_EQ(rs.row->getLong(1), 0);
    EXPECT_FALSE(rs.row->getBoolean(1)); // not a number, so not true
    ASSERT_TRUE(rs.set->next());
    EXPECT_EQ(rs.row->getDouble(1), std::numeric_limits<double>::infinity());
    ASSERT_TRUE(rs.set->next());
    // 0.25 is exact in binary, so plain equality is enough.
    EXPECT_EQ(rs.row->getFloat(1), 0.25f);
}

TEST(MetaDataResultSetConversion, BytesAreUtf8OfText) {
    // 0xC3 and 0xA4 exceed 127, so they need the cast form; braces would reject them as narrowing.
    // 0x61 fits and can use braces.
    const Sequence<std::int8_t> raw{std::int8_t{0x61}, std::int8_t(0xC3), std::int8_t(0xA4)};
    ResultSet rs(Kind::TABLE_TYPES, {row({Any(str(u"ä€"))}), row({Any(raw)}), row({Any(std::int32_t{12})})});
    ASSERT_TRUE(rs.set->next());
    // U+00E4 takes two bytes in UTF-8, C3 A4, and U+20AC takes three, E2 82 AC, which makes five
    // bytes for two characters.
    EXPECT_EQ(rs.row->getBytes(1), (Sequence<std::int8_t>{std::int8_t(0xC3), std::int8_t(0xA4), std::int8_t(0xE2),
                                                          std::int8_t(0x82), std::int8_t(0xAC)}));
    ASSERT_TRUE(rs.set->next());
    EXPECT_EQ(rs.row->getBytes(1), raw);
    // The reverse direction: 61 is "a" and C3 A4 decode together to one character, so three bytes
    // give two.
    EXPECT_EQ(rs.row->getString(1), str(u"aä"));
    ASSERT_TRUE(rs.set->next());
    // A number goes through its decimal text, so 12 yields the characters '1' and '2', not the
    // bytes of the integer.
    EXPECT_EQ(rs.row->getBytes(1), (Sequence<std::int8_t>{std::int8_t{'1'}, std::int8_t{'2'}}));
}

// A text and the getters that must accept it. A date alone also serves as a timestamp, at
// midnight, whereas a time alone does not, because it has no day to go with.
struct MomentCase {
    const char* name;
    const char16_t* text;
    // Where a flag is false, the matching getter must throw 22018 rather than return an empty
    // value.
    bool hasDate, hasTime, hasTimestamp;
    // Filled by position, smallest unit first: {29, 2, 2024} is 29 February 2024, and {500000000,
    // 7, 45, 13, false} is 13:45:07.5.
    tolq::Date date;
    tolq::Time time;
};

const MomentCase momentCases[] = {
    {"date", u"2024-02-29", true, false, true, {29, 2, 2024}, {}},
    {"short fields", u"2024-2-3", true, false, true, {3, 2, 2024}, {}},
    {"zero date", u"0000-00-00", true, false, true, {0, 0, 0}, {}},
    {"time", u"13:45:07", false, true, false, {}, {0, 7, 45, 13, false}},
    {"long time", u"838:59:59", false, true, false, {}, {0, 59, 59, 838, false}},
    {"date and time", u"2024-02-29 13:45:07", true, true, true, {29, 2, 2024}, {0, 7, 45, 13, false}},
    {"T and fraction", u" 2024-02-29T13:45:07.5 ", true, true, true, {29, 2, 2024}, {500000000, 7, 45, 13, false}},
    {"month 13", u"2024-13-01", false, false, false, {}, {}},
    {"day 32", u"2024-01-32", false, false, false, {}, {}},
    {"hour 24 in a date-time", u"2024-01-01 24:00:00", false, false, false, {}, {}},
    {"minute 60", u"10:60:00", false, false, false, {}, {}},
    {"five-digit year", u"12024-01-01", false, false, false, {}, {}},
    {"trailing text", u"2024-01-01x", false, false, false, {}, {}},
    {"empty fraction", u"10:00:00.", false, false, false, {}, {}},
    {"word", u"yesterday", false, false, false, {}, {}},
    {"empty", u"", false, false, false, {}, {}},
    {"non-ASCII digits", u"２０２４-01-01", false, false, false, {}, {}},
};

// Blanks around the text and one-digit months or days are accepted, but other trailing text is
// not. Hours are bounded only together with a date: "838:59:59" is a valid time, while "2024-01-01
// 24:00:00" fails for all three getters, so a bad half spoils the whole text. The fraction counts
// from the left, which makes ".5" 500000000 nanoseconds, and a point without digits is refused.
// "0000-00-00" passes, so zero month and day must not be rejected.
TEST(MetaDataResultSetConversion, DatesAndTimesFromText) {
    for (const MomentCase& c : momentCases) {
        SCOPED_TRACE(c.name);
        ResultSet rs(Kind::TABLE_TYPES, {row({Any(str(c.text))})});
        ASSERT_TRUE(rs.set->next());
        if (c.hasDate)
            EXPECT_EQ(rs.row->getDate(1), c.date);
        else
            expectSqlError([&] { rs.row->getDate(1); }, "22018", "which is not a date");
        if (c.hasTime)
            EXPECT_EQ(rs.row->getTime(1), c.time);
        else
            expectSqlError([&] { rs.row->getTime(1); }, "22018", "which is not a time");
        if (c.hasTimestamp) {
            // Put together from the two expected halves. For a date-only text `time` is empty,
            // which gives midnight.
            const tolq::DateTime expected{c.time.NanoSeconds, c.time.Seconds, c.time.Minutes, c.time.Hours,
                                          c.date.Day,         c.date.Month,   c.date.Year,    false};
            EXPECT_EQ(rs.row->getTimestamp(1), expected);
        } else {
            expectSqlError([&] { rs.row->getTimestamp(1); }, "22018", "which is not a timestamp");
        }
    }
}

// Typed values convert without passing as text first being required of the caller: a date becomes
// a timestamp at midnight, and a timestamp splits into its date and its time.
TEST(MetaDataResultSetConversion, StoredDatesAndTimes) {
    const tolq::Date date{29, 2, 2024};
    const tolq::Time time{250000000, 7, 45, 13, false};
    const tolq::DateTime stamp{0, 7, 45, 13, 29, 2, 2024, false};
    ResultSet rs(Kind::TABLE_TYPES, {row({Any(date)}), row({Any(time)}), row({Any(stamp)})});
    ASSERT_TRUE(rs.set->next());
    EXPECT_EQ(rs.row->getString(1), str(u"2024-02-29"));
    EXPECT_EQ(rs.row->getDate(1), date);
    EXPECT_EQ(rs.row->getTimestamp(1), (tolq::DateTime{0, 0, 0, 0, 29, 2, 2024, false}));
    ASSERT_TRUE(rs.set->next());
    // A fraction is written with all nine digits, so 250000000 nanoseconds appear as .250000000.
    // The timestamp below has none and prints no point at all.
    EXPECT_EQ(rs.row->getString(1), str(u"13:45:07.250000000"));
    EXPECT_EQ(rs.row->getTime(1), time);
    ASSERT_TRUE(rs.set->next());
    EXPECT_EQ(rs.row->getString(1), str(u"2024-02-29 13:45:07"));
    EXPECT_EQ(rs.row->getDate(1), date);
    EXPECT_EQ(rs.row->getTime(1), (tolq::Time{0, 7, 45, 13, false}));
    EXPECT_EQ(rs.row->getTimestamp(1), stamp);
}

// A type that cannot convert is an error, unlike a text such as "abc", which reads as the number
// 0. A date is refused as a time even though it is accepted as a timestamp.
TEST(MetaDataResultSetConversion, UnconvertibleValuesFail) {
    const tolq::Date date{1, 1, 2000};
    ResultSet rs(Kind::TABLE_TYPES, {row({Any(date)})});
    ASSERT_TRUE(rs.set->next());
    // The message names the column and the stored type, so a failure can be traced to its value.
    expectSqlError([&] { rs.row->getInt(1); }, "22018", "column 1 holds a value of type com.vesk.orlin.util.Date");
    expectSqlError([&] { rs.row->getDouble(1); }, "22018", "which is not a number");
    expectSqlError([&] { rs.row->getBoolean(1); }, "22018", "which is not a boolean");
    expectSqlError([&] { rs.row->getTime(1); }, "22018", "which is not a time");
    // Failed conversions leave the row readable, and getObject still returns the value in its own
    // type.
    EXPECT_EQ(rs.row->getObject(1, nullptr).get<tolq::Date>(), date);
}

// ---- NULL ------------------------------------------------------------------

struct Getter {
    const char* name;
    // Used in both directions: it must be true for the void in row 1 and false for the text in row
    // 2. A getter added to the list therefore needs a test that tells the two apart.
    std::function<bool(tolq::XRow&)> readsEmpty; // reads column 1; true when the answer is the empty value
};

const Getter getters[] = {
    {"getString", [](tolq::XRow& r) { return r.getString(1).isEmpty(); }},
    {"getBoolean", [](tolq::XRow& r) { return !r.getBoolean(1); }},
    {"getByte", [](tolq::XRow& r) { return r.getByte(1) == 0; }},
    {"getShort", [](tolq::XRow& r) { return r.getShort(1) == 0; }},
    {"getInt", [](tolq::XRow& r) { return r.getInt(1) == 0; }},
    {"getLong", [](tolq::XRow& r) { return r.getLong(1) == 0; }},
    {"getFloat", [](tolq::XRow& r) { return r.getFloat(1) == 0.0f; }},
    {"getDouble", [](tolq::XRow& r) { return r.getDouble(1) == 0.0; }},
    {"getBytes", [](tolq::XRow& r) { return r.getBytes(1).empty(); }},
    {"getDate", [](tolq::XRow& r) { return r.getDate(1) == tolq::Date(); }},
    {"getTime", [](tolq::XRow& r) { return r.getTime(1) == tolq::Time(); }},
    {"getTimestamp", [](tolq::XRow& r) { return r.getTimestamp(1) == tolq::DateTime(); }},
    {"getObject", [](tolq::XRow& r) { return !r.getObject(1, nullptr).hasValue(); }},
};

// The second row's text is chosen to be non-empty for every getter in the list: its leading digits
// give 1999 as a number, which saturates to 127 for a byte and counts as true, and it also parses
// as a date, a time and a timestamp.
TEST(MetaDataResultSetNull, VoidIsNullForEveryGetter) {
    ResultSet rs(Kind::TABLE_TYPES, {row({Any()}), row({Any(str(u"1999-12-31 23:59:59"))})});
    EXPECT_FALSE(rs.row->wasNull()); // nothing read yet
    for (const Getter& g : getters) {
        SCOPED_TRACE(g.name);
        // Positioned absolutely, so each getter starts from the same row wherever the previous one
        // left the cursor.
        ASSERT_TRUE(rs.set->absolute(1));
        EXPECT_TRUE(g.readsEmpty(*rs.row));
        EXPECT_TRUE(rs.row->wasNull());
        // A value read next clears the flag.
        ASSERT_TRUE(rs.set->absolute(2));
        EXPECT_FALSE(g.readsEmpty(*rs.row));
        EXPECT_FALSE(rs.row->wasNull());
    }
}

// The flag describes the latest getter call only, not the row. Columns 2 and 3 both read as 0, and
// just wasNull tells the void from the stored zero.
TEST(MetaDataResultSetNull, FlagFollowsTheLastColumnRead) {
    ResultSet rs(Kind::CATALOGS, {row({Any(str(u"a")), Any(), Any(std::int32_t{0})})});
    ASSERT_TRUE(rs.set->next());
    EXPECT_EQ(rs.row->getInt(2), 0);
    EXPECT_TRUE(rs.row->wasNull());
    EXPECT_EQ(rs.row->getInt(3), 0);
    EXPECT_FALSE(rs.row->wasNull()); // a zero is no NULL
    EXPECT_TRUE(rs.row->getString(2).isEmpty());
    EXPECT_TRUE(rs.row->wasNull());
    EXPECT_EQ(rs.row->getString(1), str(u"a"));
    EXPECT_FALSE(rs.row->wasNull());
}

// ---- columns and metadata --------------------------------------------------

std::vector<Sequence<Any>> oneRowOfWidth(std::size_t width) {
    // Starts with element 0 alone, then adds the columns: a width of 3 gives a sequence of four
    // elements.
    Sequence<Any> r = row({});
    for (std::size_t i = 0; i < width; ++i) r.push_back(Any(str(u"x")));
    return {r};
}

// The kind names 18 columns and the row has 19, so the last one gets a generated name, which can
// be looked up like the others.
TEST(MetaDataResultSetColumns, FindColumnIgnoresAsciiCase) {
    ResultSet rs(Kind::COLUMNS, oneRowOfWidth(19));
    const std::pair<const char16_t*, std::int32_t> found[] = {
        {u"TABLE_CAT", 1}, {u"column_name", 4}, {u"Data_Type", 5}, {u"IS_NULLABLE", 18}, {u"column19", 19}};
    for (const auto& [name, index] : found) EXPECT_EQ(rs.locate->findColumn(str(name)), index) << index;
    // Names must match whole: an empty name, a leading part, a number past the last column and a
    // trailing blank are all unknown.
    for (const char16_t* missing : {u"", u"TABLE", u"COLUMN20", u"TABLE_CAT "})
        expectSqlError([&] { rs.locate->findColumn(str(missing)); }, "42S22", "there is no column named");
    // No current row is needed.
    EXPECT_EQ(rs.set->getRow(), 0);
}

// Pairs a kind and a row width with the complete list of names. When there are rows, their width
// decides the number of columns: extra columns are called COLUMN plus their 1-based number, and
// narrower rows cut the list short. Without rows the kind's own list applies.
struct NamesCase {
    const char* name;
    std::int32_t kind;
    std::size_t rowWidth; // 0: no rows
    // Its size is also the expected column count, so a case with rows needs exactly `rowWidth`
    // names.
    std::vector<const char*> names;
};

const NamesCase namesCases[] = {
    {"catalogs", Kind::CATALOGS, 1, {"TABLE_CAT"}},
    {"catalogs, wider rows", Kind::CATALOGS, 3, {"TABLE_CAT", "COLUMN2", "COLUMN3"}},
    {"schemas, one column", Kind::SCHEMAS, 1, {"TABLE_SCHEM"}},
    {"schemas, two columns", Kind::SCHEMAS, 2, {"TABLE_SCHEM", "TABLE_CATALOG"}},
    {"tables", Kind::TABLES, 5, {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}},
    {"tables, narrower rows", Kind::TABLES, 3, {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME"}},
    {"table types", Kind::TABLE_TYPES, 1, {"TABLE_TYPE"}},
    {"column privileges",
     Kind::COLUMN_PRIVILEGES,
     8,
     {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "GRANTOR", "GRANTEE", "PRIVILEGE", "IS_GRANTABLE"}},
    {"columns",
     Kind::COLUMNS,
     0,
     {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "COLUMN_SIZE", "BUFFER_LENGTH",
      "DECIMAL_DIGITS", "NUM_PREC_RADIX", "NULLABLE", "REMARKS", "COLUMN_DEF", "SQL_DATA_TYPE", "SQL_DATETIME_SUB",
      "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE"}},
    {"procedures",
     Kind::PROCEDURES,
     8,
     {"PROCEDURE_CAT", "PROCEDURE_SCHEM", "PROCEDURE_NAME", "RESERVED1", "RESERVED2", "RESERVED3", "REMARKS",
      "PROCEDURE_TYPE"}},
    {"cross reference",
     Kind::CROSS_REFERENCE,
     14,
     {"PKTABLE_CAT", "PKTABLE_SCHEM", "PKTABLE_NAME", "PKCOLUMN_NAME", "FKTABLE_CAT", "FKTABLE_SCHEM", "FKTABLE_NAME",
      "FKCOLUMN_NAME", "KEY_SEQ", "UPDATE_RULE", "DELETE_RULE", "FK_NAME", "PK_NAME", "DEFERRABILITY"}},
    {"primary keys",
     Kind::PRIMARY_KEYS,
     6,
     {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ", "PK_NAME"}},
    {"index info",
     Kind::INDEX_INFO,
     13,
     {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "NON_UNIQUE", "INDEX_QUALIFIER", "INDEX_NAME", "TYPE",
      "ORDINAL_POSITION", "COLUMN_NAME", "ASC_OR_DESC", "CARDINALITY", "PAGES", "FILTER_CONDITION"}},
    {"table privileges",
     Kind::TABLE_PRIVILEGES,
     7,
     {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "GRANTOR", "GRANTEE", "PRIVILEGE", "IS_GRANTABLE"}},
    {"type info",
     Kind::TYPE_INFO,
     18,
     {"TYPE_NAME", "DATA_TYPE", "PRECISION", "LITERAL_PREFIX", "LITERAL_SUFFIX", "CREATE_PARAMS", "NULLABLE",
      "CASE_SENSITIVE", "SEARCHABLE", "UNSIGNED_ATTRIBUTE", "FIXED_PREC_SCALE", "AUTO_INCREMENT", "LOCAL_TYPE_NAME",
      "MINIMUM_SCALE", "MAXIMUM_SCALE", "SQL_DATA_TYPE", "SQL_DATETIME_SUB", "NUM_PREC_RADIX"}},
    {"version columns, no rows",
     Kind::VERSION_COLUMNS,
     0,
     {"SCOPE", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS",
      "PSEUDO_COLUMN"}},
    {"best row identifier, wider rows",
     Kind::BEST_ROW_IDENTIFIER,
     9,
     {"SCOPE", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS",
      "PSEUDO_COLUMN", "COLUMN9"}},
};

TEST(MetaDataResultSetColumns, NamesFollowTheKind) {
    for (const NamesCase& c : namesCases) {
        SCOPED_TRACE(c.name);
        // Width 0 has to become an empty list here; oneRowOfWidth(0) would pass one row holding
        // just element 0, which is not the same as no rows.
        ResultSet rs(c.kind, c.rowWidth ? oneRowOfWidth(c.rowWidth) : std::vector<Sequence<Any>>{});
        Reference<tolq::XResultSetMetaData> meta = rs.supplier->getMetaData();
        ASSERT_TRUE(meta.is());
        // Fatal on a mismatch, so the loop does not go on to ask for columns that do not exist.
        ASSERT_EQ(meta->getColumnCount(), static_cast<std::int32_t>(c.names.size()));
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::int32_t column = static_cast<std::int32_t>(i + 1);
            EXPECT_EQ(meta->getColumnName(column).toAsciiLossy(), c.names[i]);
            EXPECT_EQ(meta->getColumnLabel(column).toAsciiLossy(), c.names[i]);
        }
    }
}

// With no rows given, the 14 columns can come only from the kind. Both kinds are checked at the
// start, middle and end against the names used for the cross reference.
TEST(MetaDataResultSetColumns, ImportedAndExportedKeysShareTheKeyColumns) {
    for (std::int32_t kind : {Kind::IMPORTED_KEYS, Kind::EXPORTED_KEYS}) {
        ResultSet rs(kind, {});
        Reference<tolq::XResultSetMetaData> meta = rs.supplier->getMetaData();
        ASSERT_EQ(meta->getColumnCount(), 14);
        EXPECT_EQ(meta->getColumnName(1), str(u"PKTABLE_CAT"));
        EXPECT_EQ(meta->getColumnName(9), str(u"KEY_SEQ"));
        EXPECT_EQ(meta->getColumnName(14), str(u"DEFERRABILITY"));
    }
}

// One column of a kind, counted from 1, with the type code and type name that must go together.
struct TypeCase {
    std::int32_t kind;
    std::int32_t column;
    std::int32_t type;
    const char* typeName;
};

const TypeCase typeCases[] = {
    {Kind::COLUMNS, 4, DataType::VARCHAR, "VARCHAR"},
    {Kind::COLUMNS, 5, DataType::INTEGER, "INTEGER"},
    {Kind::COLUMNS, 7, DataType::INTEGER, "INTEGER"},
    {Kind::COLUMNS, 17, DataType::INTEGER, "INTEGER"},
    {Kind::COLUMNS, 18, DataType::VARCHAR, "VARCHAR"},
    {Kind::TYPE_INFO, 1, DataType::VARCHAR, "VARCHAR"},
    {Kind::TYPE_INFO, 2, DataType::INTEGER, "INTEGER"},
    {Kind::TYPE_INFO, 7, DataType::SMALLINT, "SMALLINT"},
    {Kind::TYPE_INFO, 8, DataType::BOOLEAN, "BOOLEAN"},
    {Kind::TYPE_INFO, 18, DataType::INTEGER, "INTEGER"},
    {Kind::INDEX_INFO, 4, DataType::BOOLEAN, "BOOLEAN"},
    {Kind::INDEX_INFO, 11, DataType::INTEGER, "INTEGER"},
    {Kind::PRIMARY_KEYS, 5, DataType::SMALLINT, "SMALLINT"},
    {Kind::PROCEDURES, 8, DataType::SMALLINT, "SMALLINT"},
    {Kind::BEST_ROW_IDENTIFIER, 1, DataType::SMALLINT, "SMALLINT"},
    {Kind::TABLES, 1, DataType::VARCHAR, "VARCHAR"},
};

// No rows are passed, so the types have to come from the kind and not from stored values.
TEST(MetaDataResultSetColumns, TypesFollowTheKind) {
    for (const TypeCase& c : typeCases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " column " + std::to_string(c.column));
        ResultSet rs(c.kind, {});
        Reference<tolq::XResultSetMetaData> meta = rs.supplier->getMetaData();
        EXPECT_EQ(meta->getColumnType(c.column), c.type);
        EXPECT_EQ(meta->getColumnTypeName(c.column).toAsciiLossy(), c.typeName);
        // Signedness and case sensitivity follow from the column type: of the types in the table
        // only INTEGER and SMALLINT are signed and only VARCHAR is case sensitive, so BOOLEAN is
        // neither.
        EXPECT_EQ(meta->isSigned(c.column), c.type == DataType::INTEGER || c.type == DataType::SMALLINT);
        EXPECT_EQ(meta->isCaseSensitive(c.column), c.type == DataType::VARCHAR);
    }
}

// TABLE_TYPES names one column; the second exists only because the row is wider, and takes VARCHAR
// for want of a declared type.
TEST(MetaDataResultSetColumns, GenericColumnsAreText) {
    ResultSet rs(Kind::TABLE_TYPES, oneRowOfWidth(2));
    Reference<tolq::XResultSetMetaData> meta = rs.supplier->getMetaData();
    EXPECT_EQ(meta->getColumnName(2), str(u"COLUMN2"));
    EXPECT_EQ(meta->getColumnType(2), DataType::VARCHAR);
}

// These answers do not vary by column. Precision and display size are only required to be
// positive, so their exact values may change without breaking this test.
TEST(MetaDataResultSetColumns, ConstantAnswers) {
    ResultSet rs(Kind::TABLES, oneRowOfWidth(5));
    Reference<tolq::XResultSetMetaData> meta = rs.supplier->getMetaData();
    EXPECT_EQ(rs.supplier->getMetaData(), meta); // one object per result set
    for (std::int32_t column = 1; column <= 5; ++column) {
        EXPECT_TRUE(meta->isReadOnly(column));
        EXPECT_FALSE(meta->isWritable(column));
        EXPECT_FALSE(meta->isDefinitelyWritable(column));
        EXPECT_FALSE(meta->isAutoIncrement(column));
        EXPECT_FALSE(meta->isCurrency(column));
        EXPECT_FALSE(meta->isSearchable(column));
        EXPECT_EQ(meta->isNullable(column), tolq::ColumnValue::NULLABLE);
        EXPECT_EQ(meta->getScale(column), 0);
        EXPECT_GT(meta->getPrecision(column), 0);
        EXPECT_GT(meta->getColumnDisplaySize(column), 0);
        EXPECT_TRUE(meta->getTableName(column).isEmpty());
        EXPECT_TRUE(meta->getSchemaName(column).isEmpty());
        EXPECT_TRUE(meta->getCatalogName(column).isEmpty());
        EXPECT_TRUE(meta->getColumnServiceName(column).isEmpty());
    }
}

// The upper bound in the message comes from the width of the rows, five here. Columns just
// outside, 0 and 6, are tried as well as a negative and the largest number.
TEST(MetaDataResultSetColumns, MetaDataRejectsColumnsOutOfRange) {
    ResultSet rs(Kind::TABLES, oneRowOfWidth(5));
    Reference<tolq::XResultSetMetaData> meta = rs.supplier->getMetaData();
    const std::function<void(std::int32_t)> asks[] = {
        [&](std::int32_t c) { meta->getColumnName(c); }, [&](std::int32_t c) { meta->getColumnLabel(c); },
        [&](std::int32_t c) { meta->getColumnType(c); }, [&](std::int32_t c) { meta->isNullable(c); },
        [&](std::int32_t c) { meta->isReadOnly(c); },    [&](std::int32_t c) { meta->getPrecision(c); },
    };
    for (const auto& ask : asks)
        for (std::int32_t column : {0, -1, 6, MAX})
            expectSqlError([&] { ask(column); }, "07009", "column " + std::to_string(column) + " is out of range 1..5");
}

// ---- bad use ---------------------------------------------------------------

struct BadInitialize {
    // Arguments that initialize must refuse, and the part of the message that says why.
    const char* name;
    Sequence<Any> arguments;
    const char* fragment;
};

// Types are matched strictly: a 64-bit 0 is refused as a kind although its value would fit, and a
// flat sequence is refused as rows. Row numbers in the messages start at 1, and the column count
// leaves out element 0, so a row of three elements "has 2 columns".
TEST(MetaDataResultSetBadUse, InitializeRejectsBadArguments) {
    const BadInitialize cases[] = {
        {"kind 6", initArguments(6, {}), "6 is no metadata kind"},
        {"kind -1", initArguments(-1, {}), "-1 is no metadata kind"},
        {"kind 17", initArguments(17, {}), "17 is no metadata kind"},
        {"no arguments", {}, "expected 2 arguments (kind, rows), got 0"},
        {"one argument", {Any(std::int32_t{0})}, "expected 2 arguments (kind, rows), got 1"},
        {"three arguments", {Any(std::int32_t{0}), Any(Sequence<Sequence<Any>>()), Any()}, "got 3"},
        {"kind as text",
         {Any(str(u"0")), Any(Sequence<Sequence<Any>>())},
         "argument 1 (the kind) is not a 32-bit integer"},
        {"kind as hyper", {Any(std::int64_t{0}), Any(Sequence<Sequence<Any>>())}, "is not a 32-bit integer"},
        {"kind void", {Any(), Any(Sequence<Sequence<Any>>())}, "is not a 32-bit integer"},
        {"rows as text", {Any(std::int32_t{0}), Any(str(u"rows"))}, "argument 2 (the rows) is not a sequence"},
        {"rows one level deep", {Any(std::int32_t{0}), Any(Sequence<Any>{Any()})}, "argument 2 (the rows) is not"},
        {"ragged rows", initArguments(0, {row({Any(str(u"a"))}), row({Any(str(u"b")), Any(str(u"c"))})}),
         "row 2 has 2 columns, row 1 has 1"},
        {"row without element 0", initArguments(0, {row({Any(str(u"a"))}), Sequence<Any>()}), "row 2 has no element 0"},
        {"element 0 not void", initArguments(0, {Sequence<Any>{Any(str(u"a")), Any(str(u"b"))}}),
         "element 0 of row 1 is not void"},
    };
    for (const BadInitialize& c : cases) {
        SCOPED_TRACE(c.name);
        // Default-constructed, because the other constructor would throw before the checks could
        // run.
        ResultSet rs;
        expectSqlError([&] { rs.init->initialize(c.arguments); }, "HY009", c.fragment);
        // A failed initialize leaves the object uninitialised.
        expectSqlError([&] { rs.set->next(); }, "HY010", "not initialised");
        // The same object must then accept good arguments, so the failed call may neither mark it
        // initialised nor leave rows behind.
        EXPECT_NO_THROW(rs.init->initialize(initArguments(Kind::CATALOGS, {})));
    }
}

// The second call has valid arguments, so only the state of the object can be the reason for
// refusing it. The rows from the first call must survive.
TEST(MetaDataResultSetBadUse, InitializeOnlyOnce) {
    ResultSet rs = textRows({u"TABLE"});
    expectSqlError([&] { rs.init->initialize(initArguments(Kind::CATALOGS, {})); }, "HY010", "already initialised");
    ASSERT_TRUE(rs.set->next());
    EXPECT_EQ(rs.row->getString(1), str(u"TABLE"));
}

// Even calls that only ask for state, such as getRow and wasNull, are refused, rather than
// answering as an empty result would.
TEST(MetaDataResultSetBadUse, UseBeforeInitialize) {
    ResultSet rs;
    const std::pair<const char*, std::function<void()>> uses[] = {
        {"next", [&] { rs.set->next(); }},
        {"absolute", [&] { rs.set->absolute(1); }},
        {"getRow", [&] { rs.set->getRow(); }},
        {"isBeforeFirst", [&] { rs.set->isBeforeFirst(); }},
        {"getString", [&] { rs.row->getString(1); }},
        {"wasNull", [&] { rs.row->wasNull(); }},
        {"findColumn", [&] { rs.locate->findColumn(str(u"TABLE_CAT")); }},
        {"getMetaData", [&] { rs.supplier->getMetaData(); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        // The name doubles as the expected start of the message text, so each entry's label must
        // be the exact method name.
        expectSqlError(use, "HY010", std::string(name) + ": the result set is not initialised");
    }
}

// The SQLSTATE tells a missing row, 24000, from a bad column, 07009, and the message tells which
// end the cursor is at. Column 5 is void but still counts towards the range 1..5.
TEST(MetaDataResultSetBadUse, GetterNeedsARowAndAColumn) {
    ResultSet rs(Kind::TABLES, {row({Any(str(u"c")), Any(str(u"s")), Any(str(u"t")), Any(str(u"TABLE")), Any()})});
    expectSqlError([&] { rs.row->getString(1); }, "24000", "getString: the cursor is before the first row");
    ASSERT_TRUE(rs.set->next());
    for (std::int32_t column : {0, -1, 6, MIN, MAX})
        expectSqlError([&] { rs.row->getInt(column); }, "07009",
                       "getInt: column " + std::to_string(column) + " is out of range 1..5");
    expectSqlError([&] { rs.row->getObject(6, nullptr); }, "07009", "getObject: column 6");
    // There is a single row, so this call moves the cursor past the end for the check below.
    EXPECT_FALSE(rs.set->next());
    expectSqlError([&] { rs.row->getLong(1); }, "24000", "getLong: the cursor is after the last row");
}

// The cursor is on a row and column 1 exists, so neither can cause the error; only the missing
// feature can.
TEST(MetaDataResultSetBadUse, StreamsAndObjectsAreNotImplemented) {
    ResultSet rs = textRows({u"TABLE"});
    ASSERT_TRUE(rs.set->next());
    // Hides the list of the same name at namespace level, which holds the getters that do work.
    const std::pair<const char*, std::function<void()>> getters[] = {
        {"getBinaryStream", [&] { rs.row->getBinaryStream(1); }},
        {"getCharacterStream", [&] { rs.row->getCharacterStream(1); }},
        {"getRef", [&] { rs.row->getRef(1); }},
        {"getBlob", [&] { rs.row->getBlob(1); }},
        {"getClob", [&] { rs.row->getClob(1); }},
        {"getArray", [&] { rs.row->getArray(1); }},
    };
    for (const auto& [name, get] : getters) {
        SCOPED_TRACE(name);
        // The fragment spells out the message from the class prefix to the final full stop, so
        // rewording it breaks this test.
        expectSqlError(get, "HYC00", std::string("DatabaseMetaDataResultSet::") + name + ": feature not implemented.");
    }
}

// Being closed takes precedence over other errors: getBlob does not report a missing feature,
// getDate does not complain about the text "TABLE", and initialize does not say it was already
// called. Checks added to a method must therefore come after the one for closing.
TEST(MetaDataResultSetBadUse, EverythingFailsAfterClose) {
    ResultSet rs = textRows({u"TABLE", u"VIEW"});
    ASSERT_TRUE(rs.set->next());
    // Taken before close, since getMetaData itself fails afterwards; the end of the test reads
    // from it.
    Reference<tolq::XResultSetMetaData> meta = rs.supplier->getMetaData();
    rs.closeable->close();
    const std::pair<const char*, std::function<void()>> uses[] = {
        {"next", [&] { rs.set->next(); }},
        {"previous", [&] { rs.set->previous(); }},
        {"first", [&] { rs.set->first(); }},
        {"last", [&] { rs.set->last(); }},
        {"beforeFirst", [&] { rs.set->beforeFirst(); }},
        {"afterLast", [&] { rs.set->afterLast(); }},
        {"absolute", [&] { rs.set->absolute(1); }},
        {"relative", [&] { rs.set->relative(1); }},
        {"getRow", [&] { rs.set->getRow(); }},
        {"isBeforeFirst", [&] { rs.set->isBeforeFirst(); }},
        {"isAfterLast", [&] { rs.set->isAfterLast(); }},
        {"isFirst", [&] { rs.set->isFirst(); }},
        {"isLast", [&] { rs.set->isLast(); }},
        {"refreshRow", [&] { rs.set->refreshRow(); }},
        {"rowUpdated", [&] { rs.set->rowUpdated(); }},
        {"rowInserted", [&] { rs.set->rowInserted(); }},
        {"rowDeleted", [&] { rs.set->rowDeleted(); }},
        {"getStatement", [&] { rs.set->getStatement(); }},
        {"wasNull", [&] { rs.row->wasNull(); }},
        {"getString", [&] { rs.row->getString(1); }},
        {"getInt", [&] { rs.row->getInt(1); }},
        {"getDate", [&] { rs.row->getDate(1); }},
        {"getObject", [&] { rs.row->getObject(1, nullptr); }},
        {"getBlob", [&] { rs.row->getBlob(1); }},
        {"findColumn", [&] { rs.locate->findColumn(str(u"TABLE_TYPE")); }},
        {"getMetaData", [&] { rs.supplier->getMetaData(); }},
        {"initialize", [&] { rs.init->initialize(initArguments(Kind::CATALOGS, {})); }},
        {"close", [&] { rs.closeable->close(); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        // Written out instead of using expectSqlError, because the expected type here is
        // DisposedException, which is checked by message alone and has no SQLSTATE to compare.
        try {
            use();
            ADD_FAILURE() << "no DisposedException";
        } catch (const ovra::DisposedException& e) {
            EXPECT_NE(e.Message.toAsciiLossy().find(std::string(name) + ": the result set is closed"),
                      std::string::npos)
                << e.Message.toAsciiLossy();
        }
    }
    // The column descriptions taken before stay readable.
    EXPECT_EQ(meta->getColumnName(1), str(u"TABLE_TYPE"));
    // Disposing again is harmless.
    EXPECT_NO_THROW(Reference<ovra::XComponent>(rs.set, ovra::Query)->dispose());
}

// Closing needs no earlier initialize, and it is final: the object cannot be brought into use
// afterwards, and next() reports it as closed rather than as not initialised.
TEST(MetaDataResultSetBadUse, CloseBeforeInitialize) {
    ResultSet rs;
    rs.closeable->close();
    EXPECT_THROW(rs.init->initialize(initArguments(Kind::CATALOGS, {})), ovra::DisposedException);
    EXPECT_THROW(rs.set->next(), ovra::DisposedException);
}

} // namespace
