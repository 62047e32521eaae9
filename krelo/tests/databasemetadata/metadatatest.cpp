/*
 * Provides the tools shared by the metadata tests: a service that records what the driver hands
 * over, a schema to query, a list of metadata questions, and helpers to load the driver and check
 * rows. A driver made by createDriverWith on the recorder's service manager gets a recording
 * result set, whose initialize stores its arguments in a shared log. A test then runs a query and
 * takes the rows, which checks their kind and shape and empties the log. Set-up that fails throws,
 * while unexpected rows are reported to googletest and replaced by an empty or -1 result.
 */
#include "metadatatest.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace krelo::testing {

// Shared through shared_ptr by the recorder, the registered factory and the result sets it makes,
// so none of them depends on another still being alive. The mutex guards both the list and the
// count.
struct RecordingServices::Log {
    std::mutex mutex;
    std::vector<HandedResult> handed;
    // Only ever goes up; taking results empties handed but leaves this alone. A test can thus
    // compare two readings to show that no result set was initialised in between.
    int initializeCalls = 0;
};

namespace {

// Records its one initialize; the cursor never finds a row.
class RecordingResultSet : public RowlessResultSet<ovra::XInitialization> {
public:
    explicit RecordingResultSet(std::shared_ptr<RecordingServices::Log> log) : log(std::move(log)) {}

    void initialize(const ovra::Sequence<ovra::Any>& arguments) override {
        // One lock covers the count and the list, so a reader never sees one updated without the
        // other.
        std::lock_guard<std::mutex> guard(log->mutex);
        ++log->initializeCalls;
        log->handed.push_back(HandedResult{arguments});
    }

private:
    std::shared_ptr<RecordingServices::Log> log;
};

} // namespace

// An EXPECT does not end the function, so a wrong argument count returns -1 explicitly. That is no
// kind a test asks for, and the comparison in takeRows fails as well.
std::int32_t HandedResult::kind() const {
    EXPECT_EQ(arguments.size(), 2u) << "initialize takes the kind and the rows";
    if (arguments.size() != 2) return -1;
    EXPECT_EQ(arguments[0].getValueType(), ovra::typeOf<std::int32_t>()) << "the kind is no 32-bit integer";
    // Stays -1 if the value cannot be extracted as a 32-bit integer.
    std::int32_t kind = -1;
    arguments[0].extract(kind);
    return kind;
}

// Returns no rows when the arguments are malformed. The failure is recorded first, so a test that
// expects an empty result cannot pass by this route.
std::vector<std::vector<ovra::Any>> HandedResult::rows() const {
    std::vector<std::vector<ovra::Any>> rows;
    if (arguments.size() != 2) {
        ADD_FAILURE() << "initialize takes the kind and the rows, got " << arguments.size() << " arguments";
        return rows;
    }
    ovra::Sequence<ovra::Sequence<ovra::Any>> handed;
    // The declared type is compared first, and the value is unpacked only if it matches; either
    // step failing means the driver built the rows in another form.
    if (arguments[1].getValueType() != ovra::typeOf<ovra::Sequence<ovra::Sequence<ovra::Any>>>() ||
        !arguments[1].extract(handed)) {
        ADD_FAILURE() << "the rows are no sequence of sequences of values";
        return rows;
    }
    // Element 0 is kept, so that an index into the row stays the column number.
    for (const ovra::Sequence<ovra::Any>& row : handed) rows.push_back(row.vector());
    return rows;
}

