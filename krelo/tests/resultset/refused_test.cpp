// What a result set does not support, its constant properties, its service
// information and its type information.

#include <statementtest.hpp>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

namespace krelo::testing {
namespace {

// The faces of one result set the refused operations are reached through.
struct Faces {
    // Queries the interfaces once, up front, all from the same result set. A case that disposes
    // the result set later can then call straight through these references, which also keep the
    // object alive. In the initialisers, rows means the parameter and not the member.
    explicit Faces(const ovra::Reference<tolq::XResultSet>& rows)
        : rows(rows),
          row(as<tolq::XRow>(rows)),
          update(as<tolq::XResultSetUpdate>(rows)),
          rowUpdate(as<tolq::XRowUpdate>(rows)),
          locate(as<tolqx::XRowLocate>(rows)),
          deleteRows(as<tolqx::XDeleteRows>(rows)) {}
    ovra::Reference<tolq::XResultSet> rows;
    ovra::Reference<tolq::XRow> row;
    ovra::Reference<tolq::XResultSetUpdate> update;
    ovra::Reference<tolq::XRowUpdate> rowUpdate;
    ovra::Reference<tolqx::XRowLocate> locate;
    ovra::Reference<tolqx::XDeleteRows> deleteRows;
};

// One operation the result set turns down, in a form that a loop can call.
struct Refusal {
    const char* name; // also the name in the message
    // Tells which error an invalid column must give: a range error where the operation checks its
    // index first, otherwise the usual refusal, as for operations that take no column.
    bool checksColumn;
    // The signature is the same for the whole table; entries for operations without a column
    // ignore the second argument.
    std::function<void(Faces&, std::int32_t column)> call;
};

// Built on the first call and shared by the two cases that loop over it, so an entry added here is
// tested both on an open and on a disposed result set. Besides the update and bookmark calls, it
// holds the getters for streams, objects, refs, blobs, clobs and arrays.
const std::vector<Refusal>& refusals() {
    static const std::vector<Refusal> table = {
        {"OResultSet::refreshRow", false, [](Faces& f, std::int32_t) { f.rows->refreshRow(); }},
        {"OResultSet::insertRow", false, [](Faces& f, std::int32_t) { f.update->insertRow(); }},
        {"OResultSet::updateRow", false, [](Faces& f, std::int32_t) { f.update->updateRow(); }},
        {"OResultSet::deleteRow", false, [](Faces& f, std::int32_t) { f.update->deleteRow(); }},
        {"OResultSet::cancelRowUpdates", false, [](Faces& f, std::int32_t) { f.update->cancelRowUpdates(); }},
        {"OResultSet::moveToInsertRow", false, [](Faces& f, std::int32_t) { f.update->moveToInsertRow(); }},
        {"OResultSet::updateNull", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateNull(c); }},
        {"OResultSet::updateBoolean", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateBoolean(c, true); }},
        {"OResultSet::updateByte", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateByte(c, 1); }},
        {"OResultSet::updateShort", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateShort(c, 1); }},
        {"OResultSet::updateInt", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateInt(c, 5); }},
        {"OResultSet::updateLong", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateLong(c, 1); }},
        {"OResultSet::updateFloat", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateFloat(c, 1); }},
        {"OResultSet::updateDouble", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateDouble(c, 1); }},
        {"OResultSet::updateString", true,
         [](Faces& f, std::int32_t c) { f.rowUpdate->updateString(c, text("x")); }},
        {"OResultSet::updateBytes", true,
         [](Faces& f, std::int32_t c) { f.rowUpdate->updateBytes(c, ovra::Sequence<std::int8_t>{1}); }},
        {"OResultSet::updateDate", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateDate(c, {}); }},
        {"OResultSet::updateTime", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateTime(c, {}); }},
        {"OResultSet::updateTimestamp", true, [](Faces& f, std::int32_t c) { f.rowUpdate->updateTimestamp(c, {}); }},
        {"OResultSet::updateBinaryStream", true,
         [](Faces& f, std::int32_t c) { f.rowUpdate->updateBinaryStream(c, nullptr, 0); }},
        {"OResultSet::updateCharacterStream", true,
         [](Faces& f, std::int32_t c) { f.rowUpdate->updateCharacterStream(c, nullptr, 0); }},
        {"OResultSet::updateObject", true,
         [](Faces& f, std::int32_t c) { f.rowUpdate->updateObject(c, ovra::Any(std::int32_t{1})); }},
        {"OResultSet::updateNumericObject", true,
         [](Faces& f, std::int32_t c) { f.rowUpdate->updateNumericObject(c, ovra::Any(1.5), 2); }},
        {"OResultSet::getBookmark", false, [](Faces& f, std::int32_t) { f.locate->getBookmark(); }},
        {"OResultSet::moveRelativeToBookmark", false,
         [](Faces& f, std::int32_t) { f.locate->moveRelativeToBookmark(ovra::Any(std::int32_t{1}), 1); }},
        {"OResultSet::compareBookmarks", false,
         [](Faces& f, std::int32_t) { f.locate->compareBookmarks(ovra::Any(), ovra::Any()); }},
        {"OResultSet::deleteRows", false,
         [](Faces& f, std::int32_t) { f.deleteRows->deleteRows({ovra::Any(std::int32_t{1})}); }},
        {"OResultSet::getBinaryStream", true, [](Faces& f, std::int32_t c) { f.row->getBinaryStream(c); }},
        {"OResultSet::getCharacterStream", true, [](Faces& f, std::int32_t c) { f.row->getCharacterStream(c); }},
        {"OResultSet::getObject", true, [](Faces& f, std::int32_t c) { f.row->getObject(c, nullptr); }},
        {"OResultSet::getRef", true, [](Faces& f, std::int32_t c) { f.row->getRef(c); }},
        {"OResultSet::getBlob", true, [](Faces& f, std::int32_t c) { f.row->getBlob(c); }},
        {"OResultSet::getClob", true, [](Faces& f, std::int32_t c) { f.row->getClob(c); }},
        {"OResultSet::getArray", true, [](Faces& f, std::int32_t c) { f.row->getArray(c); }},
    };
    return table;
}

