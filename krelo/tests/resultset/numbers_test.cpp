// getDouble and getFloat on text rows read the value's text themselves,
// correctly rounded: a DOUBLE or FLOAT read back is exactly the value the
// server stored, which Connector/C++'s own getDouble misses now and then. For
// text that is not a plain number the answers stay Connector/C++'s: a table
// of such texts is read through the driver and through Connector/C++ called
// directly over the same server. Rows of a prepared statement stay exact.
//
// The identity run takes KRELO_NUMBER_IDENTITY_COUNT values (default 10^5,
// fixed seed); the README names the 10^7 run.

#include <statementtest.hpp>

#include <cppconn/connection.h>
#include <cppconn/driver.h>
#include <cppconn/resultset.h>
#include <cppconn/statement.h>
#include <mysql_driver.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace krelo::testing {
namespace {

std::unique_ptr<sql::Connection> connectClient() {
    const ServerSettings& server = testServer();
    sql::ConnectOptionsMap options;
    options["hostName"] = sql::SQLString(server.host);
    options["port"] = server.port;
    options["userName"] = sql::SQLString(server.user);
    options["password"] = sql::SQLString(server.password);
    options["schema"] = sql::SQLString(server.schema);
    std::unique_ptr<sql::Connection> connection(sql::mysql::get_driver_instance()->connect(options));
    std::unique_ptr<sql::Statement>(connection->createStatement())->execute("SET NAMES utf8mb4");
    return connection;
}

std::string hexOf(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

std::string exactText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

struct TextCase {
    const char* sql;  // a value of the SELECT list
    double expected;  // what both getDouble give
};

class Numbers : public StatementTest {};

// Text that is not a plain number, and the other column types: the driver's
// getDouble and getFloat answer as Connector/C++ does, wasNull included.
TEST_F(Numbers, TextThatIsNoPlainNumberAnswersAsConnectorCpp) {
    const double inf = std::numeric_limits<double>::infinity();
    const TextCase cases[] = {
        {"'1.5'", 1.5},
        {"' 12'", 0},  // leading blanks are not skipped
        {"'\t7'", 0},
        {"'\n8'", 0},
        {"'12abc'", 12},
        {"'2011-05-17'", 2011},
        {"'-838:59:59'", -838},
        {"''", 0},
        {"NULL", 0},
        {"'inf'", 0},
        {"'-inf'", 0},
        {"'infinity'", 0},
        {"'nan'", 0},
        {"'NaN'", 0},
        {"'0x1p3'", 0},
        {"'1e400'", inf},
        {"'-1e400'", -inf},
        {"'1e99999999999999999999'", inf},
        {"'1e-400'", 0},
        {"'-1e-400'", -0.0},
        {"'2e-324'", 0},
        {"'3e-324'", 4.9406564584124654e-324},
        {"'1.7976931348623157e308'", 1.7976931348623157e308},
        {"'1.7976931348623159e308'", inf},
        {"'0e999999999999'", 0},
        {"'1.5e'", 0},  // an exponent mark without digits spoils the text
        {"'1e+'", 0},
        {"'.'", 0},
        {"'-'", 0},
        {"'+'", 0},
        {"'e5'", 0},
        {"'.e5'", 0},
        {"'+5'", 5},
        {"'+.5e1'", 5},
        {"'-0'", -0.0},
        {"'.5'", 0.5},
        {"'5.'", 5},
        {"'00012'", 12},
        {"'1,5'", 1},
        {"'1.2.3'", 1.2},
        {"'1e1e1'", 10},
        {"'1e5.5'", 1e5},
        {"'1_000'", 1},
        {"'--1'", 0},
        {"'+-1'", 0},
        {"'1\\0002'", 1},
        {"'\xef\xbc\x91\xef\xbc\x92'", 0},  // full-width digits
        {"CAST(12.50 AS DECIMAL(10,2))", 12.5},
        {"CAST('12345678901234567890.123456789012345678901234567890' AS DECIMAL(65,30))", 1.2345678901234567e19},
        {"42", 42},
        {"-9223372036854775808", -9223372036854775808.0},
        {"18446744073709551615", 18446744073709551616.0},
    };
    std::string select = "SELECT ";
    for (const TextCase& c : cases) select += std::string(c.sql) + (&c == std::end(cases) - 1 ? "" : ", ");

    const auto clientConnection = connectClient();
    const std::unique_ptr<sql::Statement> clientStatement(clientConnection->createStatement());
    const std::unique_ptr<sql::ResultSet> client(clientStatement->executeQuery(select));
    ASSERT_TRUE(client->next());
    const ovra::Reference<tolq::XRow> row = firstRow(select);
    const ovra::Reference<tolq::XRow> rowForFloats = firstRow(select);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TextCase& c = cases[i];
        const auto column = static_cast<std::int32_t>(i + 1);
        const long double clientValue = client->getDouble(static_cast<unsigned>(column));
        const bool clientNull = client->wasNull();
        const double value = row->getDouble(column);
        EXPECT_EQ(hexOf(value), hexOf(static_cast<double>(clientValue))) << c.sql << " as Connector/C++";
        EXPECT_EQ(hexOf(value), hexOf(c.expected)) << c.sql;
        EXPECT_EQ(row->wasNull(), clientNull) << c.sql;
        const float single = rowForFloats->getFloat(column);
        EXPECT_EQ(hexOf(single), hexOf(static_cast<float>(clientValue))) << c.sql << " as float";
    }
}

// BIT columns are read by Connector/C++ as a signed 64-bit integer, not from
// their text; that stays so.
TEST_F(Numbers, BitColumnsKeepConnectorCppsIntegerReading) {
    update("CREATE TEMPORARY TABLE number_bits (a BIT(3), b BIT(64), c BIT(8))");
    update("INSERT INTO number_bits VALUES (b'101', b'1111111111111111111111111111111111111111111111111111111111111111',"
           " NULL)");
    const ovra::Reference<tolq::XRow> row = firstRow("SELECT a, b, c FROM number_bits");
    EXPECT_EQ(row->getDouble(1), 5.0);
    EXPECT_EQ(row->getDouble(2), -1.0);
    EXPECT_EQ(row->getFloat(2), -1.0f);
    EXPECT_EQ(row->getDouble(3), 0.0);
    EXPECT_TRUE(row->wasNull());
    EXPECT_EQ(row->getDouble(1), 5.0) << "the column's reading is kept for the next call";
}

std::size_t identityCount() {
    const char* count = std::getenv("KRELO_NUMBER_IDENTITY_COUNT");
    return count ? std::strtoull(count, nullptr, 10) : 100000;
}

// Values across the whole range: random bit patterns, the common magnitudes,
// short decimals, and the extremes.
std::vector<double> identityDoubles(std::size_t count) {
    std::mt19937_64 random(1302u);
    std::uniform_real_distribution<double> common(0, 1e6);
    const double extremes[] = {0.0,
                               1.0,
                               0.1,
                               0.00002423244544699085,
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(),
                               2.2250738585072009e-308,
                               9007199254740993.0,
                               1e23,
                               8.98846567431158e307};
    std::vector<double> values(std::begin(extremes), std::end(extremes));
    while (values.size() < count) {
        switch (random() % 3) {
        case 0: {
            const double value = std::bit_cast<double>(random());
            if (std::isfinite(value)) values.push_back(value);
            break;
        }
        case 1: values.push_back(common(random)); break;
        default: values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) / 1000);
        }
    }
    values.resize(count);
    return values;
}

