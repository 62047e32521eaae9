// The database metadata against the stand-in Connector/C++: the exact calls
// and arguments Connector/C++ receives, its failures, odd answers and canned
// catalog rows that no real server produces.

#include "metadatatest.hpp"

#include <standin_control.hpp>

#include <climits>
#include <latch>
#include <thread>

namespace {

using namespace krelo::testing;
namespace standin = krelo::standin;

using Rows = std::vector<std::vector<ovra::Any>>;

// Keeps only the logged calls whose name starts with the prefix, in call order. Because callers
// compare the whole list, one expected name proves two things at once: the call was made once, and
// no other metadata method was called beside it. Calls on connections and result sets are left
// out.
std::vector<std::string> metaDataCalls() {
    std::vector<std::string> names;
    for (const std::string& method : standin::methodLog())
        if (method.rfind("DatabaseMetaData::", 0) == 0) names.push_back(method);
    return names;
}

// Text, state and code are the same for each kind, so a test can tell by them whether an error
// came through as Connector/C++ raised it or was reworded by the driver. The caller owns the
// returned copy and may narrow it with `times` or `whenArgument` before arming it.
standin::Failure failure(standin::FailureKind kind) {
    standin::Failure failure;
    failure.kind = kind;
    failure.message = "stand-in says no";
    failure.sqlState = "08S01";
    failure.errorCode = 2013;
    return failure;
}

class StandinMetaData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The recording service must exist first, since the driver is made with its service
        // manager.
        recording = new RecordingServices;
        driver = new ovra::Reference<tolq::XDriver>(
            createDriverWith(recording->serviceManager(), standin::componentPath()));
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the driver's reference is released before the recording
        // service it was made with.
        delete driver;
        delete recording;
    }

    void SetUp() override {
        // Resetting before connecting keeps failures and answers armed by the previous test away
        // from this connection.
        standin::reset();
        connection = connect();
        metaData = metaDataOf(connection);
        // Connecting leaves calls of its own in the log. Clearing them last lets a test count from
        // zero without clearing again.
        standin::clearCalls();
    }

    // A default argument is evaluated at each call, so `*driver` is read only when a test
    // connects, after SetUpTestSuite has filled the pointer. Passing another driver gives a
    // connection with a different service manager.
    static ovra::Reference<tolq::XConnection> connect(const ovra::Reference<tolq::XDriver>& through = *driver) {
        ovra::Reference<tolq::XConnection> connection = through->connect(
            fromUtf8("tolq:krelo:localhost:3306/shop"), {property("user", std::string("clerk")),
                                                          property("password", std::string("not-a-secret"))});
        // An empty reference is how a driver declines a URL. Throwing ends the test here, where a
        // gtest ASSERT could not be used because the function returns a value.
        if (!connection.is()) throw std::runtime_error("the driver refused the stand-in's URL");
        return connection;
    }

    // The rows the last catalog query handed over (RecordingServices::takeRows).
    Rows handed(std::int32_t kind, std::initializer_list<std::size_t> nonText = {}) {
        // Taking uses up the record, so a test calls this once for each query; a second call
        // without a new query in between is a test failure.
        return recording->takeRows(kind, nonText);
    }

    // Each kind of Connector/C++ failure of `method` ends `operation` in the
    // boundary named `name`: not implemented and invalid arguments under that
    // name, any other error as Connector/C++ reported it; this metadata is the context.
    void expectBoundary(const std::string& method, const std::string& name, const std::function<void()>& operation) {
        // Each of the three rounds starts by clearing, so the operation meets exactly one kind of
        // failure. The operation runs three times and must therefore reach `method` again on each
        // run, which holds as long as a failed run leaves nothing cached.
        standin::clearFailures();
        standin::failOn(method, failure(standin::FailureKind::NotImplemented));
        expectNotImplemented(sqlErrorOf(operation), name, metaData.get());

        standin::clearFailures();
        standin::failOn(method, failure(standin::FailureKind::InvalidArgument));
        const tolq::SQLException invalid = sqlErrorOf(operation);
        EXPECT_EQ(toUtf8(invalid.Message), name + ": invalid arguments.");
        EXPECT_EQ(toUtf8(invalid.SQLState), "HYC00");
        EXPECT_TRUE(ovra::sameObject(invalid.Context.get(), metaData.get()));

        standin::clearFailures();
        standin::failOn(method, failure(standin::FailureKind::SQLError));
        // An ordinary SQL error keeps its message, state and code, and `name` does not appear in
        // it. Only the context is added by the driver.
        const tolq::SQLException error = sqlErrorOf(operation);
        EXPECT_EQ(toUtf8(error.Message), "stand-in says no");
        EXPECT_EQ(toUtf8(error.SQLState), "08S01");
        EXPECT_EQ(error.ErrorCode, 2013);
        EXPECT_TRUE(ovra::sameObject(error.Context.get(), metaData.get()));
        // Leaves nothing armed, so that a loop over many methods does not carry one method's
        // failure into the next.
        standin::clearFailures();
    }

    // Static because SetUpTestSuite and TearDownTestSuite are static and run without a fixture
    // object; the tests share what the pointers refer to.
    static RecordingServices* recording;
    static ovra::Reference<tolq::XDriver>* driver;

    // Never assigned, so it stays void. Connector/C++ receives an empty string for it, as the
    // argument table of the catalog queries shows.
    const ovra::Any noCatalog;
    ovra::Reference<tolq::XConnection> connection;
    ovra::Reference<tolq::XDatabaseMetaData> metaData;
};

