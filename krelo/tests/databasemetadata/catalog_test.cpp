// Catalog queries and type information against the test server: what the
// driver hands the host's metadata result set (recorded), the result as the
// real host service serves it, and the failures of the service.

#include "metadatatest.hpp"

#include <algorithm>

namespace {

using namespace krelo::testing;

using Rows = std::vector<std::vector<ovra::Any>>;

// Takes its argument by value, so the caller's vector keeps its order. It is for results whose row
// order is not part of the expectation; tests that compare column() directly do check the order.
std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

ovra::Sequence<ovra::String> hostStrings(std::initializer_list<const char*> texts) {
    ovra::Sequence<ovra::String> strings;
    for (const char* text : texts) strings.push_back(fromUtf8(text));
    return strings;
}

// Catalog queries through a driver whose metadata result-set service records
// what it is handed.
class CatalogQueries : public ::testing::Test {
protected:
    // Runs once for the whole suite, before its first test. The driver is created with the
    // recorder's service manager, so the metadata result set it asks for is the recording one; the
    // recorder therefore has to exist first.
    static void SetUpTestSuite() {
        createMetaDataSchema();
        recording = new RecordingServices;
        driver = new ovra::Reference<tolq::XDriver>(createDriverWith(recording->serviceManager()));
    }
    // The driver goes before the recorder whose service manager it was given, the reverse of the
    // order in which they were made.
    static void TearDownTestSuite() {
        delete driver;
        delete recording;
    }
    // Each test gets a connection of its own, while driver and recorder are shared by the suite.
    void SetUp() override {
        connection = connectToTestServer(*driver);
        metaData = metaDataOf(connection);
    }

    // The rows the last catalog query handed over (RecordingServices::takeRows).
    Rows handed(std::int32_t kind, std::initializer_list<std::size_t> nonText = {}) {
        // Taking the rows also empties the recorder's log, so each query needs exactly one call
        // here; a second call without a new query is reported as a failure. Columns not listed in
        // nonText must hold strings.
        return recording->takeRows(kind, nonText);
    }

    // Static because googletest builds a new fixture object for each test, while these two must
    // last from SetUpTestSuite to TearDownTestSuite.
    static RecordingServices* recording;
    static ovra::Reference<tolq::XDriver>* driver;

