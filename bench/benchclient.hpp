#pragma once

// Connector/C++ connections of the benchmarks, to the same test server and
// schema as the driver's, so both sides read the same rows.

#include <testserver.hpp>

#include <cppconn/driver.h>
#include <cppconn/connection.h>
#include <mysql_driver.h>

#include <memory>

namespace krelo::bench {

inline std::unique_ptr<sql::Connection> connectClient(const char* schema) {
    const auto& server = krelo::testing::testServer();
    sql::ConnectOptionsMap options;
    options["hostName"] = sql::SQLString(server.host);
    options["port"] = server.port;
    options["userName"] = sql::SQLString(server.user);
    options["password"] = sql::SQLString(server.password);
    options["schema"] = sql::SQLString(schema);
    // As the driver asks.
    options["OPT_LOCAL_INFILE"] = 0;
    return std::unique_ptr<sql::Connection>(sql::mysql::get_driver_instance()->connect(options));
}

} // namespace krelo::bench