// Registers the recording result set in a service manager of its own, under the name by which the
// driver asks the host for its metadata result set.
RecordingServices::RecordingServices() : log(std::make_shared<Log>()), manager(ovra::createServiceManager()) {
    const ovra::Reference<ovra::XServiceRegistry> registry(manager, ovra::Query);
    // Without a registry nothing could be recorded, so this throws instead of leaving each test to
    // fail on an empty log.
    if (!registry.is()) throw std::runtime_error("the host's service manager takes no registrations");
    // The factory captures a copy of the shared pointer and not this, so it remains usable after
    // the recorder is gone. It ignores the arguments passed to it: the kind and the rows arrive
    // later through initialize.
    registry->registerService(ovra::String::fromAscii(metaDataResultSetService),
                              [log = log](const ovra::Reference<ovra::XMultiServiceFactory>&,
                                          const ovra::Sequence<ovra::Any>&) {
                                  // The object offers XInitialization as well as XResultSet; the
                                  // cast settles through which of the two XInterface is reached.
                                  return ovra::Reference<ovra::XInterface>(
                                      static_cast<tolq::XResultSet*>(new RecordingResultSet(log)));
                              });
}

// Returns the newest result and discards older ones with it, so two queries in a row leave only
// the second to look at. With an empty log it reports a failure and returns a result without
// arguments.
HandedResult RecordingServices::takeLast() {
    std::lock_guard<std::mutex> guard(log->mutex);
    if (log->handed.empty()) {
        ADD_FAILURE() << "the metadata result set was not initialised";
        return {};
    }
    // Copied before the list is cleared, because clearing destroys the element that back() refers
    // to.
    HandedResult last = log->handed.back();
    log->handed.clear();
    return last;
}

std::vector<std::vector<ovra::Any>> RecordingServices::takeRows(std::int32_t kind,
                                                               std::initializer_list<std::size_t> nonText) {
    const HandedResult result = takeLast();
    // Not fatal, so a wrong kind does not hide what is wrong with the rows.
    EXPECT_EQ(result.kind(), kind);
    std::vector<std::vector<ovra::Any>> rows = result.rows();
    // A fatal failure in there ends just that function, and the rows are returned all the same.
    // That is why textAt checks its index again.
    expectRowShape(rows, nonText);
    return rows;
}

int RecordingServices::initializeCalls() const {
    std::lock_guard<std::mutex> guard(log->mutex);
    return log->initializeCalls;
}

// Runs the script once per process, even with several threads; if it throws, the next call tries
// again. The statements depend on their order: customers must exist before orders can refer to it,
// and the account before it is granted anything. Since existing objects are kept, a changed
// definition reaches a server only after the old object has been dropped there. Several tests
// compare exact columns, keys and names, so they have to change together with it.
void createMetaDataSchema() {
    static std::once_flag created;
    std::call_once(created, [] {
        // IF NOT EXISTS throughout: every test process runs this, and the
        // objects of an earlier run are kept.
        runAsRoot(
            "CREATE DATABASE IF NOT EXISTS krelo_dbmeta CHARACTER SET utf8mb4;"
            "CREATE TABLE IF NOT EXISTS krelo_dbmeta.customers ("
            "  id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, born DATE,"
            "  UNIQUE KEY customers_name (name)) ENGINE=InnoDB;"
            "CREATE TABLE IF NOT EXISTS krelo_dbmeta.orders ("
            "  order_no INT NOT NULL, line SMALLINT NOT NULL, customer_id INT NOT NULL,"
            "  amount DECIMAL(10,2), note TEXT,"
            "  PRIMARY KEY (order_no, line), KEY orders_customer (customer_id),"
            "  CONSTRAINT orders_customer_fk FOREIGN KEY (customer_id) REFERENCES krelo_dbmeta.customers (id)"
            ") ENGINE=InnoDB;"
            "CREATE VIEW IF NOT EXISTS krelo_dbmeta.customer_names AS SELECT name FROM krelo_dbmeta.customers;"
            "CREATE PROCEDURE IF NOT EXISTS krelo_dbmeta.count_orders(OUT total INT)"
            "  SELECT COUNT(*) INTO total FROM krelo_dbmeta.orders;"
            "CREATE USER IF NOT EXISTS 'krelo_dbmeta_reader'@'127.0.0.1';"
            "GRANT SELECT ON krelo_dbmeta.customers TO 'krelo_dbmeta_reader'@'127.0.0.1';"
            "GRANT SELECT (amount) ON krelo_dbmeta.orders TO 'krelo_dbmeta_reader'@'127.0.0.1';");
    });
}

