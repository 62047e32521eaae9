// What users feel of the driver: the same workloads run through krelo (the
// host API) and through Connector/C++ called directly, over the same rows of
// the same server. One process runs one workload on one side; the region it
// measures is bracketed by callgrind's collection toggle, so under
//   valgrind --tool=callgrind --collect-atstart=no
// callgrind's total is the client instructions of exactly that region, and
// without valgrind the program reports the region's CPU time.
// scripts/bench.sh runs every pair and prints the table.
//
//   sidebyside_bench prepare
//   sidebyside_bench WORKLOAD krelo|client COUNT
//
// prints "WORKLOAD SIDE COUNT CPU-SECONDS".

#include "benchclient.hpp"

#include <componenttest.hpp>

#include <cppconn/driver.h>
#include <cppconn/metadata.h>
#include <cppconn/prepared_statement.h>
#include <cppconn/resultset.h>
#include <cppconn/statement.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using krelo::testing::fromUtf8;

constexpr int tableRows = 200000;
const char* const schema = "krelo_bench";

// id, an ASCII label, a label with text beyond ASCII, a DOUBLE with all 17
// digits, a DATE, and a code of exactly ten ASCII characters.
void prepareTables() {
    krelo::testing::runAsRoot(
        "CREATE DATABASE IF NOT EXISTS krelo_bench CHARACTER SET utf8mb4;"
        "DROP TABLE IF EXISTS krelo_bench.fetch_;"
        "CREATE TABLE krelo_bench.fetch_ (id INT PRIMARY KEY, ascii VARCHAR(40), text VARCHAR(40), amount DOUBLE,"
        " day DATE, code VARCHAR(10));"
        "INSERT INTO krelo_bench.fetch_ SELECT seq, CONCAT('Row ', seq, ' of the ledger'),"
        " CONCAT('Zeile ', seq, ' \xc3\xa4\xc3\xb6\xc3\xbc \xc5\x81\xc3\xb3" "d\xc5\xba \xe6\x9d\xb1\xe4\xba\xac'),"
        " RAND(seq) * 1e6, DATE_ADD('2000-01-01', INTERVAL seq % 9000 DAY), CONCAT('code', LPAD(seq, 6, '0'))"
        " FROM krelo_bench.seq_1_to_200000;"
        "DROP TABLE IF EXISTS krelo_bench.insert_;"
        "CREATE TABLE krelo_bench.insert_ (id INT, label VARCHAR(40), amount DOUBLE, day DATE);"
        "GRANT ALL ON krelo_bench.* TO 'krelo'@'localhost', 'krelo'@'127.0.0.1';");
}