    // Default-constructed, so it carries no value at all, which is different from an empty catalog
    // name.
    const ovra::Any noCatalog;
    const ovra::String schema = fromUtf8(metaSchema);
    const ovra::Sequence<ovra::String> tablesAndViews = hostStrings({"TABLE", "VIEW"});
    ovra::Reference<tolq::XConnection> connection;
    ovra::Reference<tolq::XDatabaseMetaData> metaData;
};

RecordingServices* CatalogQueries::recording = nullptr;
ovra::Reference<tolq::XDriver>* CatalogQueries::driver = nullptr;

// The returned result set is only checked for being there, since the recording one has no rows to
// step through. The contents come from what the driver passed to its initialize.
TEST_F(CatalogQueries, Catalogs) {
    ASSERT_TRUE(metaData->getCatalogs().is());
    const Rows rows = handed(0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(textAt(rows[0], 1), "def");
}

// The query as root first proves that the server does list information_schema. Without that, the
// last check could pass merely because the name was absent from the start.
TEST_F(CatalogQueries, SchemasWithoutInformationSchema) {
    // Connector/C++ lists information_schema; the driver drops it.
    ASSERT_FALSE(queryAsRoot("SHOW DATABASES LIKE 'information_schema'").empty());
    metaData->getSchemas();
    const std::vector<std::string> names = column(handed(1), 1);
    EXPECT_NE(std::find(names.begin(), names.end(), metaSchema), names.end());
    // The test server's own schema must be listed as well, so a driver that answered with just the
    // schema under test would fail here.
    EXPECT_NE(std::find(names.begin(), names.end(), testServer().schema), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "information_schema"), names.end());
}

// An empty pattern matches every table of the schema. "cust%" picks customers and customer_names
// but not orders, and a pattern without a match gives no rows.
TEST_F(CatalogQueries, TablesOfASchemaByTypeAndPattern) {
    const struct {
        const char* tablePattern;
        ovra::Sequence<ovra::String> types;
        std::vector<std::string> tables; // sorted
    } cases[] = {
        {"", tablesAndViews, {"customer_names", "customers", "orders"}},
        {"", hostStrings({"VIEW"}), {"customer_names"}},
        {"", hostStrings({"TABLE"}), {"customers", "orders"}},
        {"cust%", tablesAndViews, {"customer_names", "customers"}},
        {"orders", tablesAndViews, {"orders"}},
        {"no_such_table%", tablesAndViews, {}},
    };
    // The server's order is not part of the expectation, so the names are sorted before they are
    // compared; a new case must list its tables in sorted order.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("pattern '") + c.tablePattern + "', " + std::to_string(c.types.size()) + " types");
        metaData->getTables(noCatalog, schema, fromUtf8(c.tablePattern), c.types);
        // This also holds for the pattern without a match: the driver still has to initialise a
        // result set with zero rows, or the recorder reports a failure.
        const Rows rows = handed(4);
        EXPECT_EQ(sorted(column(rows, 3)), c.tables);
        for (const auto& row : rows) {
            EXPECT_EQ(textAt(row, 2), metaSchema);
            // Column 4 must hold the same words that the caller passes as types, so a base table
            // has to come back as plain "TABLE".
            EXPECT_EQ(textAt(row, 4), textAt(row, 3) == "customer_names" ? "VIEW" : "TABLE");
        }
    }
}

TEST_F(CatalogQueries, TablesOfEverySchemaButInformationSchema) {
    // "SYSTEM VIEW" is asked for on purpose, as that is the type the server gives the tables of
    // information_schema. Without it they would be left out by type, and the test would say
    // nothing about the driver dropping the schema.
    const ovra::Sequence<ovra::String> everyType = hostStrings({"TABLE", "VIEW", "SYSTEM VIEW"});
    // Empty patterns ask for every schema and table.
    metaData->getTables(noCatalog, {}, {}, everyType);
    const Rows rows = handed(4);
    const std::vector<std::string> schemas = column(rows, 2);
    EXPECT_NE(std::find(schemas.begin(), schemas.end(), metaSchema), schemas.end());
    EXPECT_EQ(std::find(schemas.begin(), schemas.end(), "information_schema"), schemas.end());

    // Connector/C++ answers with the tables of information_schema; none get through.
    metaData->getTables(noCatalog, fromUtf8("information_schema"), {}, everyType);
    // Empty rows are still handed over once; no initialize at all would fail inside handed.
    EXPECT_TRUE(handed(4).empty());
}

TEST_F(CatalogQueries, TableTypesOfThisServer) {
    metaData->getTableTypes();
    const Rows rows = handed(5);
    // Compared unsorted and in full, so an additional type or a changed order fails.
    EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"TABLE", "VIEW"}));
}

