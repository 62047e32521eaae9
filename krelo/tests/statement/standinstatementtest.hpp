// The fixture of the statement and result-set tests over the stand-in client
// (standin_control.hpp): a driver loaded beside the stand-in, a connection and
// one statement on it, and an empty call log. Header-only: krelo_statementtest
// serves the server tests too and must not link the stand-in.
#pragma once

#include <standin_control.hpp>
#include <statementtest.hpp>

namespace krelo::testing {

class StandinStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        krelo::standin::reset();
        driver = createDriver(krelo::standin::componentPath());
        connection = driver->connect(text("tolq:krelo:dbhost/sales"), {});
        ASSERT_TRUE(connection.is());
        statement = connection->createStatement();
        krelo::standin::clearCalls();
    }
    void TearDown() override {
        statement.clear();
        connection.clear();
        ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose();
    }

    ovra::Reference<tolq::XDriver> driver;
    ovra::Reference<tolq::XConnection> connection;
    ovra::Reference<tolq::XStatement> statement;
};

} // namespace krelo::testing
