// The driver's hot path (cursor movement and typed getters) measured beside
// the same calls made on Connector/C++ directly, over the same rows of the
// same server. The difference is what the driver adds per call.

#include "benchclient.hpp"

#include <componenttest.hpp>

#include <benchmark/benchmark.h>
#include <cppconn/driver.h>
#include <cppconn/resultset.h>
#include <cppconn/statement.h>
#include <mysql_driver.h>

#include <memory>

namespace {

// Fills a 2000-row table, then times full cursor walks and single getters on each side. The table
// has to exist before a benchmark runs, because each fixture connects and runs its query when
// first asked for, then keeps that one result set until the process ends. Benchmarks on the same
// side share its cursor, so each one positions it before reading.
constexpr int rowCount = 2000;

// Runs as root because it creates the database and grants the test user access. MariaDB's sequence
// table seq_1_to_2000 supplies one row per number, so its upper bound must stay equal to rowCount.
// Row 7, for example, gets amount 1.0 and day 2000-01-08.
void createBenchTable() {
    krelo::testing::runAsRoot(
        "CREATE DATABASE IF NOT EXISTS krelo_bench CHARACTER SET utf8mb4;"
        "DROP TABLE IF EXISTS krelo_bench.rows_;"
        "CREATE TABLE krelo_bench.rows_ (id INT PRIMARY KEY, label VARCHAR(40), amount DOUBLE, day DATE);"
        "INSERT INTO krelo_bench.rows_ SELECT seq, CONCAT('Zeile ', seq, ' \xc3\xa4\xc3\xb6\xc3\xbc'), seq / 7.0,"
        " DATE_ADD('2000-01-01', INTERVAL seq DAY) FROM krelo_bench.seq_1_to_2000;"
        "GRANT ALL ON krelo_bench.* TO 'krelo'@'localhost', 'krelo'@'127.0.0.1';");
}

const char* const query = "SELECT id, label, amount, day FROM krelo_bench.rows_ ORDER BY id";

struct ClientFixture {
    // Members are destroyed in reverse order, so the result set goes before its statement and the
    // statement before its connection. Keep this declaration order.
    std::unique_ptr<sql::Connection> connection;
    std::unique_ptr<sql::Statement> statement;
    std::unique_ptr<sql::ResultSet> resultSet;

    ClientFixture() {
        connection = krelo::bench::connectClient("krelo_bench");
        statement.reset(connection->createStatement());
        // Must precede the query: it makes the server send labels as utf8mb4, which the umlauts in
        // them need.
        statement->execute("SET NAMES utf8mb4");
        resultSet.reset(statement->executeQuery(query));
    }
};

struct DriverFixture {
    ovra::Reference<tolq::XConnection> connection;
    ovra::Reference<tolq::XResultSet> resultSet;
    ovra::Reference<tolq::XRow> row;

    DriverFixture() {
        connection = krelo::testing::connectToTestServer();
        connection->setCatalog(krelo::testing::fromUtf8("krelo_bench"));
        resultSet = connection->createStatement()->executeQuery(krelo::testing::fromUtf8(query));
        // A second interface to the same result set: moving the cursor through resultSet changes
        // what row reads.
        row = ovra::Reference<tolq::XRow>(resultSet, ovra::Query);
    }
};

// The local static is built on the first call, so a run filtered to driver benchmarks never opens
// this connection.
ClientFixture& client() {
    static ClientFixture fixture;
    return fixture;
}

DriverFixture& driver() {
    static DriverFixture fixture;
    return fixture;
}

// One full walk over the rows, reading every column with the same getter on
// both sides.
void clientWalk(benchmark::State& state) {
    // Fetched before the timed loop, which keeps connecting and querying out of the figures.
    sql::ResultSet& rs = *client().resultSet;
    for (auto _ : state) {
        // The previous pass left the cursor past the last row; without the rewind, later
        // iterations would read nothing.
        rs.beforeFirst();
        while (rs.next()) {
            benchmark::DoNotOptimize(rs.getInt(1));
            benchmark::DoNotOptimize(rs.getString(2));
            benchmark::DoNotOptimize(rs.getDouble(3));
            benchmark::DoNotOptimize(rs.getString(4));
        }
    }
    // Turns the result into a per-row rate: 3 iterations count as 6000 items.
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void driverWalk(benchmark::State& state) {
    tolq::XResultSet& rs = *driver().resultSet;
    tolq::XRow& row = *driver().row;
    for (auto _ : state) {
        rs.beforeFirst();
        while (rs.next()) {
            benchmark::DoNotOptimize(row.getInt(1));
            benchmark::DoNotOptimize(row.getString(2));
            benchmark::DoNotOptimize(row.getDouble(3));
            benchmark::DoNotOptimize(row.getString(4));
        }
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

// Single getters on one row.
void clientGetInt(benchmark::State& state) {
    sql::ResultSet& rs = *client().resultSet;
    // A walk may have left the shared cursor past the end, so return to the first row, where id is
    // 1.
    rs.absolute(1);
    for (auto _ : state) benchmark::DoNotOptimize(rs.getInt(1));
}

void driverGetInt(benchmark::State& state) {
    driver().resultSet->absolute(1);
    tolq::XRow& row = *driver().row;
    for (auto _ : state) benchmark::DoNotOptimize(row.getInt(1));
}

void clientGetString(benchmark::State& state) {
    sql::ResultSet& rs = *client().resultSet;
    rs.absolute(1);
    for (auto _ : state) benchmark::DoNotOptimize(rs.getString(2));
}

void driverGetString(benchmark::State& state) {
    driver().resultSet->absolute(1);
    tolq::XRow& row = *driver().row;
    // The label on this row is 11 characters but 14 bytes in UTF-8, so text beyond ASCII is part
    // of the cost.
    for (auto _ : state) benchmark::DoNotOptimize(row.getString(2));
}

BENCHMARK(clientWalk);
BENCHMARK(driverWalk);
BENCHMARK(clientGetInt);
BENCHMARK(driverGetInt);
BENCHMARK(clientGetString);
BENCHMARK(driverGetString);

} // namespace

int main(int argc, char** argv) {
    createBenchTable();
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so anything left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