TEST_F(CatalogQueries, ColumnsWithTheirTypeCodeAsHostInteger) {
    metaData->getColumns(noCatalog, schema, fromUtf8("orders"), {});
    // Column 5 is exempt from the text check because the driver turns the type code into an
    // integer. Its exact type is checked row by row below.
    const Rows rows = handed(3, {5});
    // Fatal on purpose: the loop below uses the row number as index into expected, which has five
    // entries.
    ASSERT_EQ(rows.size(), 5u);
    // In the order in which createMetaDataSchema declares the columns, since row i is compared
    // with entry i. The size of amount is the 10 of DECIMAL(10,2), and 65535 is the limit of a
    // TEXT column.
    const struct {
        const char* name;
        std::int32_t type;
        const char* size;
    } expected[] = {
        {"order_no", tolq::DataType::INTEGER, "10"},  {"line", tolq::DataType::SMALLINT, "5"},
        {"customer_id", tolq::DataType::INTEGER, "10"}, {"amount", tolq::DataType::DECIMAL, "10"},
        {"note", tolq::DataType::LONGVARCHAR, "65535"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(textAt(rows[i], 3), "orders");
        EXPECT_EQ(textAt(rows[i], 4), expected[i].name);
        // The type is compared separately from the value, so a code delivered as text or in
        // another integer width is reported as such.
        EXPECT_EQ(rows[i][5].getValueType(), ovra::typeOf<std::int32_t>());
        EXPECT_EQ(rows[i][5].get<std::int32_t>(), expected[i].type);
        // Sizes and positions stay text.
        EXPECT_EQ(textAt(rows[i], 7), expected[i].size);
        // Positions count from 1, so row 0 (order_no) must say "1" and row 4 (note) "5".
        EXPECT_EQ(textAt(rows[i], 17), std::to_string(i + 1));
    }

    // Of the five columns only amount starts with "am", which shows that the column pattern
    // reaches the query.
    metaData->getColumns(noCatalog, schema, fromUtf8("orders"), fromUtf8("am%"));
    EXPECT_EQ(column(handed(3, {5}), 4), std::vector<std::string>{"amount"});
}

// The key spans two columns, so it gives two rows. Column 5 numbers them within the key from 1,
// and like other numbers in these rows it arrives as text.
TEST_F(CatalogQueries, PrimaryKeys) {
    metaData->getPrimaryKeys(noCatalog, schema, fromUtf8("orders"));
    const Rows rows = handed(10);
    EXPECT_EQ(column(rows, 4), (std::vector<std::string>{"order_no", "line"}));
    EXPECT_EQ(column(rows, 5), (std::vector<std::string>{"1", "2"}));
}

// All three queries must describe the same constraint, orders.customer_id referring to
// customers.id. Imported keys are asked for on the referring table and exported keys on the
// referred one; the cross reference takes the referred table first.
TEST_F(CatalogQueries, ForeignKeyFromEitherSideAndAsCrossReference) {
    const struct {
        const char* name;
        std::int32_t kind;
        std::function<void()> query;
    } cases[] = {
        {"getImportedKeys", 9, [&] { metaData->getImportedKeys(noCatalog, schema, fromUtf8("orders")); }},
        {"getExportedKeys", 8, [&] { metaData->getExportedKeys(noCatalog, schema, fromUtf8("customers")); }},
        {"getCrossReference", 13,
         [&] {
             metaData->getCrossReference(noCatalog, schema, fromUtf8("customers"), noCatalog, schema,
                                         fromUtf8("orders"));
         }},
    };
    // Each query is run and its rows taken within one pass, because a later result would push this
    // one out of the recorder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.query();
        const Rows rows = handed(c.kind);
        ASSERT_EQ(rows.size(), 1u);
        // Columns 3 and 4 name the referred side and columns 7 and 8 the referring side, whichever
        // table the question started from.
        EXPECT_EQ(textAt(rows[0], 3), "customers");
        EXPECT_EQ(textAt(rows[0], 4), "id");
        EXPECT_EQ(textAt(rows[0], 7), "orders");
        EXPECT_EQ(textAt(rows[0], 8), "customer_id");
        EXPECT_EQ(textAt(rows[0], 12), "orders_customer_fk");
    }
    // With the two tables swapped the question is whether customers refers to orders. It does not,
    // so the rows must be empty; a driver that ignored the direction would return the constraint
    // here.
    metaData->getCrossReference(noCatalog, schema, fromUtf8("orders"), noCatalog, schema, fromUtf8("customers"));
    EXPECT_TRUE(handed(13).empty());
}