using RefusedOperations = StatementTest;

// The result has two columns, so column 2 is valid and must lead to the refusal itself, while 0
// and 3 lie just outside. For example, updateInt on column 3 must give the range error, whereas
// refreshRow never sees the number and gives its refusal again.
TEST_F(RefusedOperations, EachRefusesWithItsNameAfterTheIndexCheck) {
    Faces faces(query("SELECT 1 AS a, 2 AS b"));
    // Puts the cursor on a row, so that the errors below cannot stem from a missing current row.
    ASSERT_TRUE(faces.rows->next());
    for (const Refusal& refusal : refusals()) {
        SCOPED_TRACE(refusal.name);
        // The refusal has to name the operation and carry the result set as its context.
        expectNotImplemented(sqlErrorOf([&] { refusal.call(faces, 2); }), refusal.name, faces.rows.get());
        for (const std::int32_t column : {0, 3}) {
            const tolq::SQLException error = sqlErrorOf([&] { refusal.call(faces, column); });
            if (refusal.checksColumn)
                expectIndexOutOfRange(error, faces.rows.get());
            else
                expectNotImplemented(error, refusal.name, faces.rows.get());
        }
    }
    // The cursor has not moved.
    EXPECT_EQ(faces.rows->getRow(), 1);
    // updateInt was called with 5 for this very column, so reading 2 shows that the refused update
    // left no trace in the row.
    EXPECT_EQ(faces.row->getInt(2), 2);
}

