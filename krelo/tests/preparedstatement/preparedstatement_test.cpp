// Prepared statements against the throwaway server through the real
// Connector/C++: parameters written and read back, object parameters, index
// checks, results nobody reads, procedure calls, batches, closing, metadata and named parameters.

#include "preparedtest.hpp"

#include <testserver.hpp>

#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace krelo::testing {
namespace {

using tolq::DataType::BIGINT;

// The digits are upper case like those of the server's HEX(), so the two texts can be compared
// directly. The bytes are read as unsigned char: a signed 0xC3 would shift to a negative index.
// Here 0xC3 gives 12 and 3, thus "C3".
std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// A connection of its own and a table of its own for each test; "@t" in SQL
// text stands for the table.
class PreparedStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection = connectToTestServer();
        // The table name is made of the suite's and the test's name, so tests do not meet in one
        // table, and a table left behind can be traced to its test.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("prep_") + test->test_suite_name() + "_" + test->name();
        // Parameterised tests have a slash in their names. Each character that is not a letter or
        // a digit becomes an underscore, and withTable relies on that. The cast is needed because
        // isalnum is undefined for negative values.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        // The server allows 64 characters in a table name. A longer name keeps its first 48 and
        // gets an underscore and a hash of at most six digits, 55 characters at the most. The hash
        // is taken from the whole name, so names that differ only further on still come apart.
        if (name.size() > 64) name = name.substr(0, 48) + "_" + std::to_string(std::hash<std::string>{}(name) % 1000000);
        table = name;
    }

    void TearDown() override {
        // The flag keeps tests without a table from going to the server as root for nothing.
        if (tableCreated) runAsRoot("DROP TABLE IF EXISTS " + qualifiedTable());
        if (connection.is() && !connection->isClosed()) connection->close();
    }

    // Drops what an aborted earlier run may have left.
    void createTable(const std::string& columns) {
        // The table is made by root and not through the connection under test. utf8mb4 is needed
        // because the texts include characters of four bytes in UTF-8, such as U+1F600.
        runAsRoot("DROP TABLE IF EXISTS " + qualifiedTable() + "; CREATE TABLE " + qualifiedTable() + " (" +
                  columns + ") CHARACTER SET utf8mb4");
        // The flag is set after the create, so a create that throws leaves nothing for TearDown to
        // drop.
        tableCreated = true;
    }

    // This form, with the schema and in backticks, is for commands run as root. SQL for the
    // connection under test gets the bare table name from withTable.
    std::string qualifiedTable() const { return "`" + testServer().schema + "`.`" + table + "`"; }

    std::string withTable(std::string sql) const {
        // The search goes on from the place just replaced. That ends, because the name put in has
        // only letters, digits and underscores and so holds no "@t" of its own. Any "@t" is
        // replaced, even at the start of a longer word, so a user variable in such SQL must not
        // begin with t.
        for (std::size_t at = sql.find("@t"); at != std::string::npos; at = sql.find("@t", at))
            sql.replace(at, 2, table);
        return sql;
    }

    // A null statement is reported with EXPECT_TRUE and still returned, because the ASSERT macros
    // can be used only in functions that return void.
    ovra::Reference<tolq::XPreparedStatement> prepare(const std::string& sql) {
        ovra::Reference<tolq::XPreparedStatement> statement = connection->prepareStatement(fromUtf8(withTable(sql)));
        EXPECT_TRUE(statement.is()) << sql;
        return statement;
    }

    // One value read by root, beside the driver.
    std::string valueAsRoot(const std::string& expression) const {
        // There is no WHERE clause, so the expression has to be an aggregate or the table has to
        // hold a single row, as it does in the round trips.
        return queryValueAsRoot("SELECT " + expression + " FROM " + qualifiedTable());
    }

    ovra::Reference<tolq::XConnection> connection;
    std::string table;
    bool tableCreated = false;
};

// ---- Typed setters ----------------------------------------------------------

struct RoundTrip {
    // GoogleTest makes this part of the test's name, so it has to be unique within the suite and
    // made of characters allowed there. The table name is derived from it too.
    std::string name;
    std::string columnType;
    std::function<void(tolq::XParameters&)> bind; // binds parameter 1
    std::string readBack;                         // SQL expression over the column v
    std::string expected;
};

// GoogleTest finds this function by argument-dependent lookup. Without it, a failure message would
// show the raw bytes of the struct.
void PrintTo(const RoundTrip& trip, std::ostream* out) { *out << trip.name; }

class TypedSetterRoundTrip : public PreparedStatementTest, public ::testing::WithParamInterface<RoundTrip> {};

// The driver only writes here. The value is read back as text by root, so a mistake in the
// driver's reading cannot cancel out one in its writing.
TEST_P(TypedSetterRoundTrip, ValueReadBackAsWritten) {
    const RoundTrip& trip = GetParam();
    createTable("v " + trip.columnType);
    ovra::Reference<tolq::XPreparedStatement> insert = prepare("INSERT INTO @t (v) VALUES (?)");
    trip.bind(*parametersOf(insert));
    EXPECT_EQ(insert->executeUpdate(), 1);
    EXPECT_EQ(valueAsRoot(trip.readBack), trip.expected);
}

// The half second is there to be lost: the column is DATETIME(6) and could hold it, yet the value
// read back ends in .000000.
const tolq::DateTime sampleTimestamp{500000000, 9, 3, 7, 5, 1, 2009, false}; // 2009-01-05 07:03:09.5

// The column types are chosen so that the server changes nothing on its own: byte and short values
// go into an INT. The two comparisons of floatNearestTenth join to "10", true for the widened
// value and false for 0.1. The null rows use columns with a default, so a value that was left out
// instead of sent as NULL would show as 7, 'x' or a date. In stringCutAtZero, 6162 is "ab".
INSTANTIATE_TEST_SUITE_P(
    Setters, TypedSetterRoundTrip,
    ::testing::Values(
        RoundTrip{"byteMinusOne", "INT", [](auto& p) { p.setByte(1, -1); }, "v", "-1"},
        RoundTrip{"shortMinimum", "INT", [](auto& p) { p.setShort(1, std::numeric_limits<std::int16_t>::min()); },
                  "v", "-32768"},
        RoundTrip{"intMinimum", "BIGINT", [](auto& p) { p.setInt(1, std::numeric_limits<std::int32_t>::min()); },
                  "v", "-2147483648"},
        RoundTrip{"longMinimum", "BIGINT", [](auto& p) { p.setLong(1, std::numeric_limits<std::int64_t>::min()); },
                  "v", "-9223372036854775808"},
        RoundTrip{"longMaximum", "BIGINT", [](auto& p) { p.setLong(1, std::numeric_limits<std::int64_t>::max()); },
                  "v", "9223372036854775807"},
        // The server receives the single-precision value widened, not 0.1.
        RoundTrip{"floatNearestTenth", "DOUBLE", [](auto& p) { p.setFloat(1, 0.1f); },
                  "CONCAT(v = 0.10000000149011612, v = 0.1)", "10"},
        RoundTrip{"doubleTenth", "DOUBLE", [](auto& p) { p.setDouble(1, 0.1); }, "v = 0.1", "1"},
        RoundTrip{"doubleLargest", "DOUBLE",
                  [](auto& p) { p.setDouble(1, -std::numeric_limits<double>::max()); },
                  "v = -1.7976931348623157e308", "1"},
        RoundTrip{"stringNonAscii", "VARCHAR(20)", [](auto& p) { p.setString(1, ovra::String(u"Grüße 😀 日本")); },
                  "HEX(v)", hexOf("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC")},
        RoundTrip{"stringCutAtZero", "VARCHAR(20)", [](auto& p) { p.setString(1, ovra::String(u"ab\0cd", 5)); },
                  "HEX(v)", "6162"},
        RoundTrip{"bytesKeepZeros", "VARBINARY(8)",
                  [](auto& p) { p.setBytes(1, ovra::Sequence<std::int8_t>{0, 0x41, 0, -1, 0}); }, "HEX(v)",
                  "004100FF00"},
        RoundTrip{"date", "DATE", [](auto& p) { p.setDate(1, tolq::Date{5, 1, 2009}); }, "v", "2009-01-05"},
        RoundTrip{"timeLosesFraction", "TIME(6)", [](auto& p) { p.setTime(1, tolq::Time{500000000, 9, 3, 7, false}); },
                  "v", "07:03:09.000000"},
        RoundTrip{"timestampLosesFraction", "DATETIME(6)", [](auto& p) { p.setTimestamp(1, sampleTimestamp); }, "v",
                  "2009-01-05 07:03:09.000000"},
        RoundTrip{"nullInteger", "INT DEFAULT 7", [](auto& p) { p.setNull(1, tolq::DataType::INTEGER); }, "v IS NULL",
                  "1"},
        RoundTrip{"nullVarchar", "VARCHAR(5) DEFAULT 'x'", [](auto& p) { p.setNull(1, tolq::DataType::VARCHAR); },
                  "v IS NULL", "1"},
        RoundTrip{"nullDate", "DATE DEFAULT '2000-01-01'", [](auto& p) { p.setNull(1, tolq::DataType::DATE); },
                  "v IS NULL", "1"},
        RoundTrip{"booleanTrue", "BOOLEAN", [](auto& p) { p.setBoolean(1, true); }, "v", "1"},
        RoundTrip{"booleanFalse", "BOOLEAN", [](auto& p) { p.setBoolean(1, false); }, "v", "0"}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

TEST_F(PreparedStatementTest, DateBeforeYearOneIsRefusedByTheServer) {
    createTable("v DATE");
    // In strict mode the server raises an error for an impossible date; otherwise it would store a
    // replacement and only warn. The assignment replaces the whole list of modes, so ANSI_QUOTES
    // has to be named here for it to be on.
    connection->createStatement()->executeUpdate(fromUtf8("SET SESSION sql_mode='STRICT_ALL_TABLES,ANSI_QUOTES'"));
    ovra::Reference<tolq::XPreparedStatement> insert = prepare("INSERT INTO @t (v) VALUES (?)");
    // The setter accepts the negative year and formats it. The refusal comes only when the
    // statement is executed, so the error is expected there.
    parametersOf(insert)->setDate(1, tolq::Date{15, 3, -44});

    const tolq::SQLException error = sqlErrorOf([&] { insert->executeUpdate(); });
    // The server quotes the text it was sent: the year keeps its sign.
    EXPECT_NE(toUtf8(error.Message).find("'-44-3-15'"), std::string::npos) << toUtf8(error.Message);
    EXPECT_EQ(toUtf8(error.SQLState), "22007");
    EXPECT_EQ(error.ErrorCode, 1292);
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), insert.get()));
    // The error alone would not show that nothing was stored; the count does.
    EXPECT_EQ(valueAsRoot("COUNT(*)"), "0");
}