RecordingServices* StandinMetaData::recording = nullptr;
ovra::Reference<tolq::XDriver>* StandinMetaData::driver = nullptr;

// Relies on the metadata object being new: had getIdentifierQuoteString been asked before on this
// object, its answer would come from the cache and the list of calls would be empty.
TEST_F(StandinMetaData, EveryDelegatedQuestionAsksItsNamesakeOnce) {
    for (const Question& question : delegatedQuestions()) {
        SCOPED_TRACE(question.method);
        standin::clearCalls();
        question.ask(*metaData);
        EXPECT_EQ(metaDataCalls(), std::vector<std::string>{std::string("DatabaseMetaData::") + question.method});
    }
}

// Each question is asked three times on the same object. This works for the cached identifier
// quote too, because a failed ask is not remembered and the next one reaches Connector/C++ again.
TEST_F(StandinMetaData, ConnectorErrorsCarryTheQuestionsName) {
    for (const Question& question : delegatedQuestions()) {
        SCOPED_TRACE(question.method);
        expectBoundary(std::string("DatabaseMetaData::") + question.method, question.boundaryName,
                       [&] { question.ask(*metaData); });
    }
}

TEST_F(StandinMetaData, AnswersArriveUnchanged) {
    // 32-bit answers keep their bits, text is decoded from UTF-8.
    standin::setAnswer("DatabaseMetaData::getMaxRowSize", "4294967295");
    // 4294967295 is 0xFFFFFFFF, which read as a signed 32-bit integer is -1. The value is neither
    // clamped to the largest integer nor refused.
    EXPECT_EQ(metaData->getMaxRowSize(), -1);
    standin::setAnswer("DatabaseMetaData::getMaxStatements", "2147483648");
    // 2147483648 is 0x80000000, one past the largest signed value, so only the sign bit is set and
    // the host sees INT_MIN.
    EXPECT_EQ(metaData->getMaxStatements(), INT_MIN);
    standin::setAnswer("DatabaseMetaData::getSQLKeywords", "GRÖSSE,ÄNDERN,ÿ");
    EXPECT_EQ(toUtf8(metaData->getSQLKeywords()), "GRÖSSE,ÄNDERN,ÿ");
    standin::setAnswer("DatabaseMetaData::supportsUnion", "true");
    EXPECT_TRUE(metaData->supportsUnion());
    standin::setAnswer("DatabaseMetaData::supportsUnion", "false");
    EXPECT_FALSE(metaData->supportsUnion());
}

// Ten questions take a result set type as their one argument, so a table of member pointers runs
// all of them through the same translations. Each call must reach the method of the same name
// once, with the translated type.
TEST_F(StandinMetaData, ResultSetTypesInConnectorsNumbering) {
    using TypeQuestion = bool (tolq::XDatabaseMetaData::*)(std::int32_t);
    const std::pair<const char*, TypeQuestion> questions[] = {
        {"supportsResultSetType", &tolq::XDatabaseMetaData::supportsResultSetType},
        {"ownUpdatesAreVisible", &tolq::XDatabaseMetaData::ownUpdatesAreVisible},
        {"ownDeletesAreVisible", &tolq::XDatabaseMetaData::ownDeletesAreVisible},
        {"ownInsertsAreVisible", &tolq::XDatabaseMetaData::ownInsertsAreVisible},
        {"othersUpdatesAreVisible", &tolq::XDatabaseMetaData::othersUpdatesAreVisible},
        {"othersDeletesAreVisible", &tolq::XDatabaseMetaData::othersDeletesAreVisible},
        {"othersInsertsAreVisible", &tolq::XDatabaseMetaData::othersInsertsAreVisible},
        {"updatesAreDetected", &tolq::XDatabaseMetaData::updatesAreDetected},
        {"deletesAreDetected", &tolq::XDatabaseMetaData::deletesAreDetected},
        {"insertsAreDetected", &tolq::XDatabaseMetaData::insertsAreDetected},
    };
    // The host's three types become 0, 1 and 2. Any other number listed here is sent as 0, the
    // same as FORWARD_ONLY. The host value 1 is among them because it is a valid number on the
    // Connector/C++ side: it must not slip through untranslated. Likewise -1004 must not be taken
    // for 1004.
    const std::pair<std::int32_t, const char*> translations[] = {
        {tolq::ResultSetType::FORWARD_ONLY, "0"}, {tolq::ResultSetType::SCROLL_INSENSITIVE, "1"},
        {tolq::ResultSetType::SCROLL_SENSITIVE, "2"}, {0, "0"}, {1, "0"}, {1007, "0"}, {-1004, "0"}};
    for (const auto& [name, question] : questions) {
        // The answer is true for every type, even the unknown ones, so a true result shows that
        // the driver passes the answer on and does not decide by the type itself.
        standin::setAnswer(std::string("DatabaseMetaData::") + name, "true");
        for (const auto& [hostType, clientType] : translations) {
            SCOPED_TRACE(std::string(name) + "(" + std::to_string(hostType) + ")");
            standin::clearCalls();
            EXPECT_TRUE(((*metaData).*question)(hostType));
            const auto calls = standin::callsTo(std::string("DatabaseMetaData::") + name);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].arguments, std::vector<std::string>{clientType});
        }
    }
}

