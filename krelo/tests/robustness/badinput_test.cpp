// Bad input at the host API boundary: column and parameter indexes at the
// ends of the 32-bit range, cursor moves by the largest distances, statement
// text that is no valid UTF-16 or holds U+0000, wrongly typed connection
// properties and malformed URLs. Each gets its specified error or a clear
// SQLException, and nothing that was right before is lost.
//
// The URLs name only hosts that never leave this machine: 127.0.0.1,
// localhost, and names too long for any resolver to send a query for.

#include "robustnesstest.hpp"

#include <gmock/gmock.h>

#include <limits>
#include <vector>

namespace {

using namespace krelo::testing;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

// Wrong column indexes of a two-column result.
const std::vector<std::int32_t> wrongColumns = {int32Min, -1, 0, 3, int32Max};

const std::string threeRows =
    "SELECT 1 AS n, 'one' AS t UNION ALL SELECT 2, 'two' UNION ALL SELECT 3, 'three' ORDER BY n";

std::string at(const char* name, std::int32_t index) { return std::string(name) + "(" + std::to_string(index) + ")"; }

using IndexCall = std::function<void(std::int32_t)>;
struct NamedCall {
    const char* name;
    IndexCall call;
};

// Plain and prepared result sets are different Connector/C++ classes.
enum class Source { Statement, PreparedStatement };

std::string sourceName(const ::testing::TestParamInfo<Source>& info) {
    return info.param == Source::Statement ? "Statement" : "PreparedStatement";
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        connection = connectToTestServer();
        statement = connection->createStatement();
    }
    void TearDown() override {
        if (connection.is() && !connection->isClosed()) connection->close();
    }

    // `sql` as a result set, from a plain statement or from a prepared one
    // (kept: a prepared statement's rows go with it).
    ovra::Reference<tolq::XResultSet> rowsOf(const std::string& sql, Source source) {
        if (source == Source::Statement) return statement->executeQuery(text(sql));
        prepared.push_back(connection->prepareStatement(text(sql)));
        return prepared.back()->executeQuery();
    }

    ovra::Reference<tolq::XConnection> connection;
    ovra::Reference<tolq::XStatement> statement;
    std::vector<ovra::Reference<tolq::XPreparedStatement>> prepared;
};

class BadIndexes : public BadInput, public ::testing::WithParamInterface<Source> {
protected:
    void SetUp() override {
        BadInput::SetUp();
        rows = rowsOf("SELECT 7 AS n, 'x' AS t", GetParam());
        row = as<tolq::XRow>(rows);
        ASSERT_TRUE(rows->next());
    }

    // The row is still read right after the refusals.
    void expectTheRowIntact() {
        EXPECT_EQ(row->getInt(1), 7);
        EXPECT_EQ(toUtf8(row->getString(2)), "x");
        EXPECT_EQ(rows->getRow(), 1);
    }

    ovra::Reference<tolq::XResultSet> rows;
    ovra::Reference<tolq::XRow> row;
};

TEST_P(BadIndexes, CheckedColumnAccessRefusesTheIndexItself) {
    const auto update = as<tolq::XRowUpdate>(rows);
    const NamedCall checked[] = {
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
        {"getObject", [&](std::int32_t i) { row->getObject(i, {}); }},
        {"getBlob", [&](std::int32_t i) { row->getBlob(i); }},
        {"updateInt", [&](std::int32_t i) { update->updateInt(i, 1); }},
        {"updateString", [&](std::int32_t i) { update->updateString(i, text("y")); }},
    };
    for (const NamedCall& getter : checked)
        for (const std::int32_t column : wrongColumns) {
            SCOPED_TRACE(at(getter.name, column));
            expectIndexOutOfRange(sqlErrorOf([&] { getter.call(column); }), rows.get());
        }
    expectTheRowIntact();
}

