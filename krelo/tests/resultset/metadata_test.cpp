// Column descriptions of real columns.

#include <statementtest.hpp>

#include <gmock/gmock.h>

namespace krelo::testing {
namespace {

using ::testing::HasSubstr;

using ResultSetMetaData = StatementTest;

// Asks a live server for result sets and checks what their metadata objects say about the columns:
// names, sizes and flags of table columns and of a computed one, the type code given for a column
// definition, the refusal of column numbers outside the result, and the object's life after
// disposal. The cases run a SELECT through the fixture, reach the XResultSetMetaDataSupplier face
// with as<>, and question the object that getMetaData returns. Columns count from 1. The tables
// are temporary, so update and query have to share one connection for the SELECT to find them.
TEST_F(ResultSetMetaData, DescribesNamesTablesSizesAndNullability) {
    update("CREATE TEMPORARY TABLE described (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
           " name VARCHAR(40) NULL, amount DECIMAL(10,2) NOT NULL)");
    // The alias on the second column makes its two names differ: getColumnName must give "name"
    // and getColumnLabel "caption".
    ovra::Reference<tolq::XResultSet> rows = query("SELECT id, name AS caption, amount FROM described");
    ovra::Reference<tolq::XResultSetMetaDataSupplier> supplier = as<tolq::XResultSetMetaDataSupplier>(rows);
    ovra::Reference<tolq::XResultSetMetaData> metaData = supplier->getMetaData();
    EXPECT_EQ(supplier->getMetaData(), metaData) << "a second request makes a second object";

    EXPECT_EQ(metaData->getColumnCount(), 3);
    // The table is created without a schema qualifier, so it lands in the connection's current
    // schema, which has to be the configured one.
    const std::string schema = testServer().schema;
    // The entries follow the order of the SELECT list, because the loop below picks them by
    // position.
    const struct {
        const char* name;
        const char* label;
        std::int32_t type;
        const char* typeName;
        // Counts characters, with room for sign and point: DECIMAL(10,2) needs 10 digits, a sign
        // and a decimal point, hence 12; INT needs 10 digits and a sign, hence 11.
        std::int32_t displaySize;
        // A number rather than a bool: 0 for the two NOT NULL columns, 1 for the column declared
        // NULL.
        std::int32_t nullable;
        bool autoIncrement;
    } expected[] = {
        {"id", "id", tolq::DataType::INTEGER, "INT", 11, 0, true},
        {"name", "caption", tolq::DataType::VARCHAR, "VARCHAR", 40, 1, false},
        {"amount", "amount", tolq::DataType::DECIMAL, "DECIMAL", 12, 0, false},
    };
    // Columns are 1-based and the array is 0-based, so column 3 (amount) is compared with
    // expected[2].
    for (std::int32_t column = 1; column <= 3; ++column) {
        const auto& e = expected[column - 1];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(toUtf8(metaData->getColumnName(column)), e.name);
        EXPECT_EQ(toUtf8(metaData->getColumnLabel(column)), e.label);
        EXPECT_EQ(toUtf8(metaData->getTableName(column)), "described");
        EXPECT_EQ(toUtf8(metaData->getSchemaName(column)), schema);
        // MySQL has no catalogs of its own and reports the fixed name "def" for its tables.
        EXPECT_EQ(toUtf8(metaData->getCatalogName(column)), "def");
        EXPECT_EQ(metaData->getColumnType(column), e.type);
        EXPECT_EQ(toUtf8(metaData->getColumnTypeName(column)), e.typeName);
        EXPECT_EQ(metaData->getColumnDisplaySize(column), e.displaySize);
        EXPECT_EQ(metaData->isNullable(column), e.nullable);
        EXPECT_EQ(metaData->isAutoIncrement(column), e.autoIncrement);
        // Asked of the VARCHAR column too, which has to answer true like the numeric ones.
        EXPECT_TRUE(metaData->isSigned(column));
        EXPECT_TRUE(metaData->isSearchable(column));
        EXPECT_FALSE(metaData->isCurrency(column));
        EXPECT_FALSE(metaData->isReadOnly(column));
        EXPECT_TRUE(metaData->isWritable(column));
        EXPECT_TRUE(metaData->isDefinitelyWritable(column));
        EXPECT_TRUE(metaData->getColumnServiceName(column).isEmpty());
    }
    // Scale is the number of digits after the decimal point, the 2 in DECIMAL(10,2).
    EXPECT_EQ(metaData->getScale(3), 2);

    // A computed column belongs to no table and cannot be written.
    ovra::Reference<tolq::XResultSetMetaData> computed =
        as<tolq::XResultSetMetaDataSupplier>(query("SELECT 1 + 1 AS total"))->getMetaData();
    // The label comes from the alias, so it is there even though the column has no table behind
    // it.
    EXPECT_EQ(toUtf8(computed->getColumnLabel(1)), "total");
    EXPECT_TRUE(computed->getTableName(1).isEmpty());
    EXPECT_TRUE(computed->isReadOnly(1));
    EXPECT_FALSE(computed->isWritable(1));
}

// Builds one table with a column per case and compares the reported types in a single pass.
// MEDIUMINT, YEAR, BIT, ENUM and SET are expected as VARCHAR, and FLOAT as REAL, so a change in
// the mapping of one of these shows up here.
TEST_F(ResultSetMetaData, MapsTheClientsTypeCodes) {
    const struct {
        const char* definition;
        std::int32_t type;
    } cases[] = {
        {"TINYINT", tolq::DataType::TINYINT},     {"SMALLINT", tolq::DataType::SMALLINT},
        {"MEDIUMINT", tolq::DataType::VARCHAR},   {"INT", tolq::DataType::INTEGER},
        {"BIGINT", tolq::DataType::BIGINT},       {"FLOAT", tolq::DataType::REAL},
        {"DOUBLE", tolq::DataType::DOUBLE},       {"DECIMAL(8,3)", tolq::DataType::DECIMAL},
        {"CHAR(4)", tolq::DataType::CHAR},        {"VARCHAR(8)", tolq::DataType::VARCHAR},
        {"BINARY(4)", tolq::DataType::BINARY},    {"VARBINARY(8)", tolq::DataType::VARBINARY},
        {"TEXT", tolq::DataType::LONGVARCHAR},    {"BLOB", tolq::DataType::LONGVARBINARY},
        {"DATE", tolq::DataType::DATE},           {"TIME", tolq::DataType::TIME},
        {"DATETIME", tolq::DataType::TIMESTAMP},  {"TIMESTAMP NULL", tolq::DataType::TIMESTAMP},
        {"YEAR", tolq::DataType::VARCHAR},        {"BIT(3)", tolq::DataType::VARCHAR},
        {"ENUM('a','b')", tolq::DataType::VARCHAR}, {"SET('a','b')", tolq::DataType::VARCHAR},
    };
    std::string columns;
    // Gives "c1 TINYINT, c2 SMALLINT, ...": the comma goes before each column but the first, and
    // case i becomes column i + 1.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        columns += (i ? ", c" : "c") + std::to_string(i + 1) + " " + cases[i].definition;
    update("CREATE TEMPORARY TABLE typed (" + columns + ")");
    ovra::Reference<tolq::XResultSetMetaData> metaData =
        as<tolq::XResultSetMetaDataSupplier>(query("SELECT * FROM typed"))->getMetaData();
    // A wrong count stops the case here, before the loop asks for columns that do not exist.
    ASSERT_EQ(metaData->getColumnCount(), static_cast<std::int32_t>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(metaData->getColumnType(static_cast<std::int32_t>(i + 1)), cases[i].type) << cases[i].definition;
}

// Two kinds of refusal are told apart: most questions check the index themselves and name the
// valid range with error code 1, while getColumnDisplaySize passes on the client library's error
// with code 0.
TEST_F(ResultSetMetaData, RefusesColumnsOutOfRangeWithTheRange) {
    ovra::Reference<tolq::XResultSetMetaData> metaData =
        as<tolq::XResultSetMetaDataSupplier>(query("SELECT 1 AS a, 2 AS b, 3 AS c"))->getMetaData();
    // The lambdas drop the answer, since what counts is whether the call throws. They hold
    // metaData by reference and so must not outlive it.
    const std::pair<const char*, std::function<void(std::int32_t)>> checked[] = {
        {"isAutoIncrement", [&](std::int32_t c) { metaData->isAutoIncrement(c); }},
        {"isCaseSensitive", [&](std::int32_t c) { metaData->isCaseSensitive(c); }},
        {"isSearchable", [&](std::int32_t c) { metaData->isSearchable(c); }},
        {"isCurrency", [&](std::int32_t c) { metaData->isCurrency(c); }},
        {"isNullable", [&](std::int32_t c) { metaData->isNullable(c); }},
        {"isSigned", [&](std::int32_t c) { metaData->isSigned(c); }},
        {"getColumnLabel", [&](std::int32_t c) { metaData->getColumnLabel(c); }},
        {"getColumnName", [&](std::int32_t c) { metaData->getColumnName(c); }},
        {"getSchemaName", [&](std::int32_t c) { metaData->getSchemaName(c); }},
        {"getPrecision", [&](std::int32_t c) { metaData->getPrecision(c); }},
        {"getScale", [&](std::int32_t c) { metaData->getScale(c); }},
        {"getTableName", [&](std::int32_t c) { metaData->getTableName(c); }},
        {"getCatalogName", [&](std::int32_t c) { metaData->getCatalogName(c); }},
        {"getColumnType", [&](std::int32_t c) { metaData->getColumnType(c); }},
        {"getColumnTypeName", [&](std::int32_t c) { metaData->getColumnTypeName(c); }},
        {"isReadOnly", [&](std::int32_t c) { metaData->isReadOnly(c); }},
        {"isWritable", [&](std::int32_t c) { metaData->isWritable(c); }},
        {"isDefinitelyWritable", [&](std::int32_t c) { metaData->isDefinitelyWritable(c); }},
        {"getColumnServiceName", [&](std::int32_t c) { metaData->getColumnServiceName(c); }},
    };
    for (const auto& [name, question] : checked) {
        // With three columns, 0 and 4 are the nearest invalid numbers on either side; -1 and 5 lie
        // one further out.
        for (const std::int32_t column : {5, 0, 4, -1}) {
            SCOPED_TRACE(std::string(name) + "(" + std::to_string(column) + ")");
            const tolq::SQLException error = sqlErrorOf([&] { question(column); });
            EXPECT_EQ(toUtf8(error.Message),
                      "Column index out of range (expected 1 to 3, got " + std::to_string(column) + ".");
            EXPECT_TRUE(error.SQLState.isEmpty());
            EXPECT_EQ(error.ErrorCode, 1);
            // The error names the metadata object as its context, not the result set it came from.
            EXPECT_TRUE(ovra::sameObject(error.Context.get(), metaData.get()));
        }
        // The upper bound is inclusive. Accepting 3 also shows that the refusals above came from
        // the index and not from the question itself.
        EXPECT_NO_THROW(question(3)) << name;
    }

    // The display size leaves the index to Connector/C++, whose refusal is translated.
    const tolq::SQLException error = sqlErrorOf([&] { metaData->getColumnDisplaySize(5); });
    // The wording belongs to the client library, so the test asks for some text, and for the
    // absence of the driver's own range text.
    EXPECT_FALSE(error.Message.isEmpty());
    EXPECT_THAT(toUtf8(error.Message), ::testing::Not(HasSubstr("expected 1 to")));
    EXPECT_EQ(error.ErrorCode, 0);
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), metaData.get()));
}

TEST_F(ResultSetMetaData, IsKeptUntilTheResultSetIsDisposed) {
    ovra::Reference<tolq::XResultSet> rows = query("SELECT 1 AS a");
    ovra::Reference<tolq::XResultSetMetaDataSupplier> supplier = as<tolq::XResultSetMetaDataSupplier>(rows);
    // Fetched before the disposal, because getMetaData is refused afterwards.
    ovra::Reference<tolq::XResultSetMetaData> metaData = supplier->getMetaData();
    as<ovra::XComponent>(rows)->dispose();
    expectDisposed([&] { supplier->getMetaData(); }, "getMetaData after dispose");
    // Disposal alone leaves the client's result open: the earlier object still answers.
    EXPECT_EQ(toUtf8(metaData->getColumnLabel(1)), "a");
}

} // namespace
} // namespace krelo::testing