// There is one row per indexed column, not per index: PRIMARY covers order_no and line and so
// appears twice, while orders_customer covers one column. The fourth argument limits the answer to
// unique indexes, which drops orders_customer because it is a plain KEY.
TEST_F(CatalogQueries, IndexInformation) {
    metaData->getIndexInfo(noCatalog, schema, fromUtf8("orders"), false, false);
    EXPECT_EQ(column(handed(11), 6), (std::vector<std::string>{"PRIMARY", "PRIMARY", "orders_customer"}));
    metaData->getIndexInfo(noCatalog, schema, fromUtf8("orders"), true, false);
    const Rows unique = handed(11);
    EXPECT_EQ(column(unique, 6), (std::vector<std::string>{"PRIMARY", "PRIMARY"}));
    EXPECT_EQ(column(unique, 9), (std::vector<std::string>{"order_no", "line"}));
}

TEST_F(CatalogQueries, PrivilegesOfTheReaderAccount) {
    // Made by the shared driver, so what this connection's metadata hands over lands in the same
    // recorder as that of the fixture's own connection.
    const ovra::Reference<tolq::XConnection> readerConnection = connectAsReader(*driver);
    const ovra::Reference<tolq::XDatabaseMetaData> reader = metaDataOf(readerConnection);

    reader->getTablePrivileges(noCatalog, schema, {});
    const Rows tables = handed(12);
    // The reader has SELECT on the whole of customers but on just one column of orders; the column
    // grant is enough for orders to be listed.
    EXPECT_EQ(column(tables, 3), (std::vector<std::string>{"customers", "orders"}));
    // rfind with start position 0 can match nowhere but at the beginning, so this is a prefix
    // test: the grantee has to start with the account name and "@", whatever host follows.
    for (const auto& row : tables) EXPECT_EQ(textAt(row, 5).rfind(std::string(readerAccount) + "@", 0), 0u);
    // Fatal, because the comparison of names above does not stop the test and tables[0] must not
    // be read from an empty list.
    ASSERT_FALSE(tables.empty());
    EXPECT_EQ(textAt(tables[0], 6), "SELECT");

    // An empty column pattern asks for every column; the reader may read one.
    reader->getColumnPrivileges(noCatalog, schema, fromUtf8("orders"), {});
    const Rows columns = handed(2);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(textAt(columns[0], 4), "amount");
    // The column privilege is expected in lower case, unlike the "SELECT" of the table privilege
    // above.
    EXPECT_EQ(textAt(columns[0], 7), "select");
}

TEST_F(CatalogQueries, Procedures) {
    const struct {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {{"", {"count_orders"}}, {"count%", {"count_orders"}}, {"no_such%", {}}};
    // An empty pattern asks for every procedure of the schema, and count_orders is the one that
    // createMetaDataSchema makes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        metaData->getProcedures(noCatalog, schema, fromUtf8(c.pattern));
        EXPECT_EQ(column(handed(7), 3), c.names);
    }
}

TEST_F(CatalogQueries, BestRowIdentifierIsThePrimaryKey) {
    metaData->getBestRowIdentifier(noCatalog, schema, fromUtf8("orders"), 0, false);
    // The names stand in column 2 here, whereas the primary key rows carry them in column 4. The
    // order is that of the key.
    EXPECT_EQ(column(handed(15), 2), (std::vector<std::string>{"order_no", "line"}));
}

// Three different ways of having nothing to tell: version columns give a result set without rows,
// procedure columns give a null reference, and getUDTs throws.
TEST_F(CatalogQueries, VersionColumnsProcedureColumnsAndUdts) {
    ASSERT_TRUE(metaData->getVersionColumns(noCatalog, schema, fromUtf8("orders")).is());
    EXPECT_TRUE(handed(16).empty());

    // The count is compared before and after because handed cannot express "nothing was handed
    // over": it reports an empty recorder as a failure. It is read after the version columns
    // query, which does initialise a result set.
    const int before = recording->initializeCalls();
    EXPECT_FALSE(metaData->getProcedureColumns(noCatalog, schema, fromUtf8("count_orders"), {}).is());
    expectNotImplemented(sqlErrorOf([&] { metaData->getUDTs(noCatalog, schema, {}, {}); }),
                         "ODatabaseMetaData::getUDTs", metaData.get());
    EXPECT_EQ(recording->initializeCalls(), before) << "no result set is made for these";
}