TEST_F(PreparedStatementTest, ParameterTextNeverBecomesStatementText) {
    createTable("id INT, v VARCHAR(80)");
    // Pasted between quotes, this text would end the literal, close the list of values and start a
    // statement that drops the table. As a parameter it has to arrive as plain characters.
    const std::string hostile = "x'); DROP TABLE " + table + "; --";
    ovra::Reference<tolq::XPreparedStatement> insert = prepare("INSERT INTO @t (id, v) VALUES (1, ?)");
    parametersOf(insert)->setString(1, fromUtf8(hostile));
    EXPECT_EQ(insert->executeUpdate(), 1);

    // The bytes are compared in hex, so a quote that was doubled, escaped or lost on the way would
    // show.
    EXPECT_EQ(valueAsRoot("HEX(v)"), hexOf(hostile));
    EXPECT_EQ(queryValueAsRoot("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '" +
                               testServer().schema + "' AND table_name = '" + table + "'"),
              "1");
    // The same text is used once more as a search value: the row is found only if the parameter in
    // the WHERE clause is carried as exactly as the one in the INSERT.
    ovra::Reference<tolq::XPreparedStatement> lookup = prepare("SELECT id FROM @t WHERE v = ?");
    parametersOf(lookup)->setString(1, fromUtf8(hostile));
    ovra::Reference<tolq::XResultSet> found = lookup->executeQuery();
    ASSERT_TRUE(found->next());
    EXPECT_EQ(as<tolq::XRow>(found)->getInt(1), 1);
    EXPECT_FALSE(found->next());
}

// ---- Object parameters ------------------------------------------------------

struct ObjectRoundTrip {
    std::string name;
    std::string columnType;
    // The type inside the Any matters as much as the value: together with targetSqlType it decides
    // which typed setter the driver uses.
    ovra::Any value;
    std::int32_t targetSqlType;
    std::string readBack;
    std::string expected;
};

void PrintTo(const ObjectRoundTrip& trip, std::ostream* out) { *out << trip.name; }

class ObjectParameterRoundTrip : public PreparedStatementTest,
                                 public ::testing::WithParamInterface<ObjectRoundTrip> {};

TEST_P(ObjectParameterRoundTrip, ValueReachesTheServerAsItsSetterSendsIt) {
    const ObjectRoundTrip& trip = GetParam();
    createTable("v " + trip.columnType);
    ovra::Reference<tolq::XPreparedStatement> insert = prepare("INSERT INTO @t (v) VALUES (?)");
    parametersOf(insert)->setObjectWithInfo(1, trip.value, trip.targetSqlType, 0);
    EXPECT_EQ(insert->executeUpdate(), 1);
    EXPECT_EQ(valueAsRoot(trip.readBack), trip.expected);
}

namespace DataType = tolq::DataType;

// The columns are wider than the targets, so the narrowing seen is not the server's: 300 - 256 =
// 44, 200 - 256 = -56, 70000 - 65536 = 4464. 4294967295 sent as INTEGER arrives as -1 and as
// BIGINT unchanged. 16777217 is 2^24 + 1, the first whole number a float cannot hold; sent in
// single precision it would read back as 16777216.
INSTANTIATE_TEST_SUITE_P(
    Values, ObjectParameterRoundTrip,
    ::testing::Values(
        ObjectRoundTrip{"tinyint300", "INT", ovra::Any(std::int32_t{300}), DataType::TINYINT, "v", "44"},
        ObjectRoundTrip{"tinyint200", "INT", ovra::Any(std::int32_t{200}), DataType::TINYINT, "v", "-56"},
        ObjectRoundTrip{"smallint70000", "INT", ovra::Any(std::int32_t{70000}), DataType::SMALLINT, "v", "4464"},
        ObjectRoundTrip{"integerUnsignedAllBits", "BIGINT", ovra::Any(std::uint32_t{0xFFFFFFFFu}), DataType::INTEGER,
                        "v", "-1"},
        ObjectRoundTrip{"bigintUnsignedZeroExtended", "BIGINT", ovra::Any(std::uint32_t{0xFFFFFFFFu}), BIGINT, "v",
                        "4294967295"},
        ObjectRoundTrip{"bigintMinimum", "BIGINT", ovra::Any(std::numeric_limits<std::int64_t>::min()), BIGINT, "v",
                        "-9223372036854775808"},
        // The string path keeps the text as written; the double path would give 1.5.
        ObjectRoundTrip{"numericString", "VARCHAR(10)", ovra::Any(ovra::String(u"1.50")), DataType::NUMERIC, "v",
                        "1.50"},
        ObjectRoundTrip{"decimalDouble", "VARCHAR(20)", ovra::Any(1.5), DataType::DECIMAL, "v", "1.5"},
        // Not a float: sent as a double, so no precision is lost.
        ObjectRoundTrip{"realInteger", "DOUBLE", ovra::Any(std::int32_t{16777217}), DataType::REAL, "v", "16777217"},
        ObjectRoundTrip{"floatFloat", "DOUBLE", ovra::Any(0.1f), DataType::FLOAT, "v = 0.10000000149011612", "1"},
        ObjectRoundTrip{"emptyInteger", "INT DEFAULT 7", ovra::Any(), DataType::INTEGER, "v IS NULL", "1"},
        ObjectRoundTrip{"emptyWithCodeZero", "VARCHAR(5) DEFAULT 'x'", ovra::Any(), DataType::SQLNULL, "v IS NULL",
                        "1"},
        ObjectRoundTrip{"bitShortZero", "BOOLEAN", ovra::Any(std::int16_t{0}), DataType::BIT, "v", "0"},
        ObjectRoundTrip{"booleanShortFive", "BOOLEAN", ovra::Any(std::int16_t{5}), DataType::BOOLEAN, "v", "1"},
        ObjectRoundTrip{"varcharString", "VARCHAR(10)", ovra::Any(ovra::String(u"wörd")), DataType::VARCHAR, "HEX(v)",
                        "77C3B67264"},
        ObjectRoundTrip{"date", "DATE", ovra::Any(tolq::Date{15, 3, 2009}), DataType::DATE, "v", "2009-03-15"},
        ObjectRoundTrip{"time", "TIME", ovra::Any(tolq::Time{0, 9, 3, 7, false}), DataType::TIME, "v", "07:03:09"},
        ObjectRoundTrip{"timestamp", "DATETIME", ovra::Any(sampleTimestamp), DataType::TIMESTAMP, "v",
                        "2009-01-05 07:03:09"},
        ObjectRoundTrip{"varbinaryBytes", "VARBINARY(4)", ovra::Any(ovra::Sequence<std::int8_t>{0, 1, 0}),
                        DataType::VARBINARY, "HEX(v)", "000100"}),
    [](const ::testing::TestParamInfo<ObjectRoundTrip>& info) { return info.param.name; });

