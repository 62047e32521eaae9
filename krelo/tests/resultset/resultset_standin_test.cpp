// Result sets and their metadata as Connector/C++ sees them (stand-in client):
// who deletes the client's result set when, and the answers a server cannot
// be made to give.

#include <standinstatementtest.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace krelo::testing {
namespace {

namespace standin = krelo::standin;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

class StandinResultSet : public StandinStatementTest {
protected:
    void SetUp() override {
        StandinStatementTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would go on to use a statement that may not exist.
        if (HasFatalFailure()) return;
        // Column c carries type code 99 on purpose: the mapping test needs a code the driver does
        // not list. The second row has no value for a.
        standin::setResultForSql("SELECT a, b, c FROM t", {{{"a", 5, "INT"}, {"b"}, {"c", 99, "ODD"}},
                                                            {{"1", "x", "p"}, {std::nullopt, "y", "q"}}});
        rows = statement->executeQuery(text("SELECT a, b, c FROM t"));
        ASSERT_TRUE(rows.is());
        // Running the query logs client calls of its own. Clearing them lets a test take entry 0,
        // or an empty log, as the result of its own calls.
        standin::clearCalls();
    }
    void TearDown() override {
        // Releases the result set before the base fixture tears down. Left to the member's
        // destructor, it would live until after that.
        rows.clear();
        StandinStatementTest::TearDown();
    }

    // Asks the result set anew on each call, so a test can use it both to provoke failures and to
    // compare the objects handed out.
    ovra::Reference<tolq::XResultSetMetaData> metaData() {
        return as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData();
    }

    ovra::Reference<tolq::XResultSet> rows;
};

// Closing and deleting are separate steps. In the second half close reaches the client, yet the
// count stays at 1 after rows is released, because the metadata still holds the client's result
// set. It drops to 0 only with described.
TEST_F(StandinResultSet, ClientResultSetGoesWithTheLastOfItsHolders) {
    EXPECT_EQ(standin::liveObjects("ResultSet"), 1);
    rows.clear();
    EXPECT_EQ(standin::liveObjects("ResultSet"), 0) << "a released result set leaks the client's";

    rows = statement->executeQuery(text("SELECT a, b, c FROM t"));
    ovra::Reference<tolq::XResultSetMetaData> described = metaData();
    as<tolq::XCloseable>(rows)->close();
    EXPECT_THAT(standin::methodLog(), Contains("ResultSet::close"));
    rows.clear();
    EXPECT_EQ(standin::liveObjects("ResultSet"), 1) << "deleted while its metadata is held";
    EXPECT_EQ(toUtf8(described->getColumnName(2)), "b");
    described.clear();
    EXPECT_EQ(standin::liveObjects("ResultSet"), 0);
}

// Disposing ends the use of the host object, so next is refused, but unlike close it sends no
// close to the client.
TEST_F(StandinResultSet, DisposalWithoutCloseLeavesTheClientResultSetOpen) {
    as<ovra::XComponent>(rows)->dispose();
    EXPECT_THAT(standin::methodLog(), Not(Contains("ResultSet::close")));
    expectDisposed([&] { rows->next(); }, "next after dispose");
}

// The scripted failure is used up by the first close. The object must stay usable after it, so
// that the caller can close again; the second close succeeds and only then is next refused.
TEST_F(StandinResultSet, AFailingCloseLeavesTheResultSetOpen) {
    standin::failOn("ResultSet::close", {standin::FailureKind::SQLError, "cannot close", "HY000", 2014, "", 1});
    const tolq::SQLException error = sqlErrorOf([&] { as<tolq::XCloseable>(rows)->close(); });
    EXPECT_EQ(toUtf8(error.Message), "cannot close");
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), rows.get()));
    EXPECT_TRUE(rows->next()) << "the result set was disposed";
    as<tolq::XCloseable>(rows)->close();
    expectDisposed([&] { rows->next(); }, "next after close");
}