TEST_F(StandinMetaData, IsolationLevelAskedInConnectorsNumbering) {
    // The two numberings differ for levels that look alike: the host's READ_COMMITTED is 2 but is
    // sent as 1, while READ_UNCOMMITTED is sent as 2. The host value 3 names no level, although 3
    // is Connector/C++'s REPEATABLE_READ, so it goes out as 0 like 16 and -1.
    const std::pair<std::int32_t, const char*> translations[] = {
        {tolq::TransactionIsolation::READ_UNCOMMITTED, "2"}, {tolq::TransactionIsolation::READ_COMMITTED, "1"},
        {tolq::TransactionIsolation::REPEATABLE_READ, "3"},  {tolq::TransactionIsolation::SERIALIZABLE, "4"},
        {tolq::TransactionIsolation::NONE, "0"},             {3, "0"},
        {16, "0"},                                           {-1, "0"}};
    standin::setAnswer("DatabaseMetaData::supportsTransactionIsolationLevel", "true");
    for (const auto& [hostLevel, clientLevel] : translations) {
        SCOPED_TRACE(hostLevel);
        standin::clearCalls();
        EXPECT_TRUE(metaData->supportsTransactionIsolationLevel(hostLevel));
        const auto calls = standin::callsTo("DatabaseMetaData::supportsTransactionIsolationLevel");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].arguments, std::vector<std::string>{clientLevel});
    }
}

TEST_F(StandinMetaData, ConcurrencyAskedInConnectorsNumbering) {
    // Type and concurrency are translated independently: SCROLL_SENSITIVE with UPDATABLE arrives
    // as 2 and 1, FORWARD_ONLY with UPDATABLE as 0 and 1. The pair 7, 7 is unknown on both counts
    // and arrives as 0 and 0.
    const struct {
        std::int32_t setType;
        std::int32_t concurrency;
        std::vector<std::string> arguments;
    } cases[] = {
        {tolq::ResultSetType::SCROLL_INSENSITIVE, tolq::ResultSetConcurrency::READ_ONLY, {"1", "0"}},
        {tolq::ResultSetType::SCROLL_SENSITIVE, tolq::ResultSetConcurrency::UPDATABLE, {"2", "1"}},
        {tolq::ResultSetType::FORWARD_ONLY, tolq::ResultSetConcurrency::UPDATABLE, {"0", "1"}},
        {7, 7, {"0", "0"}},
    };
    standin::setAnswer("DatabaseMetaData::supportsResultSetConcurrency", "true");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.setType) + ", " + std::to_string(c.concurrency));
        standin::clearCalls();
        EXPECT_TRUE(metaData->supportsResultSetConcurrency(c.setType, c.concurrency));
        const auto calls = standin::callsTo("DatabaseMetaData::supportsResultSetConcurrency");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].arguments, c.arguments);
    }
}

// The host asks about a pair of types, but the driver asks Connector/C++ the form without
// arguments, so the answer is the same for every pair. Running with both answers rules out a fixed
// result.
TEST_F(StandinMetaData, SupportsConvertAsksWithoutTheTypes) {
    for (const char* answer : {"true", "false"}) {
        standin::setAnswer("DatabaseMetaData::supportsConvert", answer);
        for (const auto& [from, to] : {std::pair{4, 12}, std::pair{12, 4}, std::pair{-7, 93}, std::pair{0, 0}}) {
            standin::clearCalls();
            // The expected value is worked out from the canned text: "true" must give true for all
            // four pairs, "false" must give false.
            EXPECT_EQ(metaData->supportsConvert(from, to), std::string(answer) == "true") << from << " to " << to;
            const auto calls = standin::callsTo("DatabaseMetaData::supportsConvert");
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_TRUE(calls[0].arguments.empty()) << "the form with types was called";
        }
    }
}