TEST_F(PreparedStatementTest, RefusedObjectValuesLeaveTheParameterUnset) {
    createTable("v VARCHAR(20)");
    ovra::Reference<tolq::XPreparedStatement> insert = prepare("INSERT INTO @t (v) VALUES (?)");
    ovra::Reference<tolq::XParameters> parameters = parametersOf(insert);
    // Each pair joins a value with a target that does not take it: an integer that is too wide, a
    // string for a boolean, and two codes that take nothing but an empty value.
    const struct {
        const char* what;
        ovra::Any value;
        std::int32_t target;
    } refused[] = {
        {"NUMERIC with a 64-bit value", ovra::Any(std::int64_t{5}), DataType::NUMERIC},
        {"INTEGER with a 64-bit value", ovra::Any(std::int64_t{5}), DataType::INTEGER},
        {"BIT with a string", ovra::Any(ovra::String(u"1")), DataType::BIT},
        {"code 0 with a 32-bit value", ovra::Any(std::int32_t{1}), DataType::SQLNULL},
        {"code 1111 with a string", ovra::Any(ovra::String(u"x")), DataType::OTHER},
    };
    // All attempts go to the same parameter, so one that slipped through would give it a value and
    // let the INSERT below succeed.
    for (const auto& attempt : refused)
        expectInvalidObject(sqlErrorOf([&] { parameters->setObjectWithInfo(1, attempt.value, attempt.target, 0); }),
                            insert.get(), attempt.what);

    // Nothing reached Connector/C++, so the parameter has no value.
    sqlErrorOf([&] { insert->executeUpdate(); });
    // The table is still empty, so the execution stored neither a refused value nor a NULL in its
    // place.
    EXPECT_EQ(valueAsRoot("COUNT(*)"), "0");
}

TEST_F(PreparedStatementTest, BinaryTargetWithStreamAsksItsSizeThenRefusesTheStream) {
    ovra::Reference<tolq::XPreparedStatement> insert = prepare("SELECT ?");
    // The typed reference is kept so that the counter can be read afterwards. The driver gets the
    // same object as an XInputStream reference inside the Any.
    ovra::Reference<CountingStream> stream(new CountingStream(3));
    const tolq::SQLException error = sqlErrorOf([&] {
        parametersOf(insert)->setObjectWithInfo(
            1, ovra::Any(ovra::Reference<ovra::XInputStream>(stream.get())), DataType::VARBINARY, 0);
    });
    expectNotImplemented(error, "OPreparedStatement::setBinaryStream", insert.get());
    // The size is asked for exactly once, before the refusal, so a caller's stream has been
    // touched even though nothing was sent.
    EXPECT_EQ(stream->availableCalls, 1);
}

// ---- Parameter indexes ------------------------------------------------------

struct Setter {
    // For the setters that are not supported, this name also forms the expected error text and has
    // to be the bare method name. The others may add a note in brackets.
    const char* name;
    std::function<void(tolq::XParameters&, std::int32_t)> call;
};

// The list is built on the first call and shared by the tests for indexes, closing and disposal,
// so a setter added here is taken up by all of them. One that is not supported must also be named
// in the condition of UnsupportedSettersNameThemselves. The index is left to the caller, and the
// values are otherwise fixed.
const std::vector<Setter>& everySetter() {
    static const std::vector<Setter> setters = {
        {"setNull", [](auto& p, std::int32_t i) { p.setNull(i, DataType::INTEGER); }},
        {"setObjectNull", [](auto& p, std::int32_t i) { p.setObjectNull(i, DataType::INTEGER, ovra::String(u"T")); }},
        {"setBoolean", [](auto& p, std::int32_t i) { p.setBoolean(i, true); }},
        {"setByte", [](auto& p, std::int32_t i) { p.setByte(i, 1); }},
        {"setShort", [](auto& p, std::int32_t i) { p.setShort(i, 1); }},
        {"setInt", [](auto& p, std::int32_t i) { p.setInt(i, 1); }},
        {"setLong", [](auto& p, std::int32_t i) { p.setLong(i, 1); }},
        {"setFloat", [](auto& p, std::int32_t i) { p.setFloat(i, 1); }},
        {"setDouble", [](auto& p, std::int32_t i) { p.setDouble(i, 1); }},
        {"setString", [](auto& p, std::int32_t i) { p.setString(i, ovra::String(u"x")); }},
        {"setBytes", [](auto& p, std::int32_t i) { p.setBytes(i, ovra::Sequence<std::int8_t>{1}); }},
        {"setDate", [](auto& p, std::int32_t i) { p.setDate(i, tolq::Date{1, 1, 2000}); }},
        {"setTime", [](auto& p, std::int32_t i) { p.setTime(i, tolq::Time{}); }},
        {"setTimestamp", [](auto& p, std::int32_t i) { p.setTimestamp(i, sampleTimestamp); }},
        {"setBinaryStream", [](auto& p, std::int32_t i) { p.setBinaryStream(i, {}, 0); }},
        {"setCharacterStream", [](auto& p, std::int32_t i) { p.setCharacterStream(i, {}, 0); }},
        {"setObject", [](auto& p, std::int32_t i) { p.setObject(i, ovra::Any(std::int32_t{1})); }},
        {"setObjectWithInfo (empty value)", [](auto& p, std::int32_t i) { p.setObjectWithInfo(i, {}, 4, 0); }},
        {"setObjectWithInfo", [](auto& p, std::int32_t i) { p.setObjectWithInfo(i, ovra::Any(std::int32_t{1}), 4, 0); }},
        // A value the target refuses: the index is still judged first.
        {"setObjectWithInfo (refused value)",
         [](auto& p, std::int32_t i) { p.setObjectWithInfo(i, ovra::Any(std::int64_t{1}), 4, 0); }},
        {"setRef", [](auto& p, std::int32_t i) { p.setRef(i, {}); }},
        {"setBlob", [](auto& p, std::int32_t i) { p.setBlob(i, {}); }},
        {"setClob", [](auto& p, std::int32_t i) { p.setClob(i, {}); }},
        {"setArray", [](auto& p, std::int32_t i) { p.setArray(i, {}); }},
    };
    return setters;
}

TEST_F(PreparedStatementTest, EverySetterChecksTheIndexBeforeAnythingElse) {
    // With two markers, 1 and 2 are valid. The values 0 and 3 lie just outside on either side, and
    // the two extremes would expose a check that first subtracts or adds one and overflows.
    ovra::Reference<tolq::XPreparedStatement> statement = prepare("SELECT ?, ?");
    ovra::Reference<tolq::XParameters> parameters = parametersOf(statement);
    for (const Setter& setter : everySetter())
        for (std::int32_t index : {0, 3, -1, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()})
            expectParameterIndexError(sqlErrorOf([&] { setter.call(*parameters, index); }), statement.get(),
                                      std::string(setter.name) + " at " + std::to_string(index));
}

TEST_F(PreparedStatementTest, StatementWithoutMarkersRejectsEveryIndex) {
    // Without markers the valid range is empty, so even index 1, which is tried first, has to be
    // refused.
    ovra::Reference<tolq::XPreparedStatement> statement = prepare("SELECT 1");
    ovra::Reference<tolq::XParameters> parameters = parametersOf(statement);
    for (std::int32_t index : {1, 0, 2})
        for (const Setter& setter : everySetter())
            expectParameterIndexError(sqlErrorOf([&] { setter.call(*parameters, index); }), statement.get(),
                                      std::string(setter.name) + " at " + std::to_string(index));
    // Clearing takes no index, so there is nothing to reject.
    EXPECT_NO_THROW(parameters->clearParameters());
    // The statement itself still runs.
    EXPECT_TRUE(statement->executeQuery()->next());
}

TEST_F(PreparedStatementTest, UnsupportedSettersNameThemselves) {
    ovra::Reference<tolq::XPreparedStatement> statement = prepare("SELECT ?");
    ovra::Reference<tolq::XParameters> parameters = parametersOf(statement);
    // Entries of the list that the driver supports are skipped by name. Index 1 is valid for this
    // statement, so the error that comes is the setter's own refusal and not the one for a bad
    // index.
    for (const Setter& setter : everySetter()) {
        const std::string name = setter.name;
        if (name != "setObjectNull" && name != "setBinaryStream" && name != "setCharacterStream" &&
            name != "setObject" && name != "setRef" && name != "setBlob" && name != "setClob" && name != "setArray")
            continue;
        expectNotImplemented(sqlErrorOf([&] { setter.call(*parameters, 1); }), "OPreparedStatement::" + name,
                             statement.get());
    }
}

TEST_F(PreparedStatementTest, ClosedStatementRefusesEverySetterBeforeCheckingTheIndex) {
    ovra::Reference<tolq::XPreparedStatement> statement = prepare("SELECT ?");
    ovra::Reference<tolq::XParameters> parameters = parametersOf(statement);
    // Index 0 would be refused on an open statement too. The error for a disposed object therefore
    // proves which check comes first.
    as<tolq::XCloseable>(statement)->close();
    for (const Setter& setter : everySetter())
        expectDisposed([&] { setter.call(*parameters, 0); }, setter.name);
    expectDisposed([&] { parameters->clearParameters(); }, "clearParameters");
}