TEST_F(StandinResultSet, ArgumentsReachTheClientUnchangedAndRowNumbersAreCut) {
    rows->absolute(-7);
    rows->relative(2147483647);
    // The index is passed on unchecked and becomes unsigned: 2^32 - 3 = 4294967293. It arrives at
    // the client's getInt, which getShort uses, and the refusal is the client's.
    EXPECT_THROW(as<tolq::XRow>(rows)->getShort(-3), tolq::SQLException);
    EXPECT_THAT(standin::callsTo("ResultSet::absolute").at(0).arguments, ElementsAre("-7"));
    EXPECT_THAT(standin::callsTo("ResultSet::relative").at(0).arguments, ElementsAre("2147483647"));
    EXPECT_THAT(standin::callsTo("ResultSet::getInt").at(0).arguments, ElementsAre("4294967293"));

    // Only the low 32 bits survive: 4294967298 - 4294967296 = 2, with no error raised.
    standin::setAnswer("ResultSet::getRow", "4294967298"); // 2^32 + 2
    EXPECT_EQ(rows->getRow(), 2);
}

TEST_F(StandinResultSet, RefusedAndConstantOperationsNeverReachTheClient) {
    ASSERT_TRUE(rows->next());
    // Drops the log entry of next, so that the single check at the end covers every call in
    // between.
    standin::clearCalls();
    ovra::Reference<tolq::XRowUpdate> update = as<tolq::XRowUpdate>(rows);
    ovra::Reference<tolqx::XRowLocate> locate = as<tolqx::XRowLocate>(rows);
    EXPECT_THROW(update->updateInt(1, 5), tolq::SQLException);
    EXPECT_THROW(as<tolq::XResultSetUpdate>(rows)->insertRow(), tolq::SQLException);
    as<tolq::XResultSetUpdate>(rows)->moveToCurrentRow();
    // The two bookmark operations differ: moving answers false, while asking for a bookmark
    // throws.
    EXPECT_FALSE(locate->moveToBookmark(ovra::Any(std::int32_t{1})));
    EXPECT_THROW(locate->getBookmark(), tolq::SQLException);
    EXPECT_THROW(as<tolq::XRow>(rows)->getObject(1, nullptr), tolq::SQLException);
    EXPECT_FALSE(rows->rowUpdated());
    as<ovra::XCancellable>(rows)->cancel();
    as<tolq::XWarningsSupplier>(rows)->getWarnings();
    ovra::Reference<ovra::XPropertySet> properties = as<ovra::XPropertySet>(rows);
    properties->setPropertyValue(text("FetchSize"), ovra::Any(std::int32_t{10}));
    properties->getPropertyValue(text("FetchDirection"));
    EXPECT_TRUE(standin::methodLog().empty());
}

// A failed attempt is not remembered: after both scripted failures the third request succeeds.
// Only the not-implemented failure is reworded under the driver's method name; the other keeps the
// client's message and code.
TEST_F(StandinResultSet, GetMetaDataTranslatesWhatTheClientDoesNotImplement) {
    standin::failOn("ResultSet::getMetaData", {standin::FailureKind::NotImplemented, "no", "", 0, "", 1});
    expectNotImplemented(sqlErrorOf([&] { metaData(); }), "OResultSet::getMetaData", rows.get());
    standin::failOn("ResultSet::getMetaData", {standin::FailureKind::SQLError, "lost", "08S01", 2013, "", 1});
    const tolq::SQLException error = sqlErrorOf([&] { metaData(); });
    EXPECT_EQ(toUtf8(error.Message), "lost");
    EXPECT_EQ(error.ErrorCode, 2013);
    // Once made, the object is handed out without asking again.
    ovra::Reference<tolq::XResultSetMetaData> described = metaData();
    standin::clearCalls();
    EXPECT_EQ(metaData(), described);
    EXPECT_TRUE(standin::callsTo("ResultSet::getMetaData").empty());
}