// The opposite direction of the isolation translation: Connector/C++'s 1 becomes the host's
// READ_COMMITTED and its 2 READ_UNCOMMITTED. Numbers without a host level, such as 8 and -1,
// become NONE. One object is asked seven times with changing answers, so this value must not be
// cached as the identifier quote is.
TEST_F(StandinMetaData, DefaultIsolationInTheHostsNumbering) {
    const std::pair<const char*, std::int32_t> translations[] = {
        {"1", tolq::TransactionIsolation::READ_COMMITTED}, {"2", tolq::TransactionIsolation::READ_UNCOMMITTED},
        {"3", tolq::TransactionIsolation::REPEATABLE_READ}, {"4", tolq::TransactionIsolation::SERIALIZABLE},
        {"0", tolq::TransactionIsolation::NONE},            {"8", tolq::TransactionIsolation::NONE},
        {"-1", tolq::TransactionIsolation::NONE}};
    for (const auto& [clientLevel, hostLevel] : translations) {
        standin::setAnswer("DatabaseMetaData::getDefaultTransactionIsolation", clientLevel);
        EXPECT_EQ(metaData->getDefaultTransactionIsolation(), hostLevel) << clientLevel;
    }
}

TEST_F(StandinMetaData, IdentifierQuoteAskedOncePerObject) {
    standin::setAnswer("DatabaseMetaData::getIdentifierQuoteString", "`");
    standin::Failure once = failure(standin::FailureKind::SQLError);
    // The failure is used up by the first call, so the second ask succeeds without clearing
    // failures.
    once.times = 1;
    standin::failOn("DatabaseMetaData::getIdentifierQuoteString", once);

    // A failed ask fills nothing: the next call asks again.
    sqlErrorOf([&] { metaData->getIdentifierQuoteString(); });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(toUtf8(metaData->getIdentifierQuoteString()), "`");
    // Four calls by the host lead to two asks: the failed one and the first successful one. The
    // other two are answered from the cache.
    EXPECT_EQ(standin::callsTo("DatabaseMetaData::getIdentifierQuoteString").size(), 2u);

    // A new object, made after the last one is gone, asks for itself.
    metaData.clear();
    metaData = metaDataOf(connection);
    // Changed after the object was made but before its first question. A quote fetched during
    // construction, or kept from the earlier object, would still be the backtick.
    standin::setAnswer("DatabaseMetaData::getIdentifierQuoteString", "\"");
    EXPECT_EQ(toUtf8(metaData->getIdentifierQuoteString()), "\"");
    EXPECT_EQ(toUtf8(metaData->getIdentifierQuoteString()), "\"");
    // The log was not cleared in between, so this is the earlier two asks plus one for the new
    // object, whose second call used its cache.
    EXPECT_EQ(standin::callsTo("DatabaseMetaData::getIdentifierQuoteString").size(), 3u);
}

// Two threads race for the first ask on an unfilled cache. Both must get the quote, and
// Connector/C++ must be asked only once for each object. One round could pass by luck of timing,
// so the race is repeated.
TEST_F(StandinMetaData, IdentifierQuoteFilledOnceWhenTwoThreadsAsk) {
    standin::setAnswer("DatabaseMetaData::getIdentifierQuoteString", "`");
    constexpr int rounds = 200;
    for (int round = 0; round < rounds; ++round) {
        // A fresh object each round: the previous one is gone with its cache.
        metaData = metaDataOf(connection);
        // Holds both threads until the second has arrived, so that they ask as close together as
        // possible rather than one after the other.
        std::latch start(2);
        // Each thread writes only its own element, and the elements are read after both joins, so
        // the test itself adds no data race.
        std::string answers[2];
        const auto ask = [&](int asker) {
            start.arrive_and_wait();
            answers[asker] = toUtf8(metaData->getIdentifierQuoteString());
        };
        std::thread first(ask, 0), second(ask, 1);
        // Both threads are joined before any ASSERT can leave the test, since destroying a thread
        // that is still joinable ends the process.
        first.join();
        second.join();
        ASSERT_EQ(answers[0], "`");
        ASSERT_EQ(answers[1], "`");
        // Needed before the next round: while a reference is held, the connection hands out the
        // same object, whose cache is already filled, and the final count would fall short of one
        // ask per round.
        metaData.clear();
    }
    // 200 rounds with two askers each make 400 calls by the host but exactly 200 asks.
    EXPECT_EQ(standin::callsTo("DatabaseMetaData::getIdentifierQuoteString").size(), std::size_t{rounds});
}

TEST_F(StandinMetaData, ConstructionFailureIsTheConnectionsSqlError) {
    // While the metadata object is held, getMetaData returns that object and constructs nothing,
    // so the armed failure would not be met.
    metaData.clear();
    standin::failOn("Connection::getMetaData", failure(standin::FailureKind::SQLError));
    const tolq::SQLException error = sqlErrorOf([&] { connection->getMetaData(); });
    EXPECT_EQ(toUtf8(error.Message), "stand-in says no");
    EXPECT_EQ(toUtf8(error.SQLState), "08S01");
    EXPECT_EQ(error.ErrorCode, 2013);
    // There is no metadata object yet to serve as the context, so the error names the connection.
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), connection.get()));

    standin::clearFailures();
    // A failed construction is not remembered: the same connection delivers its metadata at the
    // next request.
    EXPECT_TRUE(connection->getMetaData().is());
}