ovra::Reference<tolq::XConnection> connectAsReader(const ovra::Reference<tolq::XDriver>& driver) {
    const std::string url = "tolq:krelo:127.0.0.1:" + std::to_string(testServer().port) + "/" + metaSchema;
    ovra::Reference<tolq::XConnection> connection =
        driver->connect(fromUtf8(url), {property("user", std::string(readerAccount)), property("password", std::string())});
    // A null connection is how connect declines a URL, so it is turned into an exception before
    // anyone uses it.
    if (!connection.is()) throw std::runtime_error("the driver refused " + url);
    return connection;
}

// Makes one entry from a method name: the name twice as text and a function that calls it.
// ASK(supportsResultSetType, 1004) calls m.supportsResultSetType(1004), and without further
// arguments the call has empty parentheses. The function captures nothing and takes the metadata
// object as parameter, so the list serves any connection; the answer is discarded.
#define ASK(method, ...) {#method, #method, [](tolq::XDatabaseMetaData& m) { (void)m.method(__VA_ARGS__); }}
// Differs from ASK in the second text alone, which gets the class prefix:
// ASK_NAMED(supportsConvert, 4, 12) gives "supportsConvert" and
// "ODatabaseMetaData::supportsConvert".
#define ASK_NAMED(method, ...) \
    {#method, "ODatabaseMetaData::" #method, [](tolq::XDatabaseMetaData& m) { (void)m.method(__VA_ARGS__); }}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<Question>& delegatedQuestions() {
    static const std::vector<Question> questions = {
        ASK(allProceduresAreCallable),
        ASK(allTablesAreSelectable),
        ASK(getUserName),
        ASK(isReadOnly),
        ASK(nullsAreSortedHigh),
        ASK(nullsAreSortedLow),
        ASK(nullsAreSortedAtStart),
        ASK(nullsAreSortedAtEnd),
        ASK(getDatabaseProductName),
        ASK(getDatabaseProductVersion),
        ASK(usesLocalFiles),
        ASK(usesLocalFilePerTable),
        ASK(supportsMixedCaseIdentifiers),
        ASK(storesUpperCaseIdentifiers),
        ASK(storesLowerCaseIdentifiers),
        ASK(storesMixedCaseIdentifiers),
        ASK(supportsMixedCaseQuotedIdentifiers),
        ASK(storesUpperCaseQuotedIdentifiers),
        ASK(storesLowerCaseQuotedIdentifiers),
        ASK(storesMixedCaseQuotedIdentifiers),
        ASK(getIdentifierQuoteString),
        ASK(getSQLKeywords),
        ASK(getNumericFunctions),
        ASK(getStringFunctions),
        ASK(getSystemFunctions),
        ASK(getTimeDateFunctions),
        ASK(getSearchStringEscape),
        ASK(getExtraNameCharacters),
        ASK(supportsAlterTableWithAddColumn),
        ASK(supportsAlterTableWithDropColumn),
        ASK(supportsColumnAliasing),
        ASK(nullPlusNonNullIsNull),
        ASK(supportsTypeConversion),
        ASK_NAMED(supportsConvert, 4, 12),
        ASK(supportsTableCorrelationNames),
        ASK(supportsDifferentTableCorrelationNames),
        ASK(supportsExpressionsInOrderBy),
        ASK(supportsOrderByUnrelated),
        ASK(supportsGroupBy),
        ASK(supportsGroupByUnrelated),
        ASK(supportsGroupByBeyondSelect),
        ASK(supportsLikeEscapeClause),
        ASK(supportsMultipleResultSets),
        ASK(supportsMultipleTransactions),
        ASK(supportsNonNullableColumns),
        ASK(supportsMinimumSQLGrammar),
        ASK(supportsCoreSQLGrammar),
        ASK(supportsExtendedSQLGrammar),
        ASK(supportsANSI92EntryLevelSQL),
        ASK(supportsANSI92IntermediateSQL),
        ASK(supportsANSI92FullSQL),
        ASK(supportsIntegrityEnhancementFacility),
        ASK(supportsOuterJoins),
        ASK(supportsFullOuterJoins),
        ASK(supportsLimitedOuterJoins),
        ASK(getSchemaTerm),
        ASK(getProcedureTerm),
        ASK(getCatalogTerm),
        ASK(isCatalogAtStart),
        ASK(getCatalogSeparator),
        ASK(supportsSchemasInDataManipulation),
        ASK(supportsSchemasInProcedureCalls),
        ASK(supportsSchemasInTableDefinitions),
        ASK(supportsSchemasInIndexDefinitions),
        ASK(supportsSchemasInPrivilegeDefinitions),
        ASK(supportsCatalogsInDataManipulation),
        ASK(supportsCatalogsInProcedureCalls),
        ASK(supportsCatalogsInTableDefinitions),
        ASK(supportsCatalogsInIndexDefinitions),
        ASK(supportsCatalogsInPrivilegeDefinitions),
        ASK(supportsPositionedDelete),
        ASK(supportsPositionedUpdate),
        ASK(supportsSelectForUpdate),
        ASK(supportsStoredProcedures),
        ASK(supportsSubqueriesInComparisons),
        ASK(supportsSubqueriesInExists),
        ASK(supportsSubqueriesInIns),
        ASK(supportsSubqueriesInQuantifieds),
        ASK(supportsCorrelatedSubqueries),
        ASK(supportsUnion),
        ASK(supportsUnionAll),
        ASK(supportsOpenCursorsAcrossCommit),
        ASK(supportsOpenCursorsAcrossRollback),
        ASK(supportsOpenStatementsAcrossCommit),
        ASK(supportsOpenStatementsAcrossRollback),
        ASK(getMaxBinaryLiteralLength),
        ASK(getMaxCharLiteralLength),
        ASK(getMaxColumnNameLength),
        ASK(getMaxColumnsInGroupBy),
        ASK(getMaxColumnsInIndex),
        ASK(getMaxColumnsInOrderBy),
        ASK(getMaxColumnsInSelect),
        ASK(getMaxColumnsInTable),
        ASK(getMaxConnections),
        ASK(getMaxCursorNameLength),
        ASK(getMaxIndexLength),
        ASK(getMaxSchemaNameLength),
        ASK(getMaxProcedureNameLength),
        ASK(getMaxCatalogNameLength),
        ASK(getMaxRowSize),
        ASK(doesMaxRowSizeIncludeBlobs),
        ASK(getMaxStatementLength),
        ASK(getMaxStatements),
        ASK(getMaxTableNameLength),
        ASK(getMaxTablesInSelect),
        ASK(getMaxUserNameLength),
        ASK_NAMED(getDefaultTransactionIsolation),
        ASK(supportsTransactions),
        ASK(supportsTransactionIsolationLevel, 8),
        ASK(supportsDataDefinitionAndDataManipulationTransactions),
        ASK(supportsDataManipulationTransactionsOnly),
        ASK(dataDefinitionCausesTransactionCommit),
        ASK(dataDefinitionIgnoredInTransactions),
        ASK(supportsResultSetType, 1004),
        ASK_NAMED(supportsResultSetConcurrency, 1004, 1007),
        ASK(ownUpdatesAreVisible, 1004),
        ASK(ownDeletesAreVisible, 1004),
        ASK(ownInsertsAreVisible, 1004),
        ASK(othersUpdatesAreVisible, 1004),
        ASK(othersDeletesAreVisible, 1004),
        ASK(othersInsertsAreVisible, 1004),
        ASK(updatesAreDetected, 1004),
        ASK(deletesAreDetected, 1004),
        ASK(insertsAreDetected, 1004),
        ASK(supportsBatchUpdates),
    };
    return questions;
}