TEST_F(RefusedOperations, DisposalIsCheckedFirstExceptForTheTwoBookmarkAnswers) {
    Faces faces(query("SELECT 1 AS a, 2 AS b"));
    // The references in faces keep the object alive, so the calls below reach a disposed result
    // set and not a destroyed one.
    as<ovra::XComponent>(faces.rows)->dispose();
    for (const Refusal& refusal : refusals()) {
        expectDisposed([&] { refusal.call(faces, 2); }, refusal.name);
        // Column 0 would be a range error on an open result set; here disposal has to be noticed
        // before the index is looked at.
        expectDisposed([&] { refusal.call(faces, 0); }, std::string(refusal.name) + " with column 0");
    }
    // These two are not in the table because an open result set answers them without an error.
    // Once disposed, they have to fail like the others.
    expectDisposed([&] { faces.update->moveToCurrentRow(); }, "moveToCurrentRow");
    expectDisposed([&] { faces.locate->moveToBookmark(ovra::Any()); }, "moveToBookmark");

    // The two exceptions: they answer on a disposed object just as on an open one, the first with
    // false and the second with its refusal.
    EXPECT_FALSE(faces.locate->hasOrderedBookmarks());
    expectNotImplemented(sqlErrorOf([&] { faces.locate->hashBookmark(ovra::Any(std::int32_t{1})); }),
                         "OResultSet::hashBookmark", faces.rows.get());
}

// The open counterpart of the disposal case, for calls that do nothing instead of throwing.
// hashBookmark is the odd one out and refuses here too.
TEST_F(RefusedOperations, SomeAreAnsweredWithoutEffect) {
    Faces faces(query("SELECT 1 UNION ALL SELECT 2"));
    ASSERT_TRUE(faces.rows->next());
    faces.update->moveToCurrentRow();
    // There is a second row, but the call must return false and leave the cursor alone.
    EXPECT_FALSE(faces.locate->moveToBookmark(ovra::Any(std::int32_t{2})));
    EXPECT_FALSE(faces.locate->hasOrderedBookmarks());
    expectNotImplemented(sqlErrorOf([&] { faces.locate->hashBookmark(ovra::Any()); }), "OResultSet::hashBookmark",
                         faces.rows.get());
    // Still on row 1 with its value 1, so neither moveToCurrentRow nor moveToBookmark moved the
    // cursor.
    EXPECT_EQ(faces.rows->getRow(), 1);
    EXPECT_EQ(faces.row->getInt(1), 1);
}

// Properties