// ---- Catalog queries --------------------------------------------------------

TEST_F(StandinMetaData, CatalogQueriesPassTheirArgumentsWithWildcards) {
    const ovra::Any shop(fromUtf8("shop"));
    const ovra::String empty;
    const ovra::String cut = ovra::String(u"t\u0000x", 3); // cut at the zero when sent
    // An empty pattern becomes "%" in getTables, getColumns, getProcedures and getTablePrivileges.
    // Schema and table stay empty in getColumnPrivileges, where only the column becomes "%", and
    // in the key queries. A catalog that is void or holds no string, like the integer 7, is sent
    // as "". Table types are quoted and joined by commas: TABLE and VIEW give 'TABLE','VIEW', no
    // types give an empty text, and one empty type gives two quotes.
    const struct {
        const char* method;
        std::function<void()> query;
        std::vector<std::string> arguments;
    } cases[] = {
        {"getTables", [&] { metaData->getTables(noCatalog, empty, empty, {}); }, {"", "%", "%", ""}},
        {"getTables",
         [&] { metaData->getTables(shop, fromUtf8("s_"), fromUtf8("t%"), {fromUtf8("TABLE"), fromUtf8("VIEW")}); },
         {"shop", "s_", "t%", "'TABLE','VIEW'"}},
        {"getTables", [&] { metaData->getTables(ovra::Any(std::int32_t{7}), empty, cut, {}); }, {"", "%", "t", ""}},
        {"getTables", [&] { metaData->getTables(ovra::Any(fromUtf8("käse")), fromUtf8("größe"), empty, {empty}); },
         {"käse", "größe", "%", "''"}},
        {"getColumns", [&] { metaData->getColumns(noCatalog, empty, empty, empty); }, {"", "%", "%", "%"}},
        {"getColumns", [&] { metaData->getColumns(shop, fromUtf8("s"), fromUtf8("t"), fromUtf8("c")); },
         {"shop", "s", "t", "c"}},
        {"getColumnPrivileges", [&] { metaData->getColumnPrivileges(noCatalog, empty, empty, empty); },
         {"", "", "", "%"}},
        {"getProcedures", [&] { metaData->getProcedures(noCatalog, empty, empty); }, {"", "%", "%"}},
        {"getTablePrivileges", [&] { metaData->getTablePrivileges(noCatalog, empty, empty); }, {"", "%", "%"}},
        {"getPrimaryKeys", [&] { metaData->getPrimaryKeys(noCatalog, empty, empty); }, {"", "", ""}},
        {"getImportedKeys", [&] { metaData->getImportedKeys(shop, fromUtf8("s"), empty); }, {"shop", "s", ""}},
        {"getExportedKeys", [&] { metaData->getExportedKeys(noCatalog, empty, fromUtf8("t")); }, {"", "", "t"}},
        {"getCrossReference",
         [&] { metaData->getCrossReference(shop, empty, fromUtf8("p"), noCatalog, fromUtf8("s"), empty); },
         {"shop", "", "p", "", "s", ""}},
        {"getIndexInfo", [&] { metaData->getIndexInfo(noCatalog, fromUtf8("s"), fromUtf8("t"), true, false); },
         {"", "s", "t", "true", "false"}},
        {"getBestRowIdentifier",
         [&] { metaData->getBestRowIdentifier(noCatalog, empty, fromUtf8("t"), 2, true); },
         {"", "", "t", "2", "true"}},
        {"getSchemas", [&] { metaData->getSchemas(); }, {}},
        {"getCatalogs", [&] { metaData->getCatalogs(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        standin::clearCalls();
        c.query();
        const std::string method = std::string("DatabaseMetaData::") + c.method;
        // Compares all metadata calls, so a query that asked Connector/C++ something extra on the
        // way would fail here, before its arguments are looked at.
        EXPECT_EQ(metaDataCalls(), std::vector<std::string>{method});
        const auto calls = standin::callsTo(method);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].arguments, c.arguments);
    }
}

TEST_F(StandinMetaData, CatalogQueryErrorsCarryTheQueryName) {
    const std::pair<const char*, std::function<void()>> queries[] = {
        {"getCatalogs", [&] { metaData->getCatalogs(); }},
        {"getSchemas", [&] { metaData->getSchemas(); }},
        {"getTables", [&] { metaData->getTables(noCatalog, {}, {}, {}); }},
        {"getColumns", [&] { metaData->getColumns(noCatalog, {}, {}, {}); }},
        {"getColumnPrivileges", [&] { metaData->getColumnPrivileges(noCatalog, {}, {}, {}); }},
        {"getTablePrivileges", [&] { metaData->getTablePrivileges(noCatalog, {}, {}); }},
        {"getProcedures", [&] { metaData->getProcedures(noCatalog, {}, {}); }},
        {"getPrimaryKeys", [&] { metaData->getPrimaryKeys(noCatalog, {}, {}); }},
        {"getImportedKeys", [&] { metaData->getImportedKeys(noCatalog, {}, {}); }},
        {"getExportedKeys", [&] { metaData->getExportedKeys(noCatalog, {}, {}); }},
        {"getCrossReference", [&] { metaData->getCrossReference(noCatalog, {}, {}, noCatalog, {}, {}); }},
        {"getIndexInfo", [&] { metaData->getIndexInfo(noCatalog, {}, {}, false, false); }},
        {"getBestRowIdentifier", [&] { metaData->getBestRowIdentifier(noCatalog, {}, {}, 0, false); }},
    };
    // The recording service counts across the whole suite, so the test compares with the count at
    // its start and not with zero.
    const int initialised = recording->initializeCalls();
    for (const auto& [name, query] : queries) {
        SCOPED_TRACE(name);
        expectBoundary(std::string("DatabaseMetaData::") + name, std::string("ODatabaseMetaData::") + name, query);
    }
    // Thirteen queries fail three times each, and none of these 39 runs may initialise a result
    // set.
    EXPECT_EQ(recording->initializeCalls(), initialised) << "a failed query still handed rows over";
}

TEST_F(StandinMetaData, RowsAreTextAfterAVoidElement) {
    standin::setResultForMethod("DatabaseMetaData::getPrimaryKeys",
                                {{{"TABLE_CAT"}, {"TABLE_SCHEM"}, {"TABLE_NAME"}},
                                 {{"def", "shöp", "orders"}, {std::nullopt, "", "x\xff"}}});
    metaData->getPrimaryKeys(noCatalog, {}, {});
    // Element 0 is void, so an element's index equals its column number: index 2 is TABLE_SCHEM.
    // Three columns make rows of four elements.
    const Rows rows = handed(10);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) EXPECT_EQ(row.size(), 4u) << "one more element than the result has columns";
    EXPECT_EQ(column(rows, 2), (std::vector<std::string>{"shöp", ""}));
    EXPECT_EQ(textAt(rows[1], 1), "") << "NULL comes as Connector/C++'s text for it";
    EXPECT_EQ(textAt(rows[1], 3), "x\xEF\xBF\xBD") << "invalid UTF-8 becomes the replacement character";
}