// While its disposal listeners are told, the statement is being disposed: a
// setter one of them calls is refused as after the close, with a valid index
// or not, and the statement's own disposal still runs.
TEST_F(PreparedStatementTest, SettersAreRefusedWhileTheStatementIsBeingDisposed) {
    ovra::Reference<tolq::XPreparedStatement> statement = prepare("SELECT ?");
    ovra::Reference<tolq::XParameters> parameters = parametersOf(statement);
    // Counting the calls guards against a silent pass: if the listener were never told, or stopped
    // halfway, none of the expectations inside it would be missed, but this number would fall
    // short.
    int refused = 0;
    const ovra::Reference<DisposalProbe> probe = listenForDisposal(statement);
    // The function captures the locals by reference. That holds because it runs inside the close
    // below, while they are all still in scope.
    probe->onDisposing = [&] {
        for (const Setter& setter : everySetter())
            for (std::int32_t index : {1, 0}) {
                expectDisposed([&] { setter.call(*parameters, index); },
                               std::string(setter.name) + " at " + std::to_string(index));
                ++refused;
            }
        expectDisposed([&] { parameters->clearParameters(); }, "clearParameters");
    };
    as<tolq::XCloseable>(statement)->close();
    EXPECT_EQ(probe->told, 1);
    // Two indexes are tried for each setter, one valid and one not, so the total is twice the
    // length of the list.
    EXPECT_EQ(refused, 2 * static_cast<int>(everySetter().size()));
    expectDisposed([&] { parameters->setInt(1, 1); }, "setInt after the close");
}

// ---- Execution --------------------------------------------------------------

TEST_F(PreparedStatementTest, RunsAgainWithNewParameters) {
    createTable("id INT PRIMARY KEY, name VARCHAR(10)");
    ovra::Reference<tolq::XPreparedStatement> insert = prepare("INSERT INTO @t (id, name) VALUES (?, ?)");
    ovra::Reference<tolq::XParameters> parameters = parametersOf(insert);
    // Each round sets both parameters anew without clearing them first, so a new value has to
    // replace the old one. execute answers false because an INSERT returns no rows.
    for (std::int32_t id : {1, 2, 3}) {
        parameters->setInt(1, id);
        parameters->setString(2, fromUtf8("n" + std::to_string(id)));
        EXPECT_FALSE(insert->execute());
    }

    ovra::Reference<tolq::XPreparedStatement> update = prepare("UPDATE @t SET name = ? WHERE id >= ?");
    parametersOf(update)->setString(1, ovra::String(u"big"));
    parametersOf(update)->setInt(2, 2);
    // Of the ids 1, 2 and 3, two satisfy id >= 2, so the update count is 2, and the row with id 3
    // now reads "big".
    EXPECT_EQ(update->executeUpdate(), 2);

    ovra::Reference<tolq::XPreparedStatement> select = prepare("SELECT name FROM @t WHERE id = ?");
    parametersOf(select)->setInt(1, 3);
    EXPECT_TRUE(select->execute());
    // The parameter is not set again. It keeps the value 3 from before the execute, and the rows
    // of that execute, which nobody took, do not stand in the way of this query.
    ovra::Reference<tolq::XResultSet> result = select->executeQuery();
    ASSERT_TRUE(result->next());
    EXPECT_EQ(toUtf8(as<tolq::XRow>(result)->getString(1)), "big");
    EXPECT_TRUE(ovra::sameObject(insert->getConnection().get(), connection.get()));
}

TEST_F(PreparedStatementTest, ServerErrorsArriveTranslatedAndLeaveTheStatementOpen) {
    createTable("id INT PRIMARY KEY");
    // The server checks the text when the statement is prepared. No statement exists at that
    // point, so the error carries the connection as its Context; the errors of a later execution
    // carry the statement.
    const tolq::SQLException syntax = sqlErrorOf([&] { connection->prepareStatement(ovra::String(u"SELEKT ?")); });
    EXPECT_EQ(toUtf8(syntax.SQLState), "42000");
    EXPECT_EQ(syntax.ErrorCode, 1064);
    EXPECT_TRUE(ovra::sameObject(syntax.Context.get(), connection.get()));

    ovra::Reference<tolq::XPreparedStatement> insert = prepare("INSERT INTO @t (id) VALUES (?)");
    parametersOf(insert)->setInt(1, 1);
    insert->executeUpdate();
    // The parameter still holds 1 from the execution before, so running the statement again
    // without a change violates the primary key.
    const tolq::SQLException duplicate = sqlErrorOf([&] { insert->executeUpdate(); });
    EXPECT_EQ(toUtf8(duplicate.SQLState), "23000");
    EXPECT_EQ(duplicate.ErrorCode, 1062);
    EXPECT_TRUE(ovra::sameObject(duplicate.Context.get(), insert.get()));

    // After the failed execution the same statement takes a new value and runs, so an error from
    // the server does not use it up.
    parametersOf(insert)->setInt(1, 2);
    EXPECT_EQ(insert->executeUpdate(), 1);
}

TEST_F(PreparedStatementTest, StatementTextFormsComeBackAsConnectorRefusal) {
    ovra::Reference<tolq::XPreparedStatement> statement = prepare("SELECT 1");
    // A prepared statement also offers the plain statement interface, whose methods take SQL text.
    // The call goes through, and it is Connector/C++ that refuses it; the check therefore looks
    // only for the method's name in the message.
    ovra::Reference<tolq::XStatement> plain = as<tolq::XStatement>(statement);
    const tolq::SQLException error = sqlErrorOf([&] { plain->executeQuery(ovra::String(u"SELECT 2")); });
    EXPECT_NE(toUtf8(error.Message).find("executeQuery"), std::string::npos) << toUtf8(error.Message);
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), statement.get()));
    // The refused call leaves the prepared text in place, and the statement still runs it.
    EXPECT_TRUE(statement->executeQuery()->next());
}