TEST_P(BadIndexes, UncheckedColumnAccessGetsTheClientsRefusal) {
    // getShort and getBytes leave the index to Connector/C++, which takes it
    // unsigned: the negative ones arrive as huge column numbers.
    const NamedCall unchecked[] = {
        {"getShort", [&](std::int32_t i) { row->getShort(i); }},
        {"getBytes", [&](std::int32_t i) { row->getBytes(i); }},
    };
    for (const NamedCall& getter : unchecked)
        for (const std::int32_t column : wrongColumns) {
            SCOPED_TRACE(at(getter.name, column));
            const tolq::SQLException error = sqlErrorOf([&] { getter.call(column); });
            // Connector/C++ names its own class and the argument.
            EXPECT_THAT(toUtf8(error.Message), HasSubstr("MySQL"));
            EXPECT_THAT(toUtf8(error.Message), HasSubstr("columnIndex"));
            EXPECT_NE(error.ErrorCode, 1);
            EXPECT_TRUE(ovra::sameObject(error.Context.get(), rows.get()));
        }
    expectTheRowIntact();
}

// The metadata of a result set and of a prepared statement judge the index
// against Connector/C++'s column count, except for the display size.
void expectMetaDataRefusesWrongColumns(const ovra::Reference<tolq::XResultSetMetaData>& metaData) {
    ASSERT_TRUE(metaData.is());
    ASSERT_EQ(metaData->getColumnCount(), 2);
    const NamedCall checked[] = {
        {"isNullable", [&](std::int32_t c) { metaData->isNullable(c); }},
        {"isSigned", [&](std::int32_t c) { metaData->isSigned(c); }},
        {"getColumnLabel", [&](std::int32_t c) { metaData->getColumnLabel(c); }},
        {"getColumnName", [&](std::int32_t c) { metaData->getColumnName(c); }},
        {"getPrecision", [&](std::int32_t c) { metaData->getPrecision(c); }},
        {"getScale", [&](std::int32_t c) { metaData->getScale(c); }},
        {"getTableName", [&](std::int32_t c) { metaData->getTableName(c); }},
        {"getColumnType", [&](std::int32_t c) { metaData->getColumnType(c); }},
        {"getColumnTypeName", [&](std::int32_t c) { metaData->getColumnTypeName(c); }},
        {"isWritable", [&](std::int32_t c) { metaData->isWritable(c); }},
        {"getColumnServiceName", [&](std::int32_t c) { metaData->getColumnServiceName(c); }},
    };
    for (const NamedCall& question : checked)
        for (const std::int32_t column : wrongColumns) {
            SCOPED_TRACE(at(question.name, column));
            const tolq::SQLException error = sqlErrorOf([&] { question.call(column); });
            EXPECT_EQ(toUtf8(error.Message),
                      "Column index out of range (expected 1 to 2, got " + std::to_string(column) + ".");
            EXPECT_TRUE(error.SQLState.isEmpty());
            EXPECT_EQ(error.ErrorCode, 1);
        }
    for (const std::int32_t column : wrongColumns) {
        SCOPED_TRACE(at("getColumnDisplaySize", column));
        const tolq::SQLException error = sqlErrorOf([&] { metaData->getColumnDisplaySize(column); });
        EXPECT_FALSE(error.Message.isEmpty());
        EXPECT_THAT(toUtf8(error.Message), Not(HasSubstr("expected 1 to")));
        EXPECT_NE(error.ErrorCode, 1);
        EXPECT_TRUE(ovra::sameObject(error.Context.get(), metaData.get()));
    }
    EXPECT_EQ(toUtf8(metaData->getColumnLabel(2)), "t");
}

TEST_P(BadIndexes, MetaDataRefusesTheIndexWithItsRange) {
    expectMetaDataRefusesWrongColumns(as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData());
    expectTheRowIntact();
}

TEST_F(BadInput, PreparedMetaDataRefusesTheIndexWithItsRange) {
    const auto prepared = connection->prepareStatement(text("SELECT 7 AS n, 'x' AS t"));
    expectMetaDataRefusesWrongColumns(as<tolq::XResultSetMetaDataSupplier>(prepared)->getMetaData());
}