// One row of the type information as the host is told it.
struct ExpectedType {
    const char* name;
    std::int32_t dataType;
    // LONGBLOB has -1 here, and the test through the host's own result set reads that value back
    // unchanged.
    std::int32_t precision;
    const char* literalQuote; // prefix and suffix
    const char* createParams;
    bool caseSensitive;
    bool unsignedAttribute;
    bool autoIncrement;
    // Usually the same as name; BINARY is the exception, its local name being "VARBINARY".
    const char* localName;
    // The two scales span -308 to 308 for DECIMAL and DOUBLE and -38 to 38 for FLOAT; types
    // outside the decimal and floating-point ones have 0 for both.
    std::int32_t minimumScale;
    std::int32_t maximumScale;
};

const char* const integerParams = "[(M)] [UNSIGNED] [ZEROFILL]";
const char* const decimalParams = "[(M[,D])] [ZEROFILL]";
const char* const floatParams = "[(M,D)] [ZEROFILL]";

// The order is part of the expectation, because row i is compared with entry i. It is not sorted
// by type code: DECIMAL (3) stands before NUMERIC (2). A type added or removed also changes the
// count of 34 in the test of the host's own result set, and a new first or last entry changes the
// names checked there.
const ExpectedType expectedTypes[] = {
    {"BIT", -7, 1, "", "", true, false, false, "BIT", 0, 0},
    {"BOOL", -7, 1, "", "", true, false, false, "BOOL", 0, 0},
    {"TINYINT", -6, 3, "", integerParams, false, true, true, "TINYINT", 0, 0},
    {"BIGINT", -5, 19, "", integerParams, false, true, true, "BIGINT", 0, 0},
    {"LONG VARBINARY", -4, 16777215, "'", "", true, false, false, "LONG VARBINARY", 0, 0},
    {"MEDIUMBLOB", -4, 16777215, "'", "", true, false, false, "MEDIUMBLOB", 0, 0},
    {"LONGBLOB", -4, -1, "'", "", true, false, false, "LONGBLOB", 0, 0},
    {"BLOB", -4, 65535, "'", "", true, false, false, "BLOB", 0, 0},
    {"TINYBLOB", -4, 255, "'", "", true, false, false, "TINYBLOB", 0, 0},
    {"VARBINARY", -3, 255, "'", "(M)", true, false, false, "VARBINARY", 0, 0},
    {"BINARY", -2, 255, "'", "(M)", true, false, false, "VARBINARY", 0, 0},
    {"LONG VARCHAR", -1, 16777215, "'", "", false, false, false, "LONG VARCHAR", 0, 0},
    {"MEDIUMTEXT", -1, 16777215, "'", "", false, false, false, "MEDIUMTEXT", 0, 0},
    {"LONGTEXT", -1, 16777215, "'", "", false, false, false, "LONGTEXT", 0, 0},
    {"TEXT", -1, 65535, "'", "", false, false, false, "TEXT", 0, 0},
    {"TINYTEXT", -1, 255, "'", "", false, false, false, "TINYTEXT", 0, 0},
    {"CHAR", 1, 255, "'", "(M)", false, false, false, "CHAR", 0, 0},
    {"DECIMAL", 3, 17, "", decimalParams, false, false, true, "DECIMAL", -308, 308},
    {"NUMERIC", 2, 17, "", decimalParams, false, false, true, "NUMERIC", -308, 308},
    {"INTEGER", 4, 10, "", integerParams, false, true, true, "INTEGER", 0, 0},
    {"INT", 4, 10, "", integerParams, false, true, true, "INT", 0, 0},
    {"MEDIUMINT", 4, 7, "", integerParams, false, true, true, "MEDIUMINT", 0, 0},
    {"SMALLINT", 5, 5, "", integerParams, false, true, true, "SMALLINT", 0, 0},
    {"FLOAT", 7, 10, "", floatParams, false, false, true, "FLOAT", -38, 38},
    {"DOUBLE", 8, 17, "", floatParams, false, false, true, "DOUBLE", -308, 308},
    {"DOUBLE PRECISION", 8, 17, "", floatParams, false, false, true, "DOUBLE PRECISION", -308, 308},
    {"REAL", 8, 17, "", floatParams, false, false, true, "REAL", -308, 308},
    {"VARCHAR", 12, 255, "'", "(M)", false, false, false, "VARCHAR", 0, 0},
    {"ENUM", 12, 65535, "'", "", false, false, false, "ENUM", 0, 0},
    {"SET", 12, 64, "'", "", false, false, false, "SET", 0, 0},
    {"DATE", 91, 0, "'", "", false, false, false, "DATE", 0, 0},
    {"TIME", 92, 0, "'", "", false, false, false, "TIME", 0, 0},
    {"DATETIME", 93, 0, "'", "", false, false, false, "DATETIME", 0, 0},
    {"TIMESTAMP", 93, 0, "'", "[(M)]", false, false, false, "TIMESTAMP", 0, 0},
};