TEST_F(PreparedStatementTest, NamedParameterRunsAsMarker) {
    createTable("id INT PRIMARY KEY, name VARCHAR(10)");
    runAsRoot("INSERT INTO " + qualifiedTable() + " VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    // The driver turns the name into a marker, and the value is then bound by position: ":id"
    // becomes parameter 1.
    ovra::Reference<tolq::XPreparedStatement> select = prepare("SELECT * FROM @t WHERE id = :id");
    parametersOf(select)->setInt(1, 2);
    ovra::Reference<tolq::XResultSet> result = select->executeQuery();
    ASSERT_TRUE(result->next());
    EXPECT_EQ(toUtf8(as<tolq::XRow>(result)->getString(2)), "two");
    EXPECT_FALSE(result->next());
    // One name, one marker.
    expectParameterIndexError(sqlErrorOf([&] { parametersOf(select)->setInt(2, 1); }), select.get(), "setInt(2)");
}

// ---- Rows nobody reads ------------------------------------------------------

// Column 1 of the rows left in `rows`.
std::vector<std::int32_t> remainingValues(const ovra::Reference<tolq::XResultSet>& rows) {
    // This reads forward to the end, so rows fetched before the call are missing from the list and
    // the result set is used up afterwards. XRow is another interface of the same object and
    // follows its cursor.
    std::vector<std::int32_t> values;
    ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
    while (rows->next()) values.push_back(row->getInt(1));
    return values;
}

// While earlier rows still wait on the wire, the client refuses every other
// command on the connection ("Commands out of sync"): plain, prepared, commit.
void expectConnectionTakesCommands(const ovra::Reference<tolq::XConnection>& connection, const std::string& when) {
    // Exceptions are caught here so that a refused command is reported together with the moment it
    // happened, and the calling test can go on with its next case.
    try {
        ovra::Reference<tolq::XResultSet> plain = connection->createStatement()->executeQuery(ovra::String(u"SELECT 3"));
        EXPECT_EQ(remainingValues(plain), std::vector<std::int32_t>{3}) << when;
        ovra::Reference<tolq::XPreparedStatement> prepared = connection->prepareStatement(ovra::String(u"SELECT ? + 1"));
        // The bound 4 gives 4 + 1 = 5, so the check covers a parameter sent and a row received,
        // not only that the command was accepted.
        parametersOf(prepared)->setInt(1, 4);
        EXPECT_EQ(remainingValues(prepared->executeQuery()), std::vector<std::int32_t>{5}) << when;
        connection->commit();
    } catch (const ovra::Exception& error) {
        ADD_FAILURE() << when << ": " << describe(error);
    }
}

TEST_F(PreparedStatementTest, RowsOfAnExecuteNobodyAsksForLeaveConnectionAndStatementUsable) {
    // seq_1_to_3 is a sequence table of the server with the rows 1, 2 and 3 in its column seq. The
    // factor marks which execution a row belongs to: 1 gives 1, 2, 3 and 10 gives 10, 20, 30.
    ovra::Reference<tolq::XPreparedStatement> select = prepare("SELECT seq * ? FROM seq_1_to_3");
    ovra::Reference<tolq::XParameters> parameters = parametersOf(select);
    ovra::Reference<tolq::XMultipleResults> results = as<tolq::XMultipleResults>(select);
    parameters->setInt(1, 1);
    // The result is deliberately not asked for, here and after the second execute, so its rows are
    // left to the driver.
    ASSERT_TRUE(select->execute());
    expectConnectionTakesCommands(connection, "after an execute");
    parameters->setInt(1, 10);
    ASSERT_TRUE(select->execute());
    expectConnectionTakesCommands(connection, "after the statement ran again");

    // The current result is the latest execute's, handed out once.
    ovra::Reference<tolq::XResultSet> current = results->getResultSet();
    ASSERT_TRUE(current.is());
    EXPECT_EQ(remainingValues(current), (std::vector<std::int32_t>{10, 20, 30}));
    EXPECT_TRUE(ovra::sameObject(current->getStatement().get(), select.get()));
    // getResultSet gives a result away instead of sharing it, so a second call has none left to
    // return.
    EXPECT_FALSE(results->getResultSet().is());

    // Later executions drop rows nobody fetched.
    ASSERT_TRUE(select->execute());
    // The factor changes to 100 between the dropped execute and this query, so rows of the earlier
    // run would be seen at once. executeQuery returns its rows itself and leaves nothing for
    // getResultSet.
    parameters->setInt(1, 100);
    EXPECT_EQ(remainingValues(select->executeQuery()), (std::vector<std::int32_t>{100, 200, 300}));
    EXPECT_FALSE(results->getResultSet().is());
    expectConnectionTakesCommands(connection, "at the end");
}

// Results handed out and then dropped, or kept, before their last row: the
// client holds all rows of a result at once, so neither blocks the connection.
TEST_F(PreparedStatementTest, ResultsLeftBeforeTheirLastRowLeaveTheConnectionUsable) {
    const std::string manyRows = "SELECT seq FROM seq_1_to_3000";
    // The four loops cover plain and prepared statements, both ways of getting the rows, none or
    // one row read, and the result kept or dropped: 16 combinations on the one connection. A case
    // that blocked the connection would thus spoil the later ones too, and the label tells which
    // came first.
    for (bool prepared : {false, true})
        for (bool viaExecute : {false, true})
            for (int rowsRead : {0, 1})
                for (bool kept : {false, true}) {
                    const std::string label = std::string(prepared ? "prepared " : "plain ") +
                                              (viaExecute ? "execute and getResultSet" : "executeQuery") + ", " +
                                              std::to_string(rowsRead) + " rows read, result " +
                                              (kept ? "kept" : "dropped");
                    SCOPED_TRACE(label);
                    // This reference keeps the statement alive when the block that created it
                    // ends. Without it a prepared statement would dispose itself there, and its
                    // result set would refuse to serve any more rows.
                    ovra::Reference<ovra::XInterface> owner;
                    ovra::Reference<tolq::XResultSet> rows;
                    if (prepared) {
                        ovra::Reference<tolq::XPreparedStatement> statement = prepare(manyRows);
                        owner = statement;
                        if (viaExecute) {
                            ASSERT_TRUE(statement->execute());
                            rows = as<tolq::XMultipleResults>(statement)->getResultSet();
                        } else {
                            rows = statement->executeQuery();
                        }
                    } else {
                        ovra::Reference<tolq::XStatement> statement = connection->createStatement();
                        owner = statement;
                        if (viaExecute) {
                            ASSERT_TRUE(statement->execute(fromUtf8(manyRows)));
                            rows = as<tolq::XMultipleResults>(statement)->getResultSet();
                        } else {
                            rows = statement->executeQuery(fromUtf8(manyRows));
                        }
                    }
                    ASSERT_TRUE(rows.is());
                    for (int i = 0; i < rowsRead; ++i) ASSERT_TRUE(rows->next());
                    // Releasing the reference is all that is done. The result set is not closed
                    // first, as a careless caller would leave it.
                    if (!kept) rows.clear();

                    expectConnectionTakesCommands(connection, label);
                    if (kept) {
                        const std::vector<std::int32_t> rest = remainingValues(rows);
                        // This has to be an ASSERT, because front and back must not be called on
                        // an empty list. With one row read, 2999 remain and the first of them is
                        // 2.
                        ASSERT_EQ(rest.size(), 3000u - rowsRead);
                        EXPECT_EQ(rest.front(), rowsRead + 1);
                        EXPECT_EQ(rest.back(), 3000);
                    }
                }
}

enum class Running { Execute, ExecuteQuery, ExecuteUpdate };

// One sequence of executions on a single statement, and what getResultSet has to answer after the
// last of them.
struct CurrentResultCase {
    const char* label;
    std::string sql;
    // These run in the order given, on one statement. An empty list means that getResultSet is
    // asked before anything was run.
    std::vector<Running> runs;
    std::optional<std::vector<std::int32_t>> rows; // of the first getResultSet; none: no result set
};

// What getResultSet answers after each way of running, the same for plain
// and prepared statements; a second call never finds a result.
TEST_F(PreparedStatementTest, GetResultSetAnswersAsForPlainStatements) {
    const std::string query = "SELECT seq FROM seq_1_to_3";
    const std::vector<std::int32_t> queryRows{1, 2, 3};
    // Only execute puts a result aside for getResultSet. executeQuery hands its rows to the caller
    // and also discards what an execute before it had left, so only the last run of a sequence
    // counts.
    const CurrentResultCase cases[] = {
        {"nothing run yet", query, {}, std::nullopt},
        {"execute without rows", "DO 1", {Running::Execute}, std::nullopt},
        {"update", "SET @krelo_value = 1", {Running::ExecuteUpdate}, std::nullopt},
        {"query", query, {Running::ExecuteQuery}, std::nullopt},
        {"execute of a query", query, {Running::Execute}, queryRows},
        {"execute of a query twice", query, {Running::Execute, Running::Execute}, queryRows},
        {"query after an execute", query, {Running::Execute, Running::ExecuteQuery}, std::nullopt},
        {"execute after a query", query, {Running::ExecuteQuery, Running::Execute}, queryRows},
    };
    for (const CurrentResultCase& c : cases)
        for (bool prepared : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (prepared ? ", prepared" : ", plain"));
            // Declared outside the two branches, this reference keeps the statement alive after
            // the local one in the branch is gone.
            ovra::Reference<tolq::XMultipleResults> results;
            // An exception ends only the case it occurs in. The check of the connection after the
            // catch still runs, and so do the cases that follow.
            try {
                if (prepared) {
                    ovra::Reference<tolq::XPreparedStatement> statement = prepare(c.sql);
                    results = as<tolq::XMultipleResults>(statement);
                    for (Running run : c.runs) {
                        if (run == Running::Execute) statement->execute();
                        // The result set returned here is dropped at once, because only the later
                        // answer of getResultSet is under test.
                        if (run == Running::ExecuteQuery) statement->executeQuery();
                        if (run == Running::ExecuteUpdate) statement->executeUpdate();
                    }
                } else {
                    ovra::Reference<tolq::XStatement> statement = connection->createStatement();
                    results = as<tolq::XMultipleResults>(statement);
                    const ovra::String sql = fromUtf8(c.sql);
                    for (Running run : c.runs) {
                        if (run == Running::Execute) statement->execute(sql);
                        if (run == Running::ExecuteQuery) statement->executeQuery(sql);
                        if (run == Running::ExecuteUpdate) statement->executeUpdate(sql);
                    }
                }
                ovra::Reference<tolq::XResultSet> current = results->getResultSet();
                if (c.rows) {
                    ASSERT_TRUE(current.is());
                    EXPECT_EQ(remainingValues(current), *c.rows);
                } else {
                    EXPECT_FALSE(current.is());
                }
                EXPECT_FALSE(results->getResultSet().is()) << "second call";
            } catch (const ovra::Exception& error) {
                ADD_FAILURE() << describe(error);
            }
            expectConnectionTakesCommands(connection, "afterwards");
        }
}

// A stored procedure of the test's own for each name, made through the
// connection and dropped afterwards; it takes one INT parameter `n`.
class ProcedureCallTest : public PreparedStatementTest {
protected:
    void TearDown() override {
        // The procedures do not belong to the table, so they need a cleanup of their own. The base
        // class's TearDown then has to be called by hand to drop the table and close the
        // connection.
        for (const std::string& name : procedures) runAsRoot("DROP PROCEDURE IF EXISTS " + name);
        PreparedStatementTest::TearDown();
    }