// The measured region: collection on under callgrind, CPU time taken always.
double measured(const std::function<void()>& region) {
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    CALLGRIND_TOGGLE_COLLECT;
    region();
    CALLGRIND_TOGGLE_COLLECT;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// `count` calls in the measured region; what they return is summed so that
// none is optimised away, and a sum of 0 means nothing was read.
template <typename Call>
double repeatedCalls(int count, Call call) {
    std::size_t sink = 0;
    const double seconds = measured([&] {
        for (int i = 0; i < count; ++i) sink += static_cast<std::size_t>(call());
    });
    if (sink == 0) throw std::runtime_error("no value read");
    return seconds;
}

std::string fetchQuery(const char* label, int count) {
    return std::string("SELECT id, ") + label + ", amount, day FROM krelo_bench.fetch_ WHERE id <= " +
           std::to_string(count) + " ORDER BY id";
}

const char* const getterQuery = "SELECT code, amount, id FROM krelo_bench.fetch_ WHERE id = 1";
const char* const insertStatement = "INSERT INTO krelo_bench.insert_ VALUES (?, ?, ?, ?)";

std::string insertLabel(int i) { return "Item " + std::to_string(i) + " of the batch"; }

// Plain decimal, as an application holding its dates as text would pass them.
std::string insertDay(int i) {
    return std::to_string(2000 + i % 25) + '-' + std::to_string(1 + i % 12) + '-' + std::to_string(1 + i % 28);
}

// Connector/C++ called directly, doing what the driver does underneath.
class ClientSide {
public:
    static std::unique_ptr<sql::Connection> connect() {
        std::unique_ptr<sql::Connection> connection = krelo::bench::connectClient(schema);
        // The session set-up the driver runs on every connection.
        sql::DatabaseMetaData* metaData = connection->getMetaData();
        volatile int version = metaData->getDatabaseMajorVersion() * 10000 + metaData->getDatabaseMinorVersion() * 100 +
                               metaData->getDatabasePatchVersion();
        (void)version;
        std::unique_ptr<sql::Statement> setup(connection->createStatement());
        setup->executeUpdate("SET session sql_mode='ANSI_QUOTES'");
        setup->executeUpdate("SET NAMES utf8mb4");
        return connection;
    }

    static double fetch(const char* label, int count) {
        auto connection = connect();
        std::unique_ptr<sql::Statement> statement(connection->createStatement());
        const std::string query = fetchQuery(label, count);
        std::size_t sink = 0;
        const double seconds = measured([&] {
            std::unique_ptr<sql::ResultSet> rs(statement->executeQuery(query));
            while (rs->next()) {
                sink += static_cast<std::size_t>(rs->getInt(1));
                sink += rs->getString(2).length();
                sink += rs->wasNull();
                sink += static_cast<std::size_t>(rs->getDouble(3));
                sink += rs->getString(4).length();
                sink += rs->wasNull();
            }
        });
        if (sink == 0) throw std::runtime_error("no rows read");
        return seconds;
    }

    static double getter(const std::string& name, int count) {
        auto connection = connect();
        std::unique_ptr<sql::Statement> statement(connection->createStatement());
        std::unique_ptr<sql::ResultSet> rs(statement->executeQuery(getterQuery));
        rs->next();
        // getString with the wasNull that the driver's getString makes.
        if (name == "getstring") return repeatedCalls(count, [&] { return rs->getString(1).length() + rs->wasNull(); });
        if (name == "getdouble") return repeatedCalls(count, [&] { return rs->getDouble(2); });
        return repeatedCalls(count, [&] { return rs->getInt(3); });
    }

    static double insert(int count) {
        auto connection = connect();
        std::unique_ptr<sql::Statement>(connection->createStatement())->execute("TRUNCATE krelo_bench.insert_");
        std::vector<sql::SQLString> labels, days;
        for (int i = 0; i < count; ++i) {
            labels.emplace_back(insertLabel(i));
            days.emplace_back(insertDay(i));
        }
        std::unique_ptr<sql::PreparedStatement> insert(connection->prepareStatement(insertStatement));
        connection->setAutoCommit(false);
        const double seconds = measured([&] {
            for (int i = 0; i < count; ++i) {
                insert->setInt(1, i);
                insert->setString(2, labels[i]);
                insert->setDouble(3, i / 7.0);
                insert->setDateTime(4, days[i]);
                insert->executeUpdate();
            }
            connection->commit();
        });
        return seconds;
    }

    static double connects(int count) {
        connect(); // loads and initialises the client library outside the region
        return measured([&] {
            for (int i = 0; i < count; ++i) connect();
        });
    }
};

// The same through the driver component, loaded as the host loads it.
class DriverSide {
public:
    // Without TLS, as the Connector/C++ side connects: the figures are the
    // layer's, not the encryption's.
    static ovra::Reference<tolq::XConnection> connect() {
        return krelo::testing::connectToTestServer({krelo::testing::property("SSLMode", std::string("DISABLED"))});
    }

    static double fetch(const char* label, int count) {
        auto connection = connect();
        connection->setCatalog(fromUtf8(schema));
        ovra::Reference<tolq::XStatement> statement = connection->createStatement();
        const ovra::String query = fromUtf8(fetchQuery(label, count));
        std::size_t sink = 0;
        const double seconds = measured([&] {
            ovra::Reference<tolq::XResultSet> rs = statement->executeQuery(query);
            ovra::Reference<tolq::XRow> row(rs, ovra::Query);
            while (rs->next()) {
                sink += static_cast<std::size_t>(row->getInt(1));
                sink += static_cast<std::size_t>(row->getString(2).length());
                sink += static_cast<std::size_t>(row->getDouble(3));
                sink += static_cast<std::size_t>(row->getString(4).length());
            }
            ovra::Reference<tolq::XCloseable>(rs, ovra::Query)->close();
        });
        if (sink == 0) throw std::runtime_error("no rows read");
        return seconds;
    }

    static double getter(const std::string& name, int count) {
        auto connection = connect();
        ovra::Reference<tolq::XResultSet> rs = connection->createStatement()->executeQuery(fromUtf8(getterQuery));
        ovra::Reference<tolq::XRow> row(rs, ovra::Query);
        rs->next();
        if (name == "getstring") return repeatedCalls(count, [&] { return row->getString(1).length(); });
        if (name == "getdouble") return repeatedCalls(count, [&] { return row->getDouble(2); });
        return repeatedCalls(count, [&] { return row->getInt(3); });
    }

    static double insert(int count) {
        auto connection = connect();
        connection->createStatement()->execute(fromUtf8("TRUNCATE krelo_bench.insert_"));
        std::vector<ovra::String> labels;
        std::vector<tolq::Date> days;
        for (int i = 0; i < count; ++i) {
            labels.push_back(fromUtf8(insertLabel(i)));
            tolq::Date day;
            day.Year = static_cast<std::int16_t>(2000 + i % 25);
            day.Month = static_cast<std::uint16_t>(1 + i % 12);
            day.Day = static_cast<std::uint16_t>(1 + i % 28);
            days.push_back(day);
        }
        ovra::Reference<tolq::XPreparedStatement> insert = connection->prepareStatement(fromUtf8(insertStatement));
        ovra::Reference<tolq::XParameters> parameters(insert, ovra::Query);
        connection->setAutoCommit(false);
        const double seconds = measured([&] {
            for (int i = 0; i < count; ++i) {
                parameters->setInt(1, i);
                parameters->setString(2, labels[i]);
                parameters->setDouble(3, i / 7.0);
                parameters->setDate(4, days[i]);
                insert->executeUpdate();
            }
            connection->commit();
        });
        return seconds;
    }

    static double connects(int count) {
        connect()->close(); // loads the client library outside the region
        return measured([&] {
            for (int i = 0; i < count; ++i) connect()->close();
        });
    }
};

template <typename Side>
double run(const std::string& workload, int count) {
    if (workload == "fetch-ascii") return Side::fetch("ascii", count);
    if (workload == "fetch-text") return Side::fetch("text", count);
    if (workload == "insert") return Side::insert(count);
    if (workload == "connect") return Side::connects(count);
    if (workload == "getstring" || workload == "getdouble" || workload == "getint")
        return Side::getter(workload, count);
    throw std::invalid_argument("unknown workload: " + workload);
}

int usage() {
    std::fprintf(stderr,
                 "usage: sidebyside_bench prepare\n"
                 "       sidebyside_bench fetch-ascii|fetch-text|insert|connect|getstring|getdouble|getint "
                 "krelo|client COUNT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 2 && std::strcmp(argv[1], "prepare") == 0) {
            prepareTables();
            return 0;
        }
        if (argc != 4) return usage();
        const std::string workload = argv[1], side = argv[2];
        const int count = std::atoi(argv[3]);
        if (count <= 0 || (workload.rfind("fetch", 0) == 0 && count > tableRows)) return usage();
        double seconds = 0;
        if (side == "krelo") seconds = run<DriverSide>(workload, count);
        else if (side == "client") seconds = run<ClientSide>(workload, count);
        else return usage();
        std::printf("%s %s %d %.6f\n", workload.c_str(), side.c_str(), count, seconds);
        return 0;
    } catch (const tolq::SQLException& error) {
        std::fprintf(stderr, "sidebyside_bench: %s\n", krelo::testing::toUtf8(error.Message).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sidebyside_bench: %s\n", error.what());
    }
    return 1;
}