#undef ASK
#undef ASK_NAMED

// The manager given here is the one the component is loaded with, and so decides which metadata
// result set the driver gets: the recording one, a deliberately broken one or none.
ovra::Reference<tolq::XDriver> createDriverWith(const ovra::Reference<ovra::XMultiServiceFactory>& manager,
                                                const std::string& path) {
    std::string error;
    // The name must match the implementation name the component knows itself by; otherwise no
    // factory comes back, and the loader's text in error goes into the exception.
    const ovra::Reference<ovra::XSingleServiceFactory> factory = ovra::loadComponentFactory(
        path, ovra::String::fromAscii("com.vesk.orlin.comp.tolq.krelo.KreloDriver"), manager, &error);
    if (!factory.is()) throw std::runtime_error("loading the driver component failed: " + error);
    // createInstance returns a general interface, so the object is asked for XDriver; if it has
    // none, the reference is empty and the next line throws.
    ovra::Reference<tolq::XDriver> driver(factory->createInstance(), ovra::Query);
    if (!driver.is()) throw std::runtime_error("the component's factory made no XDriver");
    return driver;
}

// Checks the form the rows share, whatever the query. The fatal check for an empty row leaves the
// whole function, because row[0] could not be read after it.
void expectRowShape(const std::vector<std::vector<ovra::Any>>& rows, std::initializer_list<std::size_t> nonText) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<ovra::Any>& row = rows[r];
        ASSERT_FALSE(row.empty()) << "row " << r;
        // Columns are numbered from 1, so element 0 is a filler that must carry no value.
        EXPECT_FALSE(row[0].hasValue()) << "element 0 of row " << r << " is not void";
        EXPECT_EQ(row.size(), rows[0].size()) << "row " << r << " differs in length from row 0";
        for (std::size_t k = 1; k < row.size(); ++k) {
            // Exempt columns are not looked at here at all; the test that lists them has to check
            // their type itself. With {5}, as for getColumns, columns 1 to 4 and those from 6 on
            // must be strings.
            if (std::find(nonText.begin(), nonText.end(), k) != nonText.end()) continue;
            // A void element fails too, since its type is not that of a string: the driver has to
            // send an empty text as an empty string.
            EXPECT_EQ(row[k].getValueType(), ovra::typeOf<ovra::String>()) << "row " << r << ", column " << k;
        }
    }
}