    std::string createProcedure(const std::string& name, const std::string& body) {
        const std::string qualified = "`" + testServer().schema + "`.`" + name + "`";
        // The name is recorded before the procedure is created, so TearDown drops it even when the
        // create reports an error. IF EXISTS covers the case that there is nothing to drop.
        procedures.push_back(qualified);
        // OR REPLACE takes the place of a procedure of the same name that an aborted run may have
        // left.
        connection->createStatement()->executeUpdate(
            fromUtf8("CREATE OR REPLACE PROCEDURE " + qualified + "(IN n INT) BEGIN " + body + " END"));
        return qualified;
    }

    // The value the latest procedure call left in @krelo_called.
    std::vector<std::int32_t> lastCalledWith() {
        // A user variable belongs to one session of the server, so it has to be read through the
        // same connection that made the call.
        return remainingValues(connection->createStatement()->executeQuery(fromUtf8("SELECT @krelo_called")));
    }

    std::vector<std::string> procedures;
};

// The client keeps the rows of a prepared CALL in the statement's handle and
// drops them as soon as it reads past them to the procedure's further results
// (at least its closing status); left unread, those block every later command
// on the connection. So such a call runs, its results are read and discarded,
// and it is refused; an error the procedure raises after its rows comes first.
TEST_F(ProcedureCallTest, PreparedCallReturningRowsIsRefusedAndLeavesConnectionAndStatementUsable) {
    // The body stores its argument before it returns rows. In this way the test can see that the
    // procedure ran although the caller gets an error.
    const std::string oneSelect =
        createProcedure("krelo_prep_rows_one", "SET @krelo_called = n; SELECT seq FROM seq_1_to_3;");
    const std::string twoSelects =
        createProcedure("krelo_prep_rows_two", "SET @krelo_called = n; SELECT seq FROM seq_1_to_3; SELECT 4;");
    // The error is raised after a SELECT, so it is found only by reading on past the rows to the
    // results that follow.
    const std::string failing = createProcedure(
        "krelo_prep_rows_fail",
        "SET @krelo_called = n; SELECT 1; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'krelo procedure failed';");
    struct Case {
        const char* label;
        std::string sql;
        std::string messageStart; // after "OPreparedStatement::<operation>: " for the driver's refusal
        std::string sqlState;
    };
    const std::string refusal = "the called procedure returned rows";
    // The same call is written in several ways: in capitals, in small letters behind three kinds
    // of comment, and inside a comment that the server executes. The refusal must not depend on
    // the spelling. In the last row the procedure's own error has to arrive in place of the
    // refusal.
    const Case cases[] = {
        {"one SELECT", "CALL " + oneSelect + "(?)", refusal, "HYC00"},
        {"two SELECTs", "CALL " + twoSelects + "(?)", refusal, "HYC00"},
        {"lower case after comments", "/* one */ -- two\n# three\n  call " + oneSelect + "(?)", refusal, "HYC00"},
        {"inside an executable comment", "/*!50000 CALL " + twoSelects + "(?) */", refusal, "HYC00"},
        {"error after the rows", "CALL " + failing + "(?)", "krelo procedure failed", "45000"},
    };
    // Each call gets a number of its own, so the value read back later cannot come from an earlier
    // call.
    std::int32_t callNumber = 0;
    for (const Case& c : cases)
        for (bool viaExecute : {false, true}) {
            const std::string operation = viaExecute ? "execute" : "executeQuery";
            const std::string label = std::string(c.label) + ", " + operation;
            SCOPED_TRACE(label);
            ovra::Reference<tolq::XPreparedStatement> call = prepare(c.sql);
            // Twice: the statement, too, stays usable.
            for (int run = 0; run < 2; ++run) {
                parametersOf(call)->setInt(1, ++callNumber);
                const tolq::SQLException error = sqlErrorOf([&] {
                    if (viaExecute) call->execute();
                    else call->executeQuery();
                });
                // The driver's refusal begins with its class and the operation that was called, so
                // execute and executeQuery differ in the text. An error raised by the procedure
                // comes without this prefix, as the server sent it.
                const std::string expectedStart =
                    c.sqlState == "HYC00" ? "OPreparedStatement::" + operation + ": " + c.messageStart : c.messageStart;
                EXPECT_TRUE(toUtf8(error.Message).starts_with(expectedStart)) << toUtf8(error.Message);
                EXPECT_EQ(toUtf8(error.SQLState), c.sqlState);
                EXPECT_TRUE(ovra::sameObject(error.Context.get(), call.get())) << "wrong Context";
                // The refused call must not leave a result behind, or a later getResultSet would
                // hand out rows whose execution was reported as failed.
                EXPECT_FALSE(as<tolq::XMultipleResults>(call)->getResultSet().is());
                EXPECT_EQ(lastCalledWith(), std::vector<std::int32_t>{callNumber}) << "the procedure ran";
                expectConnectionTakesCommands(connection, label);
            }
        }
}

// A CALL without rows leaves nothing unread and runs every way, as before.
TEST_F(ProcedureCallTest, PreparedCallWithoutRowsRunsEveryWay) {
    const std::string quiet = createProcedure("krelo_prep_rows_none", "SET @krelo_called = n;");
    ovra::Reference<tolq::XPreparedStatement> call = prepare("CALL " + quiet + "(?)");
    parametersOf(call)->setInt(1, 7);
    // The call changes no rows, so the update count is 0. This differs from the -1 that stands for
    // a statement that returned rows.
    EXPECT_EQ(call->executeUpdate(), 0);
    EXPECT_EQ(lastCalledWith(), std::vector<std::int32_t>{7});
    parametersOf(call)->setInt(1, 8);
    EXPECT_FALSE(call->execute());
    EXPECT_EQ(lastCalledWith(), std::vector<std::int32_t>{8});
    parametersOf(call)->setInt(1, 9);
    // executeQuery of a call without rows answers with an empty result set and not with null, so
    // the caller can loop over it as usual.
    ovra::Reference<tolq::XResultSet> rows = call->executeQuery();
    ASSERT_TRUE(rows.is());
    EXPECT_FALSE(rows->next());
    EXPECT_EQ(lastCalledWith(), std::vector<std::int32_t>{9});
    expectConnectionTakesCommands(connection, "after the calls");
}

// executeUpdate of a statement that returns rows answers -1, no update count;
// the rows and any further results are read and discarded, so the connection
// and the statement keep serving.
TEST_F(ProcedureCallTest, ExecuteUpdateOfRowsAnswersMinusOneAndLeavesConnectionAndStatementUsable) {
    const std::string oneSelect =
        createProcedure("krelo_prep_update_one", "SET @krelo_called = n; SELECT seq FROM seq_1_to_3;");
    const std::string twoSelects =
        createProcedure("krelo_prep_update_two", "SET @krelo_called = n; SELECT seq FROM seq_1_to_3; SELECT 4;");
    const std::pair<const char*, std::string> cases[] = {
        {"SELECT", "SELECT seq * ? FROM seq_1_to_3"},
        {"CALL with one SELECT", "CALL " + oneSelect + "(?)"},
        {"CALL with two SELECTs", "CALL " + twoSelects + "(?)"},
    };
    // The number grows over all cases and both runs, so each execution has its own argument and a
    // value left by an earlier one is noticed.
    std::int32_t runNumber = 0;
    for (const auto& [label, sql] : cases) {
        SCOPED_TRACE(label);
        ovra::Reference<tolq::XPreparedStatement> statement = prepare(sql);
        try {
            for (int run = 0; run < 2; ++run) {
                parametersOf(statement)->setInt(1, ++runNumber);
                EXPECT_EQ(statement->executeUpdate(), -1);
                // The discarded rows must not turn up as the current result either.
                EXPECT_FALSE(as<tolq::XMultipleResults>(statement)->getResultSet().is());
                expectConnectionTakesCommands(connection, label);
            }
            // For the SELECT the last number is still bound. With the numbers 1 and 2 used by the
            // two runs, the query now returns 2, 4 and 6. The procedure calls are checked through
            // the variable instead, since executeQuery would refuse them.
            if (sql.starts_with("SELECT")) {
                // The rows of a later query are this query's, whole.
                EXPECT_EQ(remainingValues(statement->executeQuery()),
                          (std::vector<std::int32_t>{runNumber, 2 * runNumber, 3 * runNumber}));
            } else {
                EXPECT_EQ(lastCalledWith(), std::vector<std::int32_t>{runNumber}) << "the procedure ran";
            }
        } catch (const ovra::Exception& error) {
            ADD_FAILURE() << describe(error);
        }
        expectConnectionTakesCommands(connection, std::string(label) + ", at the end");
    }
}

// ---- Result sets of earlier executions --------------------------------------

