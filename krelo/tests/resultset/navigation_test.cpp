// Cursor movement and position questions over a result of three rows.

#include <statementtest.hpp>

#include <functional>

namespace krelo::testing {
namespace {

// Moves the cursor of small result sets and checks where it ends up, then what happens when values
// are read off a row and when the result set is closed or cancelled. Position holds the expected
// answers to getRow and the four place questions; Move joins one call with the bool it must return
// and the Position it must leave behind. The moves form one continuous walk over a single result
// set: a step starts where the one before it ended, so inserting, removing or reordering steps
// changes what the later ones must expect.
struct Position {
    std::int32_t row;
    bool beforeFirst;
    bool afterLast;
    bool first;
    bool last;
};

constexpr Position beforeFirst{0, true, false, false, false};
// After the end, getRow gives the row count plus one, here 3 + 1 = 4, and not 0. This ties the
// constant to a result of three rows.
constexpr Position afterLast{4, false, true, false, false};
constexpr Position onRow1{1, false, false, true, false};
constexpr Position onRow2{2, false, false, false, false};
constexpr Position onRow3{3, false, false, false, true};

// A false answer does not mean that the cursor stayed put: next on row 3 returns false and still
// moves to after the last row.
struct Move {
    const char* label;
    std::function<bool(tolq::XResultSet&)> move;
    bool answer;
    Position position;
};

using Navigation = StatementTest;

TEST_F(Navigation, EveryMovementEndsWhereTheCursorRulesSay) {
    // The values are ten times the row number, so reading the column shows whether the cursor
    // really is on the row that getRow reports.
    ovra::Reference<tolq::XResultSet> rows = query("SELECT 10 UNION ALL SELECT 20 UNION ALL SELECT 30");
    ovra::Reference<tolq::XRow> row = as<tolq::XRow>(rows);
    // Turns a call that returns nothing into one that returns true, so that beforeFirst and
    // afterLast fit Move. The action is captured by copy because the returned lambda outlives the
    // parameter.
    const auto ok = [](auto action) {
        return [action](tolq::XResultSet& r) {
            action(r);
            return true;
        };
    };
    // Targets outside the rows stop just beyond the nearer end. With three rows, absolute(-1)
    // counts back from the end to row 3, absolute(-3) reaches row 1 and absolute(-4) ends before
    // the first row. Relative moves count from the current place, with 0 before the first row and
    // 4 after the last: relative(2) from 0 gives row 2, relative(-1) from 4 gives row 3, and
    // relative(-5) from row 1 ends before the first row. relative(0) stays where it is and returns
    // true only on a row.
    const Move walk[] = {
        {"fresh", [](tolq::XResultSet&) { return true; }, true, beforeFirst},
        {"relative(0) before the first row", [](tolq::XResultSet& r) { return r.relative(0); }, false, beforeFirst},
        {"next", [](tolq::XResultSet& r) { return r.next(); }, true, onRow1},
        {"next", [](tolq::XResultSet& r) { return r.next(); }, true, onRow2},
        {"relative(0) on a row", [](tolq::XResultSet& r) { return r.relative(0); }, true, onRow2},
        {"next", [](tolq::XResultSet& r) { return r.next(); }, true, onRow3},
        {"next past the end", [](tolq::XResultSet& r) { return r.next(); }, false, afterLast},
        {"next after the end", [](tolq::XResultSet& r) { return r.next(); }, false, afterLast},
        {"previous from after the end", [](tolq::XResultSet& r) { return r.previous(); }, true, onRow3},
        {"first", [](tolq::XResultSet& r) { return r.first(); }, true, onRow1},
        {"previous on the first row", [](tolq::XResultSet& r) { return r.previous(); }, false, beforeFirst},
        {"previous before the first row", [](tolq::XResultSet& r) { return r.previous(); }, false, beforeFirst},
        {"last", [](tolq::XResultSet& r) { return r.last(); }, true, onRow3},
        {"absolute(0)", [](tolq::XResultSet& r) { return r.absolute(0); }, false, beforeFirst},
        {"absolute(2)", [](tolq::XResultSet& r) { return r.absolute(2); }, true, onRow2},
        {"absolute(3)", [](tolq::XResultSet& r) { return r.absolute(3); }, true, onRow3},
        {"absolute(4) past the end", [](tolq::XResultSet& r) { return r.absolute(4); }, false, afterLast},
        {"absolute(-1)", [](tolq::XResultSet& r) { return r.absolute(-1); }, true, onRow3},
        {"absolute(-3)", [](tolq::XResultSet& r) { return r.absolute(-3); }, true, onRow1},
        {"absolute(-4) past the start", [](tolq::XResultSet& r) { return r.absolute(-4); }, false, beforeFirst},
        {"relative(2) from before the first row", [](tolq::XResultSet& r) { return r.relative(2); }, true, onRow2},
        {"relative(1)", [](tolq::XResultSet& r) { return r.relative(1); }, true, onRow3},
        {"relative(1) past the end", [](tolq::XResultSet& r) { return r.relative(1); }, false, afterLast},
        {"relative(0) after the end", [](tolq::XResultSet& r) { return r.relative(0); }, false, afterLast},
        {"relative(-1) from after the end", [](tolq::XResultSet& r) { return r.relative(-1); }, true, onRow3},
        {"relative(-2)", [](tolq::XResultSet& r) { return r.relative(-2); }, true, onRow1},
        {"relative(-5) past the start", [](tolq::XResultSet& r) { return r.relative(-5); }, false, beforeFirst},
        {"relative(5) past the end", [](tolq::XResultSet& r) { return r.relative(5); }, false, afterLast},
        {"beforeFirst", ok([](tolq::XResultSet& r) { r.beforeFirst(); }), true, beforeFirst},
        {"afterLast", ok([](tolq::XResultSet& r) { r.afterLast(); }), true, afterLast},
    };
    for (const Move& step : walk) {
        SCOPED_TRACE(step.label);
        // The move has to run first, as the checks below describe the place it leads to.
        EXPECT_EQ(step.move(*rows), step.answer);
        EXPECT_EQ(rows->getRow(), step.position.row);
        EXPECT_EQ(rows->isBeforeFirst(), step.position.beforeFirst);
        EXPECT_EQ(rows->isAfterLast(), step.position.afterLast);
        EXPECT_EQ(rows->isFirst(), step.position.first);
        EXPECT_EQ(rows->isLast(), step.position.last);
        const bool onARow = !step.position.beforeFirst && !step.position.afterLast;
        // Off a row there is no value to read and getInt would throw, as the next case shows.
        if (onARow) {
            EXPECT_EQ(row->getInt(1), 10 * step.position.row);
        }
        // The row status questions answer the same on every row.
        EXPECT_FALSE(rows->rowUpdated());
        EXPECT_FALSE(rows->rowInserted());
        EXPECT_FALSE(rows->rowDeleted());
    }
}

TEST_F(Navigation, ReadingOffARowFailsWithTheClientsMessage) {
    ovra::Reference<tolq::XResultSet> rows = query("SELECT 1");
    // The cursor is still before the first row, since next has not been called. The error has to
    // carry the result set as its context.
    const tolq::SQLException error = sqlErrorOf([&] { as<tolq::XRow>(rows)->getInt(1); });
    EXPECT_FALSE(error.Message.isEmpty());
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), rows.get()));
    // The result set stays usable.
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(as<tolq::XRow>(rows)->getInt(1), 1);
}