TEST_F(BadInput, RefusedParameterIndexesLoseNoBoundValue) {
    const auto prepared = connection->prepareStatement(text("SELECT ?, ?"));
    const auto parameters = as<tolq::XParameters>(prepared);
    parameters->setInt(1, 11);
    parameters->setString(2, text("kept"));
    const NamedCall setters[] = {
        {"setInt", [&](std::int32_t i) { parameters->setInt(i, 99); }},
        {"setLong", [&](std::int32_t i) { parameters->setLong(i, 99); }},
        {"setString", [&](std::int32_t i) { parameters->setString(i, text("lost")); }},
        {"setBytes", [&](std::int32_t i) { parameters->setBytes(i, {1, 2}); }},
        {"setNull", [&](std::int32_t i) { parameters->setNull(i, tolq::DataType::INTEGER); }},
        {"setDate", [&](std::int32_t i) { parameters->setDate(i, tolq::Date{1, 1, 2000}); }},
        {"setObjectWithInfo",
         [&](std::int32_t i) {
             parameters->setObjectWithInfo(i, ovra::Any(std::int32_t{99}), tolq::DataType::INTEGER, 0);
         }},
    };
    for (const NamedCall& setter : setters)
        for (const std::int32_t index : {int32Min, -1, 0, 3, int32Max}) {
            SCOPED_TRACE(at(setter.name, index));
            const tolq::SQLException error = sqlErrorOf([&] { setter.call(index); });
            EXPECT_EQ(toUtf8(error.Message), "Parameter index out of range");
            EXPECT_EQ(error.ErrorCode, 1);
        }
    const auto rows = prepared->executeQuery();
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(as<tolq::XRow>(rows)->getInt(1), 11);
    EXPECT_EQ(toUtf8(as<tolq::XRow>(rows)->getString(2)), "kept");
}

INSTANTIATE_TEST_SUITE_P(From, BadIndexes, ::testing::Values(Source::Statement, Source::PreparedStatement),
                         sourceName);

// Where the cursor stands, as beforeFirst / row number / afterLast.
std::string positionOf(tolq::XResultSet& rows) {
    if (rows.isBeforeFirst()) return "before the first row";
    if (rows.isAfterLast()) return "after the last row";
    return "on row " + std::to_string(rows.getRow());
}

class FarMoves : public BadInput, public ::testing::WithParamInterface<Source> {};