TEST_F(RefusedOperations, PropertiesAreFiveConstants) {
    ovra::Reference<tolq::XResultSet> rows = query("SELECT 1");
    ovra::Reference<ovra::XPropertySet> properties = as<ovra::XPropertySet>(rows);
    // The entries are in the order getProperties must list them, which is alphabetical by name,
    // because the loop compares position by position.
    const struct {
        const char* name;
        // The number by which XFastPropertySet reaches the same property without its name.
        std::int32_t handle;
        ovra::Type type;
        // 16 on the three properties that refuse a write further down, 0 on the two that accept
        // one.
        std::int16_t attributes;
        ovra::Any value;
    } expected[] = {
        {"FetchDirection", 7, ovra::typeOf<std::int32_t>(), 0, ovra::Any(std::int32_t{1000})},
        {"FetchSize", 8, ovra::typeOf<std::int32_t>(), 0, ovra::Any(std::int32_t{50})},
        {"IsBookmarkable", 40, ovra::typeOf<bool>(), 16, ovra::Any(false)},
        {"ResultSetConcurrency", 5, ovra::typeOf<std::int32_t>(), 16, ovra::Any(std::int32_t{1007})},
        {"ResultSetType", 6, ovra::typeOf<std::int32_t>(), 16, ovra::Any(std::int32_t{1004})},
    };
    const ovra::Sequence<ovra::Property> listed = properties->getPropertySetInfo()->getProperties();
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(listed.size(), std::size(expected));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(toUtf8(listed[i].Name), expected[i].name);
        EXPECT_EQ(listed[i].Handle, expected[i].handle);
        EXPECT_EQ(listed[i].Type, expected[i].type);
        EXPECT_EQ(listed[i].Attributes, expected[i].attributes);
        // The value is read twice, by name here and by handle in the next check, and both ways
        // must give the same constant.
        EXPECT_EQ(properties->getPropertyValue(text(expected[i].name)), expected[i].value);
        EXPECT_EQ(as<ovra::XFastPropertySet>(rows)->getFastPropertyValue(expected[i].handle), expected[i].value);
    }

    // Writable ones accept a value and keep their constant.
    properties->setPropertyValue(text("FetchSize"), ovra::Any(std::int32_t{10}));
    properties->setPropertyValue(text("FetchDirection"), ovra::Any(std::int32_t{1001}));
    // The writes of 10 and 1001 raised no error, yet reading gives 50 and 1000 as before: the
    // values are accepted and dropped.
    EXPECT_EQ(properties->getPropertyValue(text("FetchSize")), ovra::Any(std::int32_t{50}));
    EXPECT_EQ(properties->getPropertyValue(text("FetchDirection")), ovra::Any(std::int32_t{1000}));

    // Read-only ones refuse, by name, by handle and among several.
    for (const char* name : {"IsBookmarkable", "ResultSetConcurrency", "ResultSetType"}) {
        SCOPED_TRACE(name);
        // The value is an integer even for IsBookmarkable, which is a bool. A veto is expected all
        // the same, so being read-only has to count before the type of the value does.
        EXPECT_THROW(properties->setPropertyValue(text(name), ovra::Any(std::int32_t{1})), ovra::PropertyVetoException);
    }
    // Handle 6 is ResultSetType in the table above.
    EXPECT_THROW(as<ovra::XFastPropertySet>(rows)->setFastPropertyValue(6, ovra::Any(std::int32_t{1003})),
                 ovra::PropertyVetoException);
    // FetchSize alone could be written, but one read-only name in the list is enough to make the
    // whole call fail.
    EXPECT_THROW(as<ovra::XMultiPropertySet>(rows)->setPropertyValues({text("FetchSize"), text("ResultSetType")},
                                                                      {ovra::Any(std::int32_t{1}),
                                                                       ovra::Any(std::int32_t{1003})}),
                 ovra::PropertyVetoException);
    // Two attempts to set 1003 were refused, and the constant is still 1004.
    EXPECT_EQ(properties->getPropertyValue(text("ResultSetType")), ovra::Any(std::int32_t{1004}));
    // A statement property a result set does not list.
    EXPECT_THROW(properties->getPropertyValue(text("CursorName")), ovra::UnknownPropertyException);
    // Handle 4 is not among the five above. Writing to it must fail as unknown, not as read-only.
    EXPECT_THROW(as<ovra::XFastPropertySet>(rows)->setFastPropertyValue(4, ovra::Any(text("c"))),
                 ovra::UnknownPropertyException);
}

TEST_F(RefusedOperations, SharedPropertyNamesMatchAStatementsWhenResultSetsBuildThemFirst) {
    // ctest runs each case in a process of its own, so the result set's
    // array is built before any statement's here (the other order is a
    // statement test).
    const ovra::Reference<ovra::XPropertySetInfo> resultSetInfo =
        as<ovra::XPropertySet>(query("SELECT 1"))->getPropertySetInfo();
    // Must come after the result set's information has been requested. Swapping the two would test
    // the other order of building the arrays.
    const ovra::Reference<ovra::XPropertySetInfo> statementInfo =
        as<ovra::XPropertySet>(statement)->getPropertySetInfo();
    // Name, handle and type have to agree between the two objects. The attributes are not
    // compared.
    for (const char* name : {"ResultSetConcurrency", "ResultSetType", "FetchDirection", "FetchSize"}) {
        SCOPED_TRACE(name);
        const ovra::Property ofResultSet = resultSetInfo->getPropertyByName(text(name));
        const ovra::Property ofStatement = statementInfo->getPropertyByName(text(name));
        EXPECT_EQ(toUtf8(ofStatement.Name), name);
        EXPECT_EQ(ofStatement.Name, ofResultSet.Name);
        EXPECT_EQ(ofStatement.Handle, ofResultSet.Handle);
        EXPECT_EQ(ofStatement.Type, ofResultSet.Type);
    }
}

// Service and type information