// Value is deduced from the argument, so the caller's type is part of the check: std::int16_t{1}
// demands a 16-bit integer, and a 32-bit 1 fails on the type.
template <typename Value>
void expectValue(const std::vector<ovra::Any>& row, std::size_t k, Value value) {
    EXPECT_EQ(row[k].getValueType(), ovra::typeOf<Value>()) << "column " << k;
    EXPECT_EQ(row[k].get<Value>(), value) << "column " << k;
}

TEST_F(CatalogQueries, TypeInformationIsTheTypeTable) {
    metaData->getTypeInfo();
    // The columns left out of the list, 1, 4, 5, 6 and 13, are the ones takeRows checks for being
    // text. Those listed are skipped there and get their type checked by expectValue below.
    const Rows rows = handed(14, {2, 3, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18});
    // Fatal, since the loop indexes expectedTypes by row number and must not run past its end.
    ASSERT_EQ(rows.size(), std::size(expectedTypes));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ExpectedType& type = expectedTypes[i];
        const std::vector<ovra::Any>& row = rows[i];
        SCOPED_TRACE(type.name);
        // Eighteen columns plus the void element 0, which makes the index equal to the column
        // number. The direct accesses in expectValue rely on this length.
        ASSERT_EQ(row.size(), 19u);
        EXPECT_EQ(textAt(row, 1), type.name);
        expectValue(row, 2, type.dataType);
        expectValue(row, 3, type.precision);
        // Empty texts are empty strings, never void.
        EXPECT_EQ(textAt(row, 4), type.literalQuote);
        EXPECT_EQ(textAt(row, 5), type.literalQuote);
        EXPECT_EQ(textAt(row, 6), type.createParams);
        // This and the other columns compared with a literal have the same value for every type,
        // so ExpectedType has no field for them.
        expectValue(row, 7, std::int16_t{1});
        expectValue(row, 8, type.caseSensitive);
        expectValue(row, 9, std::int16_t{3});
        expectValue(row, 10, type.unsignedAttribute);
        expectValue(row, 11, false);
        expectValue(row, 12, type.autoIncrement);
        EXPECT_EQ(textAt(row, 13), type.localName);
        expectValue(row, 14, type.minimumScale);
        expectValue(row, 15, type.maximumScale);
        expectValue(row, 16, std::int32_t{0});
        expectValue(row, 17, std::int32_t{0});
        expectValue(row, 18, std::int32_t{10});
    }
}