// Returns an empty string after a failure. The failure is already recorded by then, so a caller
// that expects "" does not pass by accident.
std::string textAt(const std::vector<ovra::Any>& row, std::size_t index) {
    if (index >= row.size()) {
        ADD_FAILURE() << "the row has no element " << index;
        return {};
    }
    ovra::String text;
    EXPECT_TRUE(row[index].getValueType() == ovra::typeOf<ovra::String>() && row[index].extract(text))
        << "element " << index << " holds no string";
    return toUtf8(text);
}

// Keeps the order and duplicates of the rows, which the index test relies on when it expects
// "PRIMARY" twice. No rows give an empty list.
std::vector<std::string> column(const std::vector<std::vector<ovra::Any>>& rows, std::size_t index) {
    std::vector<std::string> texts;
    for (const std::vector<ovra::Any>& row : rows) texts.push_back(textAt(row, index));
    return texts;
}

ovra::Reference<tolq::XDatabaseMetaData> metaDataOf(const ovra::Reference<tolq::XConnection>& connection) {
    ovra::Reference<tolq::XDatabaseMetaData> metaData = connection->getMetaData();
    // Throws because googletest's fatal assertions cannot be used in a function that returns a
    // value.
    if (!metaData.is()) throw std::runtime_error("the connection handed out no metadata");
    return metaData;
}

} // namespace krelo::testing