// Six rows go in and five come out. The comparison is case-sensitive and does not trim, so the
// other spellings and the name with a trailing blank stay. It looks at the first column only: the
// last row has the name in its second column and stays as well.
TEST_F(StandinMetaData, SchemasDropOnlyTheExactInformationSchema) {
    standin::setResultForMethod("DatabaseMetaData::getSchemas",
                                {{{"TABLE_SCHEM"}, {"TABLE_CATALOG"}},
                                 {{"information_schema", "def"},
                                  {"Information_Schema", "def"},
                                  {"INFORMATION_SCHEMA", "def"},
                                  {"shop", "def"},
                                  {"information_schema ", "def"},
                                  {"def", "information_schema"}}});
    metaData->getSchemas();
    EXPECT_EQ(column(handed(1), 1), (std::vector<std::string>{"Information_Schema", "INFORMATION_SCHEMA", "shop",
                                                              "information_schema ", "def"}));
}

TEST_F(StandinMetaData, TablesOfInformationSchemaAreDroppedUnread) {
    // The third row has the exact name in the catalog column and another spelling in the schema
    // column, so it must stay. It is also a VIEW although only TABLE was asked for: the type list
    // goes to Connector/C++, and the driver does not filter the rows by it.
    standin::setResultForMethod("DatabaseMetaData::getTables",
                                {{{"TABLE_CAT"}, {"TABLE_SCHEM"}, {"TABLE_NAME"}, {"TABLE_TYPE"}, {"REMARKS"}},
                                 {{"def", "information_schema", "TABLES", "SYSTEM VIEW", ""},
                                  {"def", "shop", "orders", "TABLE", "kept"},
                                  {"information_schema", "Information_Schema", "x", "VIEW", ""}}});
    metaData->getTables(noCatalog, {}, {}, {fromUtf8("TABLE")});
    const Rows rows = handed(4);
    EXPECT_EQ(column(rows, 3), (std::vector<std::string>{"orders", "x"}));
    for (const auto& row : rows) EXPECT_EQ(row.size(), 6u) << "one more element than the result has columns";
    // The dropped row is read up to its schema column and no further.
    std::vector<std::string> reads;
    // Reduces the log to row steps and column numbers, in order. Other calls are ignored, so only
    // the reading pattern counts.
    for (const standin::Call& call : standin::calls())
        if (call.method == "ResultSet::next") reads.push_back("next");
        else if (call.method == "ResultSet::getString") reads.push_back(call.arguments.at(0));
    // The first row stops after column 2 and is followed at once by the next step. The two kept
    // rows are read from column 1 to 5, each column once, and the fourth step finds the end.
    EXPECT_EQ(reads, (std::vector<std::string>{"next", "1", "2", "next", "1", "2", "3", "4", "5", "next", "1", "2",
                                               "3", "4", "5", "next"}));
}