// A prepared statement's result sets read their rows through the statement's
// handle. One still held when the statement runs again or goes away must
// refuse, not serve another execution's rows (nor crash once the connection
// is gone); closing it still works.
void expectNoLongerServing(const ovra::Reference<tolq::XResultSet>& rows, const std::string& why) {
    const ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
    // Each name is also the method name in the expected message, so it has to match what the
    // driver reports and not just label the case. Moving, asking for the position, reading a value
    // and asking for metadata are all covered.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"next", [&] { rows->next(); }},
        {"first", [&] { rows->first(); }},
        {"getRow", [&] { rows->getRow(); }},
        {"getInt", [&] { row->getInt(1); }},
        {"getString", [&] { row->getString(1); }},
        {"getMetaData", [&] { as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData(); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        const tolq::SQLException error = sqlErrorOf(operation);
        // The message is compared whole. The parameter `why` supplies its end, including the full
        // stop: "executed again." or "closed.".
        EXPECT_EQ(toUtf8(error.Message), std::string("OResultSet::") + name +
                                             ": the result set is no longer valid: its statement was " + why);
        EXPECT_EQ(toUtf8(error.SQLState), "HY010");
        EXPECT_EQ(error.ErrorCode, 0);
        EXPECT_TRUE(ovra::sameObject(error.Context.get(), rows.get())) << "wrong Context";
    }
    // Closing must not raise the same error. Afterwards the result set counts as disposed, so the
    // next call gets the error for a disposed object instead of the one checked above.
    as<tolq::XCloseable>(rows)->close();
    expectDisposed([&] { rows->next(); }, "next after close");
}

// The two ways to a result set of a prepared statement. Both must obey the same rules about when
// it stops serving.
enum class Obtaining { ExecuteQuery, ExecuteAndGetResultSet };

ovra::Reference<tolq::XResultSet> rowsOf(const ovra::Reference<tolq::XPreparedStatement>& statement, Obtaining how) {
    if (how == Obtaining::ExecuteQuery) return statement->executeQuery();
    // A false answer is reported but does not stop the function, since it has to return a
    // reference. Callers check the returned reference for null themselves.
    EXPECT_TRUE(statement->execute());
    return as<tolq::XMultipleResults>(statement)->getResultSet();
}

// The rows of seq_1_to_3 multiplied by 10, shared by the tests that tell a later execution from an
// earlier one by its factor.
const std::vector<std::int32_t> tensRows{10, 20, 30};

TEST_F(PreparedStatementTest, EarlierResultSetRefusesOnceTheStatementRunsAgain) {
    // How the first result set is obtained, and how the statement is then run a second time.
    struct Case {
        const char* label;
        Obtaining first;
        Running again;
    };
    const Case cases[] = {
        {"query, then query", Obtaining::ExecuteQuery, Running::ExecuteQuery},
        {"query, then execute", Obtaining::ExecuteQuery, Running::Execute},
        {"execute, then query", Obtaining::ExecuteAndGetResultSet, Running::ExecuteQuery},
        {"execute, then execute", Obtaining::ExecuteAndGetResultSet, Running::Execute},
        {"query, then update", Obtaining::ExecuteQuery, Running::ExecuteUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Its own connection: an update run of a query leaves rows on the wire.
        ovra::Reference<tolq::XConnection> own = connectToTestServer();
        ovra::Reference<tolq::XPreparedStatement> select =
            own->prepareStatement(ovra::String(u"SELECT seq * ? FROM seq_1_to_3"));
        // The first execution uses the factor 1 and the second 10, so a row that the earlier
        // result set served from the later execution could not be mistaken for its own.
        parametersOf(select)->setInt(1, 1);
        ovra::Reference<tolq::XResultSet> earlier = rowsOf(select, c.first);
        ASSERT_TRUE(earlier.is());
        // One row is read first, so the result set is known to work and stands in the middle of
        // its rows when the statement runs again.
        ASSERT_TRUE(earlier->next());
        EXPECT_EQ(as<tolq::XRow>(earlier)->getInt(1), 1);
        // The description is taken before the second execution, because asking the earlier result
        // set for it afterwards is one of the calls that must be refused.
        ovra::Reference<tolq::XResultSetMetaData> metaData =
            as<tolq::XResultSetMetaDataSupplier>(earlier)->getMetaData();

        parametersOf(select)->setInt(1, 10);
        ovra::Reference<tolq::XResultSet> later;
        // Exactly one of the three conditions holds. After an update `later` stays null, and the
        // checks on it below are skipped.
        if (c.again == Running::ExecuteQuery) later = select->executeQuery();
        if (c.again == Running::Execute) later = rowsOf(select, Obtaining::ExecuteAndGetResultSet);
        if (c.again == Running::ExecuteUpdate) select->executeUpdate();

        // The earlier result set is tested before the later one is read. The refusals and the
        // close of the earlier one must not cost the later one any of its rows.
        expectNoLongerServing(earlier, "executed again.");
        // Column descriptions are not rows: they stay.
        EXPECT_EQ(metaData->getColumnCount(), 1);
        if (c.again != Running::ExecuteUpdate) {
            ASSERT_TRUE(later.is());
            EXPECT_EQ(remainingValues(later), tensRows);
            expectConnectionTakesCommands(own, "afterwards");
        }
        own->close();
    }
}

// Plain statements take all rows with each result: an earlier one keeps its own.
TEST_F(PreparedStatementTest, PlainStatementsLeaveEarlierResultSetsTheirRows) {
    ovra::Reference<tolq::XStatement> plain = connection->createStatement();
    ovra::Reference<tolq::XResultSet> earlier = plain->executeQuery(ovra::String(u"SELECT seq FROM seq_1_to_3"));
    ASSERT_TRUE(earlier->next());
    EXPECT_EQ(remainingValues(plain->executeQuery(ovra::String(u"SELECT seq * 10 FROM seq_1_to_3"))), tensRows);
    // The first row was read before the second query ran, so 2 and 3 are left. A prepared
    // statement's earlier result set would refuse at this point.
    EXPECT_EQ(remainingValues(earlier), (std::vector<std::int32_t>{2, 3}));
}

TEST_F(PreparedStatementTest, ResultSetRefusesOnceItsStatementIsGone) {
    struct Going {
        const char* label;
        // The references are passed by non-const reference so that an entry can release the
        // statement itself and not merely a copy of the reference.
        std::function<void(ovra::Reference<tolq::XPreparedStatement>&, ovra::Reference<tolq::XConnection>&)> go;
    };
    const Going goings[] = {
        {"statement closed", [](auto& statement, auto&) { as<tolq::XCloseable>(statement)->close(); }},
        // Nobody holds it: it disposes itself.
        {"statement released", [](auto& statement, auto&) { statement.clear(); }},
        {"connection closed", [](auto&, auto& connection) { connection->close(); }},
    };
    // Three ways of going, two ways of getting the rows, and statement metadata held or not make
    // 12 cases, each on a connection of its own because the case closes it.
    for (const Going& going : goings)
        for (Obtaining how : {Obtaining::ExecuteQuery, Obtaining::ExecuteAndGetResultSet})
            for (bool withStatementMetaData : {false, true}) {
                SCOPED_TRACE(std::string(going.label) +
                             (how == Obtaining::ExecuteQuery ? ", executeQuery" : ", execute and getResultSet") +
                             (withStatementMetaData ? ", statement metadata held" : ""));
                ovra::Reference<tolq::XConnection> own = connectToTestServer();
                ovra::Reference<tolq::XPreparedStatement> select =
                    own->prepareStatement(ovra::String(u"SELECT seq FROM seq_1_to_3"));
                // Keeps the Connector/C++ statement alive past the statement's disposal.
                ovra::Reference<tolq::XResultSetMetaData> statementMetaData;
                if (withStatementMetaData)
                    statementMetaData = as<tolq::XResultSetMetaDataSupplier>(select)->getMetaData();
                ovra::Reference<tolq::XResultSet> rows = rowsOf(select, how);
                ASSERT_TRUE(rows.is());
                ASSERT_TRUE(rows->next());

                // Whichever way was chosen, the lines that follow release the statement and close
                // the connection too. When the checks begin, the result set is left alone, perhaps
                // with the statement's metadata.
                going.go(select, own);
                select.clear();
                // With the connection gone too, the client would read through a dead handle.
                if (!own->isClosed()) own->close();
                own.clear();
                // All three ways must lead to the same message, so a caller cannot tell from it
                // whether the statement was closed, released or went with its connection.
                expectNoLongerServing(rows, "closed.");
                if (withStatementMetaData) {
                    EXPECT_EQ(statementMetaData->getColumnCount(), 1);
                }
            }
}

// ---- Batches and closing ----------------------------------------------------

TEST_F(PreparedStatementTest, BatchesAreRefusedOrEmptyOpenOrClosed) {
    ovra::Reference<tolq::XPreparedStatement> statement = prepare("SELECT ?");
    ovra::Reference<tolq::XPreparedBatchExecution> batch = as<tolq::XPreparedBatchExecution>(statement);
    // The closed pass uses the same statement. addBatch and clearBatch must give the same refusal
    // then and not the error for a disposed object, and executeBatch answers with an empty list in
    // both states.
    for (bool closed : {false, true}) {
        if (closed) as<tolq::XCloseable>(statement)->close();
        expectNotImplemented(sqlErrorOf([&] { batch->addBatch(); }), "OPreparedStatement::addBatch", statement.get());
        expectNotImplemented(sqlErrorOf([&] { batch->clearBatch(); }), "OPreparedStatement::clearBatch",
                             statement.get());
        EXPECT_EQ(batch->executeBatch().size(), 0u) << (closed ? "closed" : "open");
    }
}

TEST_F(PreparedStatementTest, CloseDisposesOnce) {
    ovra::Reference<tolq::XPreparedStatement> statement = prepare("SELECT ?");
    ovra::Reference<DisposalProbe> probe = listenForDisposal(statement);
    as<tolq::XCloseable>(statement)->close();
    EXPECT_EQ(probe->told, 1);
    expectDisposed([&] { statement->execute(); }, "execute");
    expectDisposed([&] { statement->executeQuery(); }, "executeQuery");
    expectDisposed([&] { as<tolq::XResultSetMetaDataSupplier>(statement)->getMetaData(); }, "getMetaData");
    // The second close is not silent: it raises the error for a disposed object, as the other
    // calls do. Code that may close twice has to expect that.
    expectDisposed([&] { as<tolq::XCloseable>(statement)->close(); }, "second close");
    // Neither the refused calls nor the second close may tell the listeners again.
    EXPECT_EQ(probe->told, 1);
}

TEST_F(PreparedStatementTest, ClosingTheConnectionDisposesItsPreparedStatements) {
    ovra::Reference<tolq::XPreparedStatement> first = prepare("SELECT ?");
    ovra::Reference<tolq::XPreparedStatement> second = prepare("SELECT 1");
    // The test closes neither statement itself. The connection has to dispose of both, the one
    // with a marker and the one without.
    connection->close();
    expectDisposed([&] { parametersOf(first)->setInt(1, 1); }, "setInt on the first");
    expectDisposed([&] { second->executeQuery(); }, "executeQuery on the second");
}

// ---- Metadata ---------------------------------------------------------------

TEST_F(PreparedStatementTest, MetaDataIsOneObjectDescribingTheResult) {
    createTable("id INT PRIMARY KEY, name VARCHAR(10)");
    // The second column has a name and a different label, so a mix-up between the two would show
    // in the check of getColumnLabel. The statement is not executed: the description is available
    // after preparing.
    ovra::Reference<tolq::XPreparedStatement> select = prepare("SELECT id, name AS label FROM @t WHERE id = ?");
    ovra::Reference<tolq::XResultSetMetaDataSupplier> supplier = as<tolq::XResultSetMetaDataSupplier>(select);
    ovra::Reference<tolq::XResultSetMetaData> metaData = supplier->getMetaData();
    ASSERT_TRUE(metaData.is());
    // The pointers are compared, so a second object with equal contents would not do.
    EXPECT_EQ(supplier->getMetaData().get(), metaData.get());
    EXPECT_EQ(metaData->getColumnCount(), 2);
    EXPECT_EQ(toUtf8(metaData->getColumnLabel(2)), "label");
    EXPECT_EQ(toUtf8(metaData->getTableName(1)), table);
    EXPECT_EQ(metaData->getColumnType(1), DataType::INTEGER);
}

// The metadata reads what belongs to the Connector/C++ statement; it must
// keep answering from it after the statement, and then the connection, are gone.
TEST_F(PreparedStatementTest, MetaDataOutlivesItsStatementAndConnection) {
    createTable("id INT PRIMARY KEY, name VARCHAR(10)");
    ovra::Reference<tolq::XPreparedStatement> select = prepare("SELECT id, name FROM @t WHERE id = ?");
    ovra::Reference<tolq::XResultSetMetaData> metaData = as<tolq::XResultSetMetaDataSupplier>(select)->getMetaData();

    as<tolq::XCloseable>(select)->close();
    // The same questions are asked twice, first with the statement closed and then with the
    // connection gone as well. They cover the connector's own texts, the server's names and the
    // error for a column that does not exist.
    const auto answers = [&](const char* when) {
        EXPECT_EQ(metaData->getColumnCount(), 2) << when;
        EXPECT_EQ(toUtf8(metaData->getColumnName(2)), "name") << when;
        EXPECT_EQ(toUtf8(metaData->getColumnTypeName(2)), "VARCHAR") << when;
        EXPECT_EQ(toUtf8(metaData->getTableName(1)), table) << when;
        EXPECT_EQ(toUtf8(metaData->getSchemaName(1)), testServer().schema) << when;
        // The column id is the primary key and therefore cannot be null, which gives 0.
        EXPECT_EQ(metaData->isNullable(1), 0) << when;
        EXPECT_EQ(toUtf8(sqlErrorOf([&] { metaData->getColumnName(3); }).Message),
                  "Column index out of range (expected 1 to 2, got 3.")
            << when;
    };
    answers("after the statement was closed");

    // The statement's last reference goes before the connection is closed and released, so the
    // metadata is then the only one of the three objects the test still holds.
    select.clear();
    connection->close();
    connection.clear();
    answers("after the connection was closed and released");
    // The metadata is released last, with its connection already gone, so letting go of what it
    // holds has to work without the connection.
    metaData.clear();
}

// ---- Type information and properties ----------------------------------------

TEST_F(PreparedStatementTest, OffersItsInterfacesAndServiceInformation) {
    ovra::Reference<tolq::XPreparedStatement> statement = prepare("SELECT ?");
    EXPECT_TRUE(as<tolq::XParameters>(statement).is());
    EXPECT_TRUE(as<tolq::XStatement>(statement).is());
    EXPECT_TRUE(as<ovra::XPropertySet>(statement).is());
    ovra::Reference<ovra::XServiceInfo> info = as<ovra::XServiceInfo>(statement);
    ASSERT_TRUE(info.is());
    EXPECT_EQ(toUtf8(info->getImplementationName()), "com.vesk.orlin.tolqx.krelo.PreparedStatement");
    EXPECT_TRUE(info->supportsService(ovra::String(u"com.vesk.orlin.tolq.PreparedStatement")));
    // The statement offers the plain statement interface, as checked above, but does not claim the
    // service of a plain statement. The two questions have separate answers.
    EXPECT_FALSE(info->supportsService(ovra::String(u"com.vesk.orlin.tolq.Statement")));
    ASSERT_EQ(info->getSupportedServiceNames().size(), 1u);

    const ovra::Sequence<ovra::Type> types = as<ovra::XTypeProvider>(statement)->getTypes();
    // The first types of the list are checked in this order, and further ones may follow. An
    // interface added at the front would need its place here.
    const std::vector<ovra::Type> leading = {
        tolq::XPreparedStatement::staticType(), tolq::XParameters::staticType(),
        tolq::XPreparedBatchExecution::staticType(), tolq::XResultSetMetaDataSupplier::staticType(),
        ovra::XServiceInfo::staticType(), ovra::XMultiPropertySet::staticType(),
        ovra::XFastPropertySet::staticType(), ovra::XPropertySet::staticType(),
    };
    // The lower bound is asserted because the loop below indexes the list up to the number of
    // leading types.
    ASSERT_GE(types.size(), leading.size());
    for (std::size_t i = 0; i < leading.size(); ++i)
        EXPECT_EQ(types[i], leading[i]) << "type " << i << ": " << types[i].name().toAsciiLossy();
    // Each type that is announced must also be answered by queryInterface; a list and a lookup
    // that have drifted apart would fail here.
    for (const ovra::Type& type : types)
        EXPECT_TRUE(statement->queryInterface(type).hasValue()) << type.name().toAsciiLossy();
}

TEST_F(PreparedStatementTest, PropertiesAreThoseOfPlainStatements) {
    ovra::Reference<tolq::XPreparedStatement> prepared = prepare("SELECT ?");
    ovra::Reference<tolq::XStatement> plain = connection->createStatement();
    const ovra::Sequence<ovra::Property> preparedProperties =
        as<ovra::XPropertySet>(prepared)->getPropertySetInfo()->getProperties();
    const ovra::Sequence<ovra::Property> plainProperties =
        as<ovra::XPropertySet>(plain)->getPropertySetInfo()->getProperties();
    // The count is checked first for the prepared statement and then against the plain one. Both
    // are asserted because the loop reads the two lists with one index.
    ASSERT_EQ(preparedProperties.size(), 10u);
    ASSERT_EQ(preparedProperties.size(), plainProperties.size());
    // The lists are compared position by position, so the order of the properties counts along
    // with name, handle and type.
    for (std::size_t i = 0; i < preparedProperties.size(); ++i) {
        EXPECT_EQ(preparedProperties[i].Name, plainProperties[i].Name);
        EXPECT_EQ(preparedProperties[i].Handle, plainProperties[i].Handle);
        EXPECT_EQ(preparedProperties[i].Type, plainProperties[i].Type);
    }
}

} // namespace
} // namespace krelo::testing
