// The scalar answers of the database metadata against the test server, the
// metadata object's identity on its connection, and its life beside a closed
// or destroyed connection.

#include "metadatatest.hpp"

namespace {

using namespace krelo::testing;

class ScalarMetaData : public ::testing::Test {
protected:
    void SetUp() override {
        connection = connectToTestServer();
        metaData = metaDataOf(connection);
    }

    ovra::Reference<tolq::XConnection> connection;
    ovra::Reference<tolq::XDatabaseMetaData> metaData;
};

TEST_F(ScalarMetaData, EveryDelegatedQuestionIsAnswered) {
    ASSERT_EQ(delegatedQuestions().size(), 125u);
    for (const Question& question : delegatedQuestions()) {
        SCOPED_TRACE(question.method);
        const std::string method = question.method;
        // Connector/C++ 1.1 implements neither of these two.
        if (method == "supportsIntegrityEnhancementFacility" || method == "supportsResultSetConcurrency") {
            expectNotImplemented(sqlErrorOf([&] { question.ask(*metaData); }), question.boundaryName, metaData.get());
            continue;
        }
        try {
            question.ask(*metaData);
        } catch (const ovra::Exception& error) {
            ADD_FAILURE() << describe(error);
        }
    }
}

TEST_F(ScalarMetaData, AnswersThatAreKnown) {
    EXPECT_EQ(toUtf8(metaData->getDatabaseProductName()), "MySQL");
    EXPECT_EQ(toUtf8(metaData->getDatabaseProductVersion()), queryValueAsRoot("SELECT VERSION()"));
    EXPECT_EQ(toUtf8(metaData->getUserName()).rfind(testServer().user + "@", 0), 0u);
    EXPECT_EQ(toUtf8(metaData->getDriverName()), "MySQL Connector/Kivolo");
    EXPECT_EQ(toUtf8(metaData->getDriverVersion()), "0.9.2");
    EXPECT_EQ(metaData->getDriverMajorVersion(), 1);
    EXPECT_EQ(metaData->getDriverMinorVersion(), 0);
    // The connection runs its session with ANSI_QUOTES, so Connector/C++ names
    // the double quote, not the backtick.
    EXPECT_EQ(toUtf8(metaData->getIdentifierQuoteString()), "\"");
    // Connector/C++ answers READ COMMITTED (its 1), the host's 2.
    EXPECT_EQ(metaData->getDefaultTransactionIsolation(), tolq::TransactionIsolation::READ_COMMITTED);
}

TEST_F(ScalarMetaData, ResultSetTypesReachConnectorInItsNumbering) {
    // Connector/C++ supports only its TYPE_SCROLL_INSENSITIVE (1): the host's
    // 1004 must arrive translated, and 1003 and 1005 must not.
    EXPECT_FALSE(metaData->supportsResultSetType(tolq::ResultSetType::FORWARD_ONLY));
    EXPECT_TRUE(metaData->supportsResultSetType(tolq::ResultSetType::SCROLL_INSENSITIVE));
    EXPECT_FALSE(metaData->supportsResultSetType(tolq::ResultSetType::SCROLL_SENSITIVE));
}

TEST_F(ScalarMetaData, UrlIsTheConnectionsOrItsPublicOne) {
    EXPECT_EQ(toUtf8(metaData->getURL()), testServerUrl());

    const std::string publicUrl = "tolq:krelo:sales.example.org:3306/sales";
    const ovra::Reference<tolq::XConnection> published =
        connectToTestServer({property("PublicConnectionURL", publicUrl)});
    EXPECT_EQ(toUtf8(metaDataOf(published)->getURL()), publicUrl);
}

TEST_F(ScalarMetaData, GetConnectionIsTheConnectionThatMadeIt) {
    const ovra::Reference<tolq::XConnection> answered = metaData->getConnection();
    ASSERT_TRUE(answered.is());
    EXPECT_TRUE(ovra::sameObject(answered.get(), connection.get()));
}

TEST_F(ScalarMetaData, SameObjectWhileHeldNewOneAfterwards) {
    EXPECT_EQ(connection->getMetaData().get(), metaData.get());
    const ovra::WeakReference<tolq::XDatabaseMetaData> first(metaData);
    metaData.clear();
    EXPECT_FALSE(first.get().is()) << "the connection keeps its metadata alive";
    metaData = metaDataOf(connection);
    EXPECT_FALSE(first.get().is());
    EXPECT_EQ(toUtf8(metaData->getDriverVersion()), "0.9.2");
}

TEST_F(ScalarMetaData, ClosedConnectionStillAnswers) {
    connection->close();
    expectDisposed([&] { connection->getMetaData(); }, "getMetaData of a closed connection");

    // The server connection stays open until the connection object goes.
    EXPECT_EQ(toUtf8(metaData->getDatabaseProductVersion()), queryValueAsRoot("SELECT VERSION()"));
    EXPECT_GT(metaData->getMaxColumnNameLength(), 0);
    EXPECT_TRUE(metaData->supportsResultSetType(tolq::ResultSetType::SCROLL_INSENSITIVE));
    EXPECT_TRUE(ovra::sameObject(metaData->getConnection().get(), connection.get()));
    const ovra::Reference<tolq::XResultSet> schemas = metaData->getSchemas();
    ASSERT_TRUE(schemas.is());
    EXPECT_TRUE(schemas->next());
    // Table types come from the server version, which a closed connection refuses to tell.
    expectDisposed([&] { metaData->getTableTypes(); }, "getTableTypes");
}

// Whatever needs the connection raises DisposedException once it is gone;
// what does not goes on. Under the sanitizers this also shows that nothing
// touches the freed connection or its Connector/C++ objects.
TEST_F(ScalarMetaData, OutlivesItsConnection) {
    const ovra::String cachedQuote = metaData->getIdentifierQuoteString();
    const ovra::WeakReference<tolq::XConnection> weakConnection(connection);
    connection.clear();
    ASSERT_FALSE(weakConnection.get().is()) << "something else keeps the connection alive";

    for (const Question& question : delegatedQuestions()) {
        if (std::string(question.method) == "getIdentifierQuoteString") continue;
        expectDisposed([&] { question.ask(*metaData); }, question.method);
    }
    const ovra::Any noCatalog;
    const ovra::String schema = fromUtf8(metaSchema);
    const std::pair<const char*, std::function<void()>> catalogQueries[] = {
        {"getCatalogs", [&] { metaData->getCatalogs(); }},
        {"getSchemas", [&] { metaData->getSchemas(); }},
        {"getTables", [&] { metaData->getTables(noCatalog, schema, {}, {fromUtf8("TABLE")}); }},
        {"getTableTypes", [&] { metaData->getTableTypes(); }},
        {"getColumns", [&] { metaData->getColumns(noCatalog, schema, {}, {}); }},
        {"getPrimaryKeys", [&] { metaData->getPrimaryKeys(noCatalog, schema, fromUtf8("orders")); }},
        {"getTypeInfo", [&] { metaData->getTypeInfo(); }},
        {"getVersionColumns", [&] { metaData->getVersionColumns(noCatalog, schema, fromUtf8("orders")); }},
        {"getConnection", [&] { metaData->getConnection(); }},
    };
    for (const auto& [name, query] : catalogQueries) expectDisposed(query, name);

    EXPECT_EQ(metaData->getIdentifierQuoteString(), cachedQuote);
    EXPECT_EQ(toUtf8(metaData->getURL()), testServerUrl());
    EXPECT_EQ(toUtf8(metaData->getDriverName()), "MySQL Connector/Kivolo");
    EXPECT_EQ(toUtf8(metaData->getDriverVersion()), "0.9.2");
    EXPECT_EQ(metaData->getDriverMajorVersion(), 1);
    EXPECT_EQ(metaData->getDriverMinorVersion(), 0);
    EXPECT_FALSE(metaData->getProcedureColumns(noCatalog, schema, {}, {}).is());
    expectNotImplemented(sqlErrorOf([&] { metaData->getUDTs(noCatalog, schema, {}, {}); }),
                         "ODatabaseMetaData::getUDTs", metaData.get());
}

} // namespace