TEST_F(StandinMetaData, ColumnTypeCodeBecomesAHostInteger) {
    // The code is read as a leading number: blanks, a tab and a plus sign may come before it and
    // text after it is ignored, so "18abc" counts as 18 and gives DATE. Everything else falls back
    // to VARCHAR: numbers without a mapping such as 4, 20 and -5, text without a number, an empty
    // text, a sign parted from its digit, and numbers too large for an integer in either
    // direction.
    const std::pair<const char*, std::int32_t> codes[] = {
        {"5", tolq::DataType::INTEGER},   {"  2", tolq::DataType::TINYINT},    {"\t+3", tolq::DataType::SMALLINT},
        {"18abc", tolq::DataType::DATE},  {"13", tolq::DataType::VARCHAR},     {"15", tolq::DataType::LONGVARCHAR},
        {"16", tolq::DataType::LONGVARBINARY}, {"24", tolq::DataType::SQLNULL}, {"4", tolq::DataType::VARCHAR},
        {"20", tolq::DataType::VARCHAR},  {"-5", tolq::DataType::VARCHAR},     {"abc", tolq::DataType::VARCHAR},
        {"", tolq::DataType::VARCHAR},    {"99999999999999999999", tolq::DataType::VARCHAR},
        {"-99999999999999999999", tolq::DataType::VARCHAR}, {"- 5", tolq::DataType::VARCHAR},
    };
    standin::ResultData result;
    for (const char* name : {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME",
                             "COLUMN_SIZE"})
        result.columns.push_back({name});
    for (const auto& [code, type] : codes)
        result.rows.push_back({"def", "shop", "t", std::string("c") + code, code, "INT", "11"});
    standin::setResultForMethod("DatabaseMetaData::getColumns", result);

    metaData->getColumns(noCatalog, {}, {}, {});
    // Element 5, DATA_TYPE, is exempt from the rule that columns hold strings, because the driver
    // replaces its text by an integer.
    const Rows rows = handed(3, {5});
    ASSERT_EQ(rows.size(), std::size(codes));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(std::string("'") + codes[i].first + "'");
        EXPECT_EQ(rows[i].size(), result.columns.size() + 1);
        // The type is checked separately from the value, so the element must hold a 32-bit integer
        // itself.
        EXPECT_EQ(rows[i][5].getValueType(), ovra::typeOf<std::int32_t>());
        EXPECT_EQ(rows[i][5].get<std::int32_t>(), codes[i].second);
        EXPECT_EQ(textAt(rows[i], 7), "11") << "the size stays text";
    }
}

TEST_F(StandinMetaData, FailureWhileReadingColumnsDeletesTheResult) {
    standin::setResultForMethod("DatabaseMetaData::getColumns",
                                {{{"TABLE_CAT"}, {"TABLE_SCHEM"}, {"TABLE_NAME"}, {"COLUMN_NAME"}, {"DATA_TYPE"}},
                                 {{"def", "shop", "t", "a", "5"}, {"def", "shop", "t", "b", "13"}}});
    standin::Failure broken = failure(standin::FailureKind::SQLError);
    // Only reading column 4 fails, and only once. The first row therefore breaks off after three
    // columns have been read, and the second query further down runs through without clearing
    // anything.
    broken.whenArgument = "4";
    broken.times = 1;
    standin::failOn("ResultSet::getString", broken);
    const int initialised = recording->initializeCalls();

    const tolq::SQLException error = sqlErrorOf([&] { metaData->getColumns(noCatalog, {}, {}, {}); });
    EXPECT_EQ(toUtf8(error.Message), "stand-in says no");
    EXPECT_EQ(toUtf8(error.SQLState), "08S01");
    EXPECT_EQ(error.ErrorCode, 2013);
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), metaData.get()));
    EXPECT_EQ(standin::liveObjects("ResultSet"), 0);
    // Together with the live count of zero, one destructor call shows that the result was deleted
    // exactly once, on the error path.
    EXPECT_EQ(standin::callsTo("ResultSet::~ResultSet").size(), 1u);
    // The rows gathered before the failure are dropped; the caller gets the error and no partial
    // result.
    EXPECT_EQ(recording->initializeCalls(), initialised);

    // Read to the end, the result is deleted as well.
    metaData->getColumns(noCatalog, {}, {}, {});
    EXPECT_EQ(handed(3, {5}).size(), 2u);
    EXPECT_EQ(standin::liveObjects("ResultSet"), 0);
}