TEST_F(StandinResultSet, MetaDataNamesTheOperationsTheClientDoesNotImplement) {
    ovra::Reference<tolq::XResultSetMetaData> described = metaData();
    // Column 1 exists, so the index check passes and the scripted failure comes from the operation
    // itself.
    const std::pair<const char*, std::function<void()>> questions[] = {
        {"isAutoIncrement", [&] { described->isAutoIncrement(1); }},
        {"isCaseSensitive", [&] { described->isCaseSensitive(1); }},
        {"isSearchable", [&] { described->isSearchable(1); }},
        {"isCurrency", [&] { described->isCurrency(1); }},
        {"isNullable", [&] { described->isNullable(1); }},
        {"isSigned", [&] { described->isSigned(1); }},
        {"getColumnDisplaySize", [&] { described->getColumnDisplaySize(1); }},
        {"getColumnLabel", [&] { described->getColumnLabel(1); }},
        {"getColumnName", [&] { described->getColumnName(1); }},
        {"getSchemaName", [&] { described->getSchemaName(1); }},
        {"getPrecision", [&] { described->getPrecision(1); }},
        {"getScale", [&] { described->getScale(1); }},
        {"getTableName", [&] { described->getTableName(1); }},
        {"getCatalogName", [&] { described->getCatalogName(1); }},
        {"getColumnType", [&] { described->getColumnType(1); }},
        {"getColumnTypeName", [&] { described->getColumnTypeName(1); }},
        {"isReadOnly", [&] { described->isReadOnly(1); }},
        {"isWritable", [&] { described->isWritable(1); }},
        {"isDefinitelyWritable", [&] { described->isDefinitelyWritable(1); }},
        {"getColumnCount", [&] { described->getColumnCount(); }},
    };
    for (const auto& [method, question] : questions) {
        SCOPED_TRACE(method);
        const std::string clientMethod = std::string("ResultSetMetaData::") + method;
        const std::string own = std::string(method);
        // Three methods report under their own name, the rest under a shared one: getScale gives
        // "OResultSetMetaData::getScale", but isSigned gives "OResultSetMetaData::getMetaData".
        const std::string reported = (own == "getColumnDisplaySize" || own == "getPrecision" || own == "getScale")
                                         ? "OResultSetMetaData::" + own
                                         : "OResultSetMetaData::getMetaData";
        standin::failOn(clientMethod, {standin::FailureKind::NotImplemented, "no", "", 0, "", 1});
        expectNotImplemented(sqlErrorOf(question), reported, described.get());
        // An invalid argument has no clause of its own: it is translated.
        standin::failOn(clientMethod, {standin::FailureKind::InvalidArgument, "bad argument", "", 0, "", 1});
        const tolq::SQLException invalid = sqlErrorOf(question);
        EXPECT_EQ(toUtf8(invalid.Message), "bad argument");
        EXPECT_TRUE(ovra::sameObject(invalid.Context.get(), described.get()));
    }
    // The index check's own question is answered like the operation's.
    standin::failOn("ResultSetMetaData::getColumnCount", {standin::FailureKind::NotImplemented, "no", "", 0, "", 1});
    // getPrecision first asks the client for the column count to judge the index. When that fails,
    // the error names getPrecision, the method the caller used, not getColumnCount.
    expectNotImplemented(sqlErrorOf([&] { described->getPrecision(1); }), "OResultSetMetaData::getPrecision",
                         described.get());
}

TEST_F(StandinResultSet, MetaDataAnswersAreConvertedAndMapped) {
    ovra::Reference<tolq::XResultSetMetaData> described = metaData();
    // The client's 2 must come out as 1, so a column of unknown nullability counts as nullable; 0
    // stays 0.
    standin::setAnswer("ResultSetMetaData::isNullable#1", "2"); // unknown
    standin::setAnswer("ResultSetMetaData::isNullable#2", "0");
    EXPECT_EQ(described->isNullable(1), 1);
    EXPECT_EQ(described->isNullable(2), 0);
    EXPECT_EQ(described->getColumnType(1), tolq::DataType::INTEGER);
    EXPECT_EQ(described->getColumnType(3), tolq::DataType::VARCHAR) << "an unlisted client type code";
    // Unsigned answers are reinterpreted as signed 32-bit values, not clamped: 4294967294 - 2^32 =
    // -2.
    standin::setAnswer("ResultSetMetaData::getPrecision", "4294967294");
    EXPECT_EQ(described->getPrecision(1), -2);
    standin::setAnswer("ResultSetMetaData::getColumnDisplaySize", "4294967295");
    EXPECT_EQ(described->getColumnDisplaySize(7), -1) << "no index check of its own";
    // The label holds characters outside ASCII, so it comes back intact only if it is decoded as
    // UTF-8.
    standin::setAnswer("ResultSetMetaData::getColumnLabel#2", "Größe");
    EXPECT_EQ(toUtf8(described->getColumnLabel(2)), "Größe");
}

} // namespace
} // namespace krelo::testing