// After close, the cursor, value, metadata and statement calls must report disposal, while the
// warnings and the service information keep answering.
TEST_F(Navigation, ClosedResultSetRefusesTheCursorButAnswersWarnings) {
    ovra::Reference<tolq::XResultSet> rows = query("SELECT 1");
    ovra::Reference<tolq::XCloseable> closeable = as<tolq::XCloseable>(rows);
    ovra::Reference<tolq::XWarningsSupplier> warnings = as<tolq::XWarningsSupplier>(rows);
    ovra::Reference<ovra::XServiceInfo> serviceInfo = as<ovra::XServiceInfo>(rows);
    EXPECT_FALSE(warnings->getWarnings().hasValue());
    closeable->close();

    // getInt(0) stands for a call that is wrong in two ways: the closed state has to be reported
    // rather than the bad index. A second close is refused as well, not ignored. findColumn is
    // given "1" because an unaliased SELECT 1 names its column after the expression.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"next", [&] { rows->next(); }},
        {"previous", [&] { rows->previous(); }},
        {"first", [&] { rows->first(); }},
        {"last", [&] { rows->last(); }},
        {"beforeFirst", [&] { rows->beforeFirst(); }},
        {"afterLast", [&] { rows->afterLast(); }},
        {"absolute", [&] { rows->absolute(1); }},
        {"relative", [&] { rows->relative(1); }},
        {"isBeforeFirst", [&] { rows->isBeforeFirst(); }},
        {"isAfterLast", [&] { rows->isAfterLast(); }},
        {"isFirst", [&] { rows->isFirst(); }},
        {"isLast", [&] { rows->isLast(); }},
        {"getRow", [&] { rows->getRow(); }},
        {"rowUpdated", [&] { rows->rowUpdated(); }},
        {"rowInserted", [&] { rows->rowInserted(); }},
        {"rowDeleted", [&] { rows->rowDeleted(); }},
        {"getStatement", [&] { rows->getStatement(); }},
        {"cancel", [&] { as<ovra::XCancellable>(rows)->cancel(); }},
        {"close", [&] { closeable->close(); }},
        {"wasNull", [&] { as<tolq::XRow>(rows)->wasNull(); }},
        {"getString", [&] { as<tolq::XRow>(rows)->getString(1); }},
        {"getInt(0)", [&] { as<tolq::XRow>(rows)->getInt(0); }},
        {"findColumn", [&] { as<tolq::XColumnLocate>(rows)->findColumn(text("1")); }},
        {"getMetaData", [&] { as<tolq::XResultSetMetaDataSupplier>(rows)->getMetaData(); }},
    };
    for (const auto& [name, operation] : operations) expectDisposed(operation, name);

    // Same answer as before the close: an empty Any, with no exception.
    EXPECT_FALSE(warnings->getWarnings().hasValue());
    warnings->clearWarnings();
    EXPECT_EQ(toUtf8(serviceInfo->getImplementationName()), "com.vesk.orlin.tolqx.krelo.ResultSet");
}

// Both calls are made in the middle of the result. The cursor must stay on row 1, and the next
// call must still reach the second row with its value 2.
TEST_F(Navigation, CancelAndClearWarningsChangeNothing) {
    ovra::Reference<tolq::XResultSet> rows = query("SELECT 1 UNION ALL SELECT 2");
    ASSERT_TRUE(rows->next());
    as<ovra::XCancellable>(rows)->cancel();
    as<tolq::XWarningsSupplier>(rows)->clearWarnings();
    EXPECT_EQ(rows->getRow(), 1);
    EXPECT_TRUE(rows->next());
    EXPECT_EQ(as<tolq::XRow>(rows)->getInt(1), 2);
}

} // namespace
} // namespace krelo::testing