TEST_F(StandinMetaData, OwnResultsNeedNoConnectorCall) {
    // getUDTs raises an error by design, so it is wrapped in sqlErrorOf; otherwise the exception
    // would end the loop.
    const std::pair<const char*, std::function<void()>> queries[] = {
        {"getTypeInfo", [&] { metaData->getTypeInfo(); }},
        {"getVersionColumns", [&] { metaData->getVersionColumns(noCatalog, fromUtf8("s"), fromUtf8("t")); }},
        {"getProcedureColumns", [&] { metaData->getProcedureColumns(noCatalog, {}, {}, {}); }},
        {"getUDTs", [&] { sqlErrorOf([&] { metaData->getUDTs(noCatalog, {}, {}, {}); }); }},
        {"getURL", [&] { metaData->getURL(); }},
        {"getDriverName", [&] { metaData->getDriverName(); }},
        {"getDriverVersion", [&] { metaData->getDriverVersion(); }},
        {"getDriverMajorVersion", [&] { metaData->getDriverMajorVersion(); }},
        {"getDriverMinorVersion", [&] { metaData->getDriverMinorVersion(); }},
        {"getConnection", [&] { metaData->getConnection(); }},
    };
    for (const auto& [name, query] : queries) {
        standin::clearCalls();
        query();
        // Compares the complete log, not just the metadata calls, so a question put to the
        // connection or a statement would fail as well.
        EXPECT_EQ(standin::methodLog(), std::vector<std::string>{}) << name;
    }
    // The type table is the same whatever the server.
    const std::initializer_list<std::size_t> nonText = {2, 3, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18};
    metaData->getTypeInfo();
    const Rows ofCurrentServer = handed(14, nonText);
    EXPECT_EQ(ofCurrentServer.size(), 34u);
    standin::setServerVersion(4, 1, 0);
    metaData->getTypeInfo();
    // Compares all 34 rows value by value after the server version was changed to 4.1.0.
    EXPECT_EQ(handed(14, nonText), ofCurrentServer);
}

TEST_F(StandinMetaData, TableTypesFollowTheServerVersion) {
    // The view type appears from 5.0.0 on. 4.99.99 is the case just below: high minor and patch
    // numbers must not lift a version 4 server over the limit.
    const struct {
        int major, minor, patch;
        std::vector<std::string> types;
    } cases[] = {
        {4, 1, 0, {"TABLE"}},  {4, 1, 22, {"TABLE"}}, {4, 99, 99, {"TABLE"}},
        {5, 0, 0, {"TABLE", "VIEW"}}, {8, 0, 30, {"TABLE", "VIEW"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.patch));
        standin::setServerVersion(c.major, c.minor, c.patch);
        standin::clearCalls();
        metaData->getTableTypes();
        EXPECT_EQ(column(handed(5), 1), c.types);
        // The driver makes this list from the server version. Other metadata calls are allowed
        // here, since finding the version takes some.
        EXPECT_TRUE(standin::callsTo("DatabaseMetaData::getTableTypes").empty()) << "Connector/C++ was asked";
    }
}

TEST_F(StandinMetaData, TableTypesFailAsTheServerVersionQueryDoes) {
    const standin::Failure versionFailure = failure(standin::FailureKind::SQLError);
    standin::failOn("DatabaseMetaData::getDatabaseMajorVersion", versionFailure);
    const int initialised = recording->initializeCalls();
    const tolq::SQLException error = sqlErrorOf([&] { metaData->getTableTypes(); });
    EXPECT_EQ(toUtf8(error.Message), "stand-in says no");
    EXPECT_EQ(toUtf8(error.SQLState), "08S01");
    EXPECT_EQ(error.ErrorCode, 2013);
    // The version is asked through the connection, so the connection is the context here, unlike
    // the other catalog queries, whose errors name the metadata object.
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), connection.get())) << "not as the connection reports it";
    EXPECT_EQ(recording->initializeCalls(), initialised);

    // The service is created before the rows are gathered: without it, that is what the caller hears.
    standin::clearFailures();
    // This service manager does not offer the metadata result-set service. The connection is kept
    // in a local variable because the metadata object does not keep it alive.
    const ovra::Reference<tolq::XConnection> unserved =
        connect(createDriverWith(ovra::createServiceManager(), standin::componentPath()));
    const ovra::Reference<tolq::XDatabaseMetaData> unservedMetaData = metaDataOf(unserved);
    // Armed only after connecting. Now both steps of getTableTypes would fail, so the message that
    // arrives tells which of them runs first.
    standin::failOn("DatabaseMetaData::getDatabaseMajorVersion", versionFailure);
    EXPECT_EQ(toUtf8(sqlErrorOf([&] { unservedMetaData->getTableTypes(); }).Message),
              std::string("ODatabaseMetaData::getTableTypes: the host service \"") + metaDataResultSetService +
                  "\" cannot be created.");
}

} // namespace