TEST_P(FarMoves, LandOutsideTheRowsAndTheCursorStillWorks) {
    const struct {
        const char* name;
        std::function<void(tolq::XResultSet&)> from;
        std::function<bool(tolq::XResultSet&)> move;
        const char* landing;
    } cases[] = {
        {"absolute(INT32_MAX)", [](auto& r) { r.absolute(2); }, [](auto& r) { return r.absolute(int32Max); },
         "after the last row"},
        {"absolute(INT32_MIN)", [](auto& r) { r.absolute(2); }, [](auto& r) { return r.absolute(int32Min); },
         "before the first row"},
        {"absolute(INT32_MIN + 1)", [](auto& r) { r.absolute(2); }, [](auto& r) { return r.absolute(int32Min + 1); },
         "before the first row"},
        // Any backward move past the start, not only the farthest.
        {"absolute(-4)", [](auto& r) { r.absolute(2); }, [](auto& r) { return r.absolute(-4); },
         "before the first row"},
        {"relative(-5) from a row", [](auto& r) { r.absolute(2); }, [](auto& r) { return r.relative(-5); },
         "before the first row"},
        {"relative(INT32_MAX) from a row", [](auto& r) { r.absolute(2); },
         [](auto& r) { return r.relative(int32Max); }, "after the last row"},
        {"relative(INT32_MIN) from a row", [](auto& r) { r.absolute(2); },
         [](auto& r) { return r.relative(int32Min); }, "before the first row"},
        {"relative(INT32_MAX) from after the last row", [](auto& r) { r.afterLast(); },
         [](auto& r) { return r.relative(int32Max); }, "after the last row"},
        {"relative(INT32_MIN) from before the first row", [](auto& r) { r.beforeFirst(); },
         [](auto& r) { return r.relative(int32Min); }, "before the first row"},
        {"relative(INT32_MIN) from after the last row", [](auto& r) { r.afterLast(); },
         [](auto& r) { return r.relative(int32Min); }, "before the first row"},
        {"relative(INT32_MAX) from before the first row", [](auto& r) { r.beforeFirst(); },
         [](auto& r) { return r.relative(int32Max); }, "after the last row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = rowsOf(threeRows, GetParam());
        const auto row = as<tolq::XRow>(rows);
        c.from(*rows);
        EXPECT_FALSE(c.move(*rows));
        EXPECT_EQ(positionOf(*rows), c.landing);
        // Reading there fails cleanly; stepping back onto the rows works.
        sqlErrorOf([&] { row->getInt(1); });
        if (rows->isBeforeFirst()) {
            ASSERT_TRUE(rows->next());
            EXPECT_EQ(row->getInt(1), 1);
        } else {
            ASSERT_TRUE(rows->previous());
            EXPECT_EQ(row->getInt(1), 3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(From, FarMoves, ::testing::Values(Source::Statement, Source::PreparedStatement), sourceName);

// Statement text that is no valid UTF-16, or holds U+0000.
const char16_t highSurrogate = 0xD800;
const char16_t lowSurrogate = 0xDC00;
const std::u16string replacement(1, char16_t(0xFFFD));

ovra::String joined(std::initializer_list<std::u16string> parts) {
    std::u16string text;
    for (const std::u16string& part : parts) text += part;
    return ovra::String(text);
}

TEST_F(BadInput, LoneSurrogatesReachTheServerAsReplacementCharacters) {
    const std::u16string high(1, highSurrogate), low(1, lowSurrogate);
    const struct {
        const char* name;
        std::u16string text;
        const char* hex;
    } cases[] = {
        {"a high surrogate alone", high, "EFBFBD"},
        {"a low surrogate alone", low, "EFBFBD"},
        {"a pair in the wrong order", low + high, "EFBFBDEFBFBD"},
        {"a high surrogate at the end of text", u"a" + high, "61EFBFBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string literal = u"'" + c.text + u"'";
        const auto rows = statement->executeQuery(joined({u"SELECT HEX(", literal, u"), ", literal}));
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(toUtf8(as<tolq::XRow>(rows)->getString(1)), c.hex);

        // The same through a prepared statement: in its text and as a parameter.
        const auto prepared = connection->prepareStatement(joined({u"SELECT HEX(", literal, u"), HEX(?)"}));
        as<tolq::XParameters>(prepared)->setString(1, ovra::String(c.text));
        const auto preparedRows = prepared->executeQuery();
        ASSERT_TRUE(preparedRows->next());
        EXPECT_EQ(toUtf8(as<tolq::XRow>(preparedRows)->getString(1)), c.hex);
        EXPECT_EQ(toUtf8(as<tolq::XRow>(preparedRows)->getString(2)), c.hex);
    }
    // And back: the server's text holds U+FFFD where the surrogate was.
    const auto rows = statement->executeQuery(joined({u"SELECT '", std::u16string(1, highSurrogate), u"'"}));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(as<tolq::XRow>(rows)->getString(1), ovra::String(replacement));
}

TEST_F(BadInput, TextFromAZeroCharacterOnNeverReachesTheServer) {
    const std::u16string zero(1, u'\0');
    statement->executeUpdate(text("CREATE TEMPORARY TABLE two (n INT)"));
    statement->executeUpdate(text("INSERT INTO two VALUES (1), (2)"));

    // The condition after U+0000 is dropped, so every row counts.
    auto rows = statement->executeQuery(joined({u"SELECT COUNT(*) FROM two", zero, u" WHERE 1 = 0"}));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(as<tolq::XRow>(rows)->getInt(1), 2);

    // Prepared: the marker after U+0000 does not exist.
    const auto prepared = connection->prepareStatement(joined({u"SELECT ?", zero, u", ?"}));
    const auto parameters = as<tolq::XParameters>(prepared);
    parameters->setInt(1, 5);
    EXPECT_EQ(toUtf8(sqlErrorOf([&] { parameters->setInt(2, 6); }).Message), "Parameter index out of range");
    rows = prepared->executeQuery();
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(as<tolq::XRow>(rows)->getInt(1), 5);

    // A cut that leaves broken SQL is the server's clear syntax error; nothing
    // at all is an empty query.
    const struct {
        const char* name;
        ovra::String text;
        std::int32_t code;
    } broken[] = {
        {"inside a string literal", joined({u"SELECT 'ab", zero, u"cd'"}), 1064},
        {"at the start", joined({zero, u"SELECT 1"}), 1065},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        const tolq::SQLException error = sqlErrorOf([&] { statement->executeQuery(c.text); });
        EXPECT_EQ(error.ErrorCode, c.code);
        EXPECT_EQ(toUtf8(error.SQLState), "42000");
        EXPECT_TRUE(ovra::sameObject(error.Context.get(), statement.get()));
        const tolq::SQLException preparedError = sqlErrorOf([&] { connection->prepareStatement(c.text); });
        EXPECT_EQ(preparedError.ErrorCode, c.code);
        EXPECT_EQ(toUtf8(preparedError.SQLState), "42000");
    }
    // The statement and the connection carry on.
    rows = statement->executeQuery(text("SELECT COUNT(*) FROM two"));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(as<tolq::XRow>(rows)->getInt(1), 2);
}

// Connection properties whose values are not strings count as absent: the
// login then goes without that credential and the server refuses it.
TEST(BadConnectionInput, WronglyTypedPropertiesAreTakenAsAbsent) {
    const ServerSettings& server = testServer();
    const ovra::Any number(std::int32_t{7});
    const ovra::Any bytes(ovra::Sequence<std::int8_t>{'s', 'e', 'c'});
    const ovra::Any user(fromUtf8(server.user));
    const ovra::Any password(fromUtf8(server.password));
    enum Expected { UserAbsent, PasswordAbsent, LogsIn };
    const struct {
        const char* name;
        ovra::Sequence<ovra::PropertyValue> info;
        Expected expected;
    } cases[] = {
        {"user as a number", {property("user", number), property("password", password)}, UserAbsent},
        {"user as an empty value", {property("user", ovra::Any()), property("password", password)}, UserAbsent},
        {"password as a byte sequence", {property("user", user), property("password", bytes)}, PasswordAbsent},
        {"password as a number", {property("user", user), property("password", number)}, PasswordAbsent},
        // The earlier text stays when a later entry of the same name is no string.
        {"a later wrongly typed user",
         {property("user", user), property("password", password), property("user", number)},
         LogsIn},
        {"a later wrongly typed password",
         {property("user", user), property("password", password), property("password", bytes)},
         LogsIn},
    };
    const ovra::Reference<tolq::XDriver> driver = createDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = outcomeOf([&] {
            const auto connection = driver->connect(fromUtf8(testServerUrl()), c.info);
            const auto rows = connection->createStatement()->executeQuery(text("SELECT CURRENT_USER()"));
            std::string who = rows->next() ? toUtf8(as<tolq::XRow>(rows)->getString(1)) : "nobody";
            connection->close();
            return who;
        });
        if (c.expected == LogsIn) {
            ASSERT_EQ(outcome.kind, Outcome::Answered) << describe(outcome);
            EXPECT_THAT(outcome.answer, ::testing::StartsWith(server.user + "@"));
            continue;
        }
        ASSERT_EQ(outcome.kind, Outcome::SqlError) << describe(outcome);
        EXPECT_EQ(outcome.error.ErrorCode, 1045);
        EXPECT_EQ(toUtf8(outcome.error.SQLState), "28000");
        const std::string message = toUtf8(outcome.error.Message);
        EXPECT_THAT(message, HasSubstr("Access denied for user '"));
        EXPECT_THAT(message, Not(HasSubstr(server.password)));
        if (c.expected == UserAbsent) {
            // Without a user name the client library logs in as its default
            // user (the account running the process); the number is no name.
            EXPECT_THAT(message, Not(HasSubstr("'7'@")));
            EXPECT_THAT(message, Not(HasSubstr("'" + server.user + "'@")));
            EXPECT_THAT(message, HasSubstr("(using password: YES)"));
        } else {
            EXPECT_THAT(message, HasSubstr("'" + server.user + "'@"));
            EXPECT_THAT(message, HasSubstr("(using password: NO)"));
        }
    }
    as<ovra::XComponent>(driver)->dispose();
}

// Malformed URLs: a clear SQLException from the client, nothing else.
TEST(BadConnectionInput, MalformedUrlsFailWithTheClientsError) {
    const ServerSettings& server = testServer();
    const std::string port = std::to_string(server.port);
    const std::string tooLongForAnyResolver(10000, 'a');
    const std::string schema = "/" + server.schema;
    // The client library's codes: no server to connect to (over a socket or
    // TCP), unknown host (also for a port it cannot use).
    const std::vector<std::int32_t> refused = {2002, 2003}, unknownHost = {2005};
    const struct {
        const char* name;
        std::string url;
        std::vector<std::int32_t> codes;
    } cases[] = {
        // The port text reads as 0, which the client takes as its default
        // port, where no server listens.
        {"a port that is no number", "tolq:krelo:127.0.0.1:notaport/db", refused},
        {"a port beyond 32 bits", "tolq:krelo:127.0.0.1:99999999999/db", refused},
        {"a negative port", "tolq:krelo:127.0.0.1:-1/db", {2002, 2003, 2005}},
        {"localhost with a port that is no number", "tolq:krelo:localhost:notaport/db", refused},
        {"a host of 10000 characters", "tolq:krelo:" + tooLongForAnyResolver + ":" + port + schema, unknownHost},
        // Cut at its first colon, a bracketed address leaves a host that
        // begins with "[". Connector/C++ would read that as an address in
        // brackets, and connect to localhost when there is no closing one.
        {"a bracketed IPv6 address", "tolq:krelo:[::1", unknownHost},
        {"an unclosed bracket before the test server's port", "tolq:krelo:[:" + port + schema, unknownHost},
        {"a bracketed IPv4 address", "tolq:krelo:[127.0.0.1]:" + port + schema, unknownHost},
        {"an unclosed bracket before a long host", "tolq:krelo:[" + tooLongForAnyResolver + "::1]:" + port + schema,
         unknownHost},
        {"a schema of 10000 characters", "tolq:krelo:127.0.0.1:" + port + "/" + tooLongForAnyResolver, {1102}},
    };
    const ovra::Reference<tolq::XDriver> driver = createDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = outcomeOf([&] {
            return answer(driver->connect(fromUtf8(c.url), credentials()).is());
        });
        ASSERT_EQ(outcome.kind, Outcome::SqlError) << describe(outcome);
        EXPECT_THAT(c.codes, ::testing::Contains(outcome.error.ErrorCode)) << describe(outcome);
        if (outcome.error.ErrorCode == 2005) {
            EXPECT_THAT(toUtf8(outcome.error.Message), HasSubstr("Unknown server host"));
        }
        EXPECT_FALSE(outcome.error.Message.isEmpty());
        EXPECT_FALSE(outcome.error.SQLState.isEmpty());
        EXPECT_THAT(toUtf8(outcome.error.Message), Not(HasSubstr(server.password)));
    }
    // The host is cut at the first colon, and that text is what is refused.
    const Outcome bracketed =
        outcomeOf([&] { return answer(driver->connect(text("tolq:krelo:[::1]:3306/db"), credentials()).is()); });
    ASSERT_EQ(bracketed.kind, Outcome::SqlError) << describe(bracketed);
    EXPECT_EQ(toUtf8(bracketed.error.Message), "Unknown server host '['");
    EXPECT_EQ(toUtf8(bracketed.error.SQLState), "HY000");

    // The driver is none the worse.
    const auto connection = connectToTestServer(driver);
    EXPECT_FALSE(connection->isClosed());
    connection->close();
    as<ovra::XComponent>(driver)->dispose();
}

} // namespace