float identityFloat(double value, std::mt19937& random) {
    if (random() % 2) return static_cast<float>(value);  // may round to infinity; replaced below
    return std::bit_cast<float>(static_cast<std::uint32_t>(random()));
}

// Every DOUBLE value stored on the server comes back exactly, read from the
// text rows and from a prepared statement's binary rows; so does every FLOAT
// value from the binary rows. Runs in chunks, so that any count fits in memory.
TEST_F(Numbers, StoredValuesComeBackExactly) {
    const std::size_t count = identityCount();
    const std::vector<double> doubles = identityDoubles(count);
    std::mt19937 random(1303u);
    std::vector<float> floats(count);
    for (std::size_t i = 0; i < count; ++i) {
        float f = identityFloat(doubles[i], random);
        if (!std::isfinite(f)) f = std::numeric_limits<float>::denorm_min() * static_cast<float>(i % 1000);
        if (f == 0) f = 0;  // the server stores no negative zero
        floats[i] = f;
    }
    update("CREATE TEMPORARY TABLE numbers (id INT PRIMARY KEY, d DOUBLE, f FLOAT)");
    const ovra::Reference<tolq::XPreparedStatement> prepared =
        connection->prepareStatement(text("SELECT id, d, f FROM numbers ORDER BY id"));
    constexpr std::size_t chunk = 20000, perInsert = 1000;
    std::size_t wrong = 0;
    for (std::size_t start = 0; start < count; start += chunk) {
        const std::size_t end = std::min(count, start + chunk);
        update("DELETE FROM numbers");
        for (std::size_t from = start; from < end; from += perInsert) {
            std::string insert = "INSERT INTO numbers VALUES ";
            for (std::size_t i = from; i < std::min(end, from + perInsert); ++i) {
                if (i != from) insert += ',';
                insert += '(' + std::to_string(i) + ',' + exactText(doubles[i]) + ',' + exactText(floats[i]) + ')';
            }
            update(insert);
        }
        const ovra::Reference<tolq::XResultSet> textRows = query("SELECT id, d, f FROM numbers ORDER BY id");
        const ovra::Reference<tolq::XResultSet> binaryRows = prepared->executeQuery();
        for (const auto& rows : {textRows, binaryRows}) {
            const ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
            std::size_t i = start;
            for (; rows->next(); ++i) {
                ASSERT_EQ(static_cast<std::size_t>(row->getInt(1)), i);
                const double d = row->getDouble(2);
                const float f = row->getFloat(3);
                // The server writes a FLOAT with six digits only, so the text
                // rows carry that, correctly rounded (strtof as the reference).
                const float expectedFloat =
                    rows == textRows ? std::strtof(toUtf8(row->getString(3)).c_str(), nullptr) : floats[i];
                if (std::bit_cast<std::uint64_t>(d) != std::bit_cast<std::uint64_t>(doubles[i]) ||
                    std::bit_cast<std::uint32_t>(f) != std::bit_cast<std::uint32_t>(expectedFloat)) {
                    if (++wrong <= 10)
                        ADD_FAILURE() << (rows == textRows ? "text" : "binary") << " row " << i << ": " << hexOf(d)
                                      << " for " << hexOf(doubles[i]) << ", " << hexOf(f) << " for " << hexOf(expectedFloat);
                }
            }
            ASSERT_EQ(i, end);
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << count << " values";
}

} // namespace
} // namespace krelo::testing