// Mend: the host service missing or incomplete is an SQLException naming it.
class Unanswered : public ovra::WeakImplHelper<ovra::XInitialization> {
public:
    // Never to be reached: the driver has to notice that the object offers no XResultSet before it
    // hands over any rows.
    void initialize(const ovra::Sequence<ovra::Any>&) override { ADD_FAILURE() << "initialised"; }
};

TEST(MetaDataResultSetService, MissingOrIncompleteServiceIsAnSqlErrorNamingIt) {
    // Needed here because this suite does not use the CatalogQueries fixture, and getColumns below
    // asks for the schema.
    createMetaDataSchema();
    using Constructor = std::function<ovra::Reference<ovra::XInterface>()>;
    // A service that is not registered and one whose factory returns null must give the same
    // message. The last two cases return a real object that lacks one of the two interfaces the
    // driver needs.
    const struct {
        const char* what;
        Constructor make; // empty: the service is not registered
        const char* fault;
    } cases[] = {
        {"not registered", nullptr, "cannot be created"},
        {"creates nothing", [] { return ovra::Reference<ovra::XInterface>(); }, "cannot be created"},
        {"without XResultSet",
         [] { return ovra::Reference<ovra::XInterface>(static_cast<ovra::XInitialization*>(new Unanswered)); },
         "offers no XResultSet"},
        {"without XInitialization",
         [] { return ovra::Reference<ovra::XInterface>(static_cast<tolq::XResultSet*>(new RowlessResultSet<>)); },
         "offers no XInitialization"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new service manager for each case, so that no registration is left over from the case
        // before.
        const ovra::Reference<ovra::XMultiServiceFactory> manager = ovra::createServiceManager();
        // An empty function means that nothing is registered. The factory captures its own copy of
        // make, so it does not refer back to the table of cases.
        if (c.make) {
            ovra::Reference<ovra::XServiceRegistry>(manager, ovra::Query)
                ->registerService(ovra::String::fromAscii(metaDataResultSetService),
                                  [make = c.make](const auto&, const auto&) { return make(); });
        }
        // Connecting and fetching the metadata object must work without the service; the error is
        // due only when a query needs a result set.
        const ovra::Reference<tolq::XConnection> connection = connectToTestServer(createDriverWith(manager));
        const ovra::Reference<tolq::XDatabaseMetaData> metaData = metaDataOf(connection);
        // getVersionColumns belongs here although it has no rows to deliver, as it too needs a
        // result set from the service.
        const std::pair<const char*, std::function<void()>> queries[] = {
            {"getCatalogs", [&] { metaData->getCatalogs(); }},
            {"getColumns", [&] { metaData->getColumns({}, fromUtf8(metaSchema), {}, {}); }},
            {"getTableTypes", [&] { metaData->getTableTypes(); }},
            {"getTypeInfo", [&] { metaData->getTypeInfo(); }},
            {"getVersionColumns", [&] { metaData->getVersionColumns({}, {}, {}); }},
        };
        for (const auto& [name, query] : queries) {
            const tolq::SQLException error = sqlErrorOf(query);
            // For the first case and query the message reads: ODatabaseMetaData::getCatalogs: the
            // host service, its name in quotes, cannot be created, and a full stop.
            EXPECT_EQ(toUtf8(error.Message), std::string("ODatabaseMetaData::") + name + ": the host service \"" +
                                                 metaDataResultSetService + "\" " + c.fault + ".");
            // The exception must carry the metadata object that was asked as its source.
            EXPECT_TRUE(ovra::sameObject(error.Context.get(), metaData.get())) << name;
        }
    }
}

// An exception thrown while the service is being made differs from a service that is missing: it
// must reach the caller with its type and text unchanged, not turned into the SQLException of the
// test above.
TEST(MetaDataResultSetService, FailingServiceConstructorPassesItsException) {
    const ovra::Reference<ovra::XMultiServiceFactory> manager = ovra::createServiceManager();
    ovra::Reference<ovra::XServiceRegistry>(manager, ovra::Query)
        ->registerService(ovra::String::fromAscii(metaDataResultSetService),
                          [](const auto&, const auto&) -> ovra::Reference<ovra::XInterface> {
                              throw ovra::RuntimeException(fromUtf8("no rows today"), {});
                          });
    const ovra::Reference<tolq::XConnection> connection = connectToTestServer(createDriverWith(manager));
    const ovra::Reference<tolq::XDatabaseMetaData> metaData = metaDataOf(connection);
    // The SQLException handler exists to tell a converted exception from the original one; the
    // test passes only through the second handler.
    try {
        metaData->getTypeInfo();
        ADD_FAILURE() << "no exception";
    } catch (const tolq::SQLException& error) {
        ADD_FAILURE() << "the service's exception became an SQLException: " << describe(error);
    } catch (const ovra::RuntimeException& error) {
        EXPECT_EQ(toUtf8(error.Message), "no rows today");
    }
}

// The same queries through the host's own metadata result set, read the way a host reads them.
TEST(HostMetaDataResultSet, ServesTheRowsOfCatalogQueries) {
    createMetaDataSchema();
    // No recording driver is passed here, so the rows go into a result set that can really be
    // stepped through.
    const ovra::Reference<tolq::XConnection> connection = connectToTestServer();
    const ovra::Reference<tolq::XDatabaseMetaData> metaData = metaDataOf(connection);

    const ovra::Reference<tolq::XResultSet> tables =
        metaData->getTables({}, fromUtf8(metaSchema), {}, hostStrings({"TABLE", "VIEW"}));
    // The same object seen through its row interface: next() on tables moves the cursor, and
    // tableRow reads the row it stands on.
    const ovra::Reference<tolq::XRow> tableRow = as<tolq::XRow>(tables);
    std::vector<std::string> names;
    while (tables->next()) names.push_back(toUtf8(tableRow->getString(3)));
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"customer_names", "customers", "orders"}));

    const ovra::Reference<tolq::XResultSet> columns = metaData->getColumns({}, fromUtf8(metaSchema), fromUtf8("orders"), {});
    const ovra::Reference<tolq::XRow> columnRow = as<tolq::XRow>(columns);
    // The cursor starts before the first row, so next() has to succeed before anything is read.
    // Columns come in table order, which makes the first one order_no.
    ASSERT_TRUE(columns->next());
    EXPECT_EQ(toUtf8(columnRow->getString(4)), "order_no");
    EXPECT_EQ(columnRow->getInt(5), tolq::DataType::INTEGER);

    const ovra::Reference<tolq::XResultSet> types = metaData->getTypeInfo();
    const ovra::Reference<tolq::XRow> typeRow = as<tolq::XRow>(types);
    std::vector<std::string> typeNames;
    while (types->next()) {
        typeNames.push_back(toUtf8(typeRow->getString(1)));
        // An empty string and a null both read as "", so wasNull has to tell them apart. It speaks
        // of the last value read and must follow getString(4) directly.
        if (typeNames.back() == "INTEGER") {
            EXPECT_EQ(toUtf8(typeRow->getString(4)), "");
            EXPECT_FALSE(typeRow->wasNull()) << "INTEGER's literal prefix is empty, not null";
        }
        if (typeNames.back() == "LONGBLOB") {
            EXPECT_EQ(typeRow->getInt(3), -1);
        }
        EXPECT_EQ(typeRow->getInt(18), 10);
    }
    // The number of entries in expectedTypes. Fatal, because front and back may not be called on
    // an empty vector.
    ASSERT_EQ(typeNames.size(), 34u);
    EXPECT_EQ(typeNames.front(), "BIT");
    EXPECT_EQ(typeNames.back(), "TIMESTAMP");
}

} // namespace