TEST_F(RefusedOperations, NamesItsImplementationAndServicesExactly) {
    ovra::Reference<ovra::XServiceInfo> info = as<ovra::XServiceInfo>(query("SELECT 1"));
    EXPECT_EQ(toUtf8(info->getImplementationName()), "com.vesk.orlin.tolqx.krelo.ResultSet");
    // The order counts as well: the two names are compared by position below.
    const ovra::Sequence<ovra::String> services = info->getSupportedServiceNames();
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(toUtf8(services[0]), "com.vesk.orlin.tolq.ResultSet");
    EXPECT_EQ(toUtf8(services[1]), "com.vesk.orlin.tolqx.ResultSet");
    EXPECT_TRUE(info->supportsService(text("com.vesk.orlin.tolq.ResultSet")));
    EXPECT_TRUE(info->supportsService(text("com.vesk.orlin.tolqx.ResultSet")));
    // Service names match exactly. A difference in case, a trailing blank or the implementation's
    // own name must not be taken for a supported service.
    EXPECT_FALSE(info->supportsService(text("com.vesk.orlin.tolq.resultset")));
    EXPECT_FALSE(info->supportsService(text("com.vesk.orlin.tolq.ResultSet ")));
    EXPECT_FALSE(info->supportsService(text("com.vesk.orlin.tolqx.krelo.ResultSet")));
}

// Checks the two ways of finding out what the object can do against each other: the list from
// getTypes and the answers of queryInterface.
TEST_F(RefusedOperations, ListsPropertyTypesFirstAndAnswersEveryInterface) {
    ovra::Reference<tolq::XResultSet> rows = query("SELECT 1");
    const ovra::Sequence<ovra::Type> types = as<ovra::XTypeProvider>(rows)->getTypes();
    // Guards the three fixed positions read next. The length is left open, since the remaining
    // types are looked up wherever they stand.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], ovra::XMultiPropertySet::staticType());
    EXPECT_EQ(types[1], ovra::XFastPropertySet::staticType());
    EXPECT_EQ(types[2], ovra::XPropertySet::staticType());
    const ovra::Type interfaces[] = {
        tolq::XResultSet::staticType(),      tolq::XRow::staticType(),
        tolq::XResultSetMetaDataSupplier::staticType(), ovra::XCancellable::staticType(),
        tolq::XWarningsSupplier::staticType(), tolq::XResultSetUpdate::staticType(),
        tolq::XRowUpdate::staticType(),      tolqx::XRowLocate::staticType(),
        tolqx::XDeleteRows::staticType(),    tolq::XCloseable::staticType(),
        tolq::XColumnLocate::staticType(),   ovra::XServiceInfo::staticType(),
        ovra::XComponent::staticType(),      ovra::XTypeProvider::staticType(),
    };
    for (const ovra::Type& type : interfaces) {
        SCOPED_TRACE(type.name().toAsciiLossy());
        // The type has to be listed and also answered by queryInterface; one without the other
        // would mislead a caller that relies on the list.
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end());
        EXPECT_TRUE(rows->queryInterface(type).hasValue());
    }
    // The property interfaces were already found in the list by position, so here they are just
    // queried. XWeak is queried too, with nothing said about its being listed.
    for (const ovra::Type& type : {ovra::XPropertySet::staticType(), ovra::XFastPropertySet::staticType(),
                                   ovra::XMultiPropertySet::staticType(), ovra::XWeak::staticType()})
        EXPECT_TRUE(rows->queryInterface(type).hasValue()) << type.name().toAsciiLossy();
    // An interface of another kind of object has to give an empty answer, which shows that
    // queryInterface does not say yes to everything.
    EXPECT_FALSE(rows->queryInterface(tolq::XStatement::staticType()).hasValue());

    const ovra::Sequence<std::int8_t> id = as<ovra::XTypeProvider>(rows)->getImplementationId();
    EXPECT_FALSE(id.empty());
    // A second, separate result set must give the same id: it belongs to the implementation and
    // not to the single object.
    EXPECT_EQ(id, as<ovra::XTypeProvider>(query("SELECT 2"))->getImplementationId());
}

} // namespace
} // namespace krelo::testing
