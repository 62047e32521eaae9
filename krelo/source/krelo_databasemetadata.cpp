/*
 * Answers the host's questions about the database, its limits and its catalog by asking
 * Connector/C++'s metadata object, with a few answers from fixed data. Scalar questions run
 * through askClient, which holds the owning connection, enters the error boundary and then takes
 * the client lock that guards calls on the shared metadata object. Catalog questions run through
 * catalogQuery, which makes the host's result set first, copies the client's rows under the lock
 * and fills the host's object outside it. Results built from the driver's own data take the
 * shorter path of ownRowsResult. The connection is referenced weakly, so these paths first check
 * that it still exists.
 */
#include "krelo_databasemetadata.hpp"

#include "krelo_connection.hpp"
#include "krelo_conversions.hpp"
#include "krelo_typeinfo.hpp"

#include <tolq/helperservices.hpp>

#include <cppconn/resultset.h>

#include <cstring>
#include <list>

namespace connectivity::krelo {

namespace {

// Stands in for an empty name pattern.
constexpr char wildcard[] = "%";

namespace MetaDataKind = tolq::helper::MetaDataKind;

// One table type the driver reports, with the server version from which getTableTypes lists it.
struct TableType {
    const char* name;
    std::int32_t lowestServerVersion; // major * 10000 + minor * 100 + patch
};
// The threshold 50000 is 5 * 10000 + 0 * 100 + 0, that is 5.0.0. A server reporting 49999 is given
// TABLE alone, one reporting 50000 is given TABLE and VIEW. A lowest version of 0 lets a type
// through for every server.
constexpr TableType tableTypes[] = {{"TABLE", 0}, {"VIEW", 50000}};

// The host's result-set types in Connector/C++'s numbering.
int toClientResultSetType(std::int32_t setType) {
    // Translated case by case, so the numbers of the two interfaces need not agree. A value that
    // is neither of the two scrollable types, even one the host does not define, is asked about as
    // forward-only.
    switch (setType) {
    case tolq::ResultSetType::SCROLL_INSENSITIVE: return sql::ResultSet::TYPE_SCROLL_INSENSITIVE;
    case tolq::ResultSetType::SCROLL_SENSITIVE: return sql::ResultSet::TYPE_SCROLL_SENSITIVE;
    default: return sql::ResultSet::TYPE_FORWARD_ONLY;
    }
}

// Only UPDATABLE maps to an updatable result set; any other value counts as read-only.
int toClientConcurrency(std::int32_t concurrency) {
    return concurrency == tolq::ResultSetConcurrency::UPDATABLE ? sql::ResultSet::CONCUR_UPDATABLE
                                                                : sql::ResultSet::CONCUR_READ_ONLY;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order written here. As
// clientMetaData is fetched through clientLock, clientLock has to be declared before it. The
// metadata pointer is fetched once, under the lock, and reused by every later question.
ODatabaseMetaData::ODatabaseMetaData(OConnection& owner)
    : connection(&owner, static_cast<tolq::XConnection*>(&owner)),
      clientLock(owner.getSettings().clientLock),
      clientMetaData(clientLock->run([&] { return owner.getSettings().clientConnection->getMetaData(); })),
      encoding(owner.getSettings().encoding),
      connectionUrl(owner.getSettings().connectionUrl) {}

// Turns the weak reference into a held connection for the length of one call. When the owner is
// gone the held value tests false and ensureNotDisposed is given true. Callers keep the result in
// a local variable, as dropping it early would no longer keep the connection for the rest of the
// call.
WeakObject<OConnection>::Held ODatabaseMetaData::holdConnection() const {
    WeakObject<OConnection>::Held held = connection.get();
    ensureNotDisposed(!held);
    return held;
}

// The single path for questions with a scalar answer: work receives the client's metadata object
// and its result is handed back. Work must return a value of its own, not a reference into client
// data, since the lock has been released by the time the caller sees the result.
template <typename Work>
decltype(auto) ODatabaseMetaData::askClient(const char* operationName, Work&& work) {
    // Not used by name below, but it has to live until the return: clientMetaData came from this
    // connection and is used while work runs.
    const auto held = holdConnection();
    // The lock is taken inside the boundary, so an exception thrown by work has already left the
    // locked section when it reaches withinBoundary.
    return withinBoundary(operationName, context(), encoding, AllClauses,
                          [&] { return clientLock->run([&] { return work(*clientMetaData); }); });
}

// The member's type is a template parameter, so client methods that return their text by value and
// those that return a reference both fit. An overloaded client method would not, as its type could
// not be deduced.
template <typename Member>
ovra::String ODatabaseMetaData::askString(const char* operationName, Member member) {
    // The conversion to the host's string is part of the work, so text returned by reference is
    // copied while the lock is still held.
    return askClient(operationName,
                     [&](sql::DatabaseMetaData& client) { return toHostString((client.*member)(), encoding); });
}

// The client's limits are unsigned, the host's signed with 32 bits. Values up to 2147483647 pass
// unchanged; larger ones wrap, so 4294967295 arrives as -1.
std::int32_t ODatabaseMetaData::askInteger(const char* operationName,
                                           unsigned int (sql::DatabaseMetaData::*member)()) {
    return askClient(operationName,
                     [&](sql::DatabaseMetaData& client) { return static_cast<std::int32_t>((client.*member)()); });
}

// The parameter's exact type picks the overload without arguments where the client has several of
// one name.
bool ODatabaseMetaData::askBoolean(const char* operationName, bool (sql::DatabaseMetaData::*member)()) {
    return askClient(operationName, [&](sql::DatabaseMetaData& client) { return (client.*member)(); });
}

// Passes argument on as it is, so the caller has to translate it into Connector/C++'s numbering
// first, as askAboutResultSetType and supportsTransactionIsolationLevel do.
bool ODatabaseMetaData::askBooleanAbout(const char* operationName, bool (sql::DatabaseMetaData::*member)(int),
                                        int argument) {
    return askClient(operationName, [&](sql::DatabaseMetaData& client) { return (client.*member)(argument); });
}

// Translates the host's result-set type before asking; a type the client has no match for gets the
// answer for forward-only.
bool ODatabaseMetaData::askAboutResultSetType(const char* operationName, bool (sql::DatabaseMetaData::*member)(int),
                                              std::int32_t setType) {
    return askBooleanAbout(operationName, member, toClientResultSetType(setType));
}

// The delegated answers: each asks the Connector/C++ method of its own name.
#define KRELO_STRING_ANSWER(method) \
    ovra::String ODatabaseMetaData::method() { return askString(#method, &sql::DatabaseMetaData::method); }
// The method's name serves three times: as the host method defined, as the client method asked
// and, as text, as the operation name. It therefore fits only where both interfaces use the same
// name.
#define KRELO_INTEGER_ANSWER(method) \
    std::int32_t ODatabaseMetaData::method() { return askInteger(#method, &sql::DatabaseMetaData::method); }
// For yes-or-no questions without arguments; those about a result-set type need the next macro,
// because their argument has to be translated.
#define KRELO_BOOLEAN_ANSWER(method) \
    bool ODatabaseMetaData::method() { return askBoolean(#method, &sql::DatabaseMetaData::method); }
// Defines a method with one parameter, setType, which goes through toClientResultSetType on its
// way to the client.
#define KRELO_RESULT_SET_TYPE_ANSWER(method)                                          \
    bool ODatabaseMetaData::method(std::int32_t setType) {                            \
        return askAboutResultSetType(#method, &sql::DatabaseMetaData::method, setType); \
    }

// Each line below defines one host method. None of these answers is cached: every call holds the
// connection, takes the client lock and asks again. A question whose arguments or result need
// other treatment is written out by hand further down.
KRELO_STRING_ANSWER(getUserName)
KRELO_STRING_ANSWER(getDatabaseProductName)
KRELO_STRING_ANSWER(getDatabaseProductVersion)
KRELO_STRING_ANSWER(getSQLKeywords)
KRELO_STRING_ANSWER(getNumericFunctions)
KRELO_STRING_ANSWER(getStringFunctions)
KRELO_STRING_ANSWER(getSystemFunctions)
KRELO_STRING_ANSWER(getTimeDateFunctions)
KRELO_STRING_ANSWER(getSearchStringEscape)
KRELO_STRING_ANSWER(getExtraNameCharacters)
KRELO_STRING_ANSWER(getSchemaTerm)
KRELO_STRING_ANSWER(getProcedureTerm)
KRELO_STRING_ANSWER(getCatalogTerm)
KRELO_STRING_ANSWER(getCatalogSeparator)

KRELO_INTEGER_ANSWER(getMaxBinaryLiteralLength)
KRELO_INTEGER_ANSWER(getMaxCharLiteralLength)
KRELO_INTEGER_ANSWER(getMaxColumnNameLength)
KRELO_INTEGER_ANSWER(getMaxColumnsInGroupBy)
KRELO_INTEGER_ANSWER(getMaxColumnsInIndex)
KRELO_INTEGER_ANSWER(getMaxColumnsInOrderBy)
KRELO_INTEGER_ANSWER(getMaxColumnsInSelect)
KRELO_INTEGER_ANSWER(getMaxColumnsInTable)
KRELO_INTEGER_ANSWER(getMaxConnections)
KRELO_INTEGER_ANSWER(getMaxCursorNameLength)
KRELO_INTEGER_ANSWER(getMaxIndexLength)
KRELO_INTEGER_ANSWER(getMaxSchemaNameLength)
KRELO_INTEGER_ANSWER(getMaxProcedureNameLength)
KRELO_INTEGER_ANSWER(getMaxCatalogNameLength)
KRELO_INTEGER_ANSWER(getMaxRowSize)
KRELO_INTEGER_ANSWER(getMaxStatementLength)
KRELO_INTEGER_ANSWER(getMaxStatements)
KRELO_INTEGER_ANSWER(getMaxTableNameLength)
KRELO_INTEGER_ANSWER(getMaxTablesInSelect)
KRELO_INTEGER_ANSWER(getMaxUserNameLength)

KRELO_BOOLEAN_ANSWER(allProceduresAreCallable)
KRELO_BOOLEAN_ANSWER(allTablesAreSelectable)
KRELO_BOOLEAN_ANSWER(isReadOnly)
KRELO_BOOLEAN_ANSWER(nullsAreSortedHigh)
KRELO_BOOLEAN_ANSWER(nullsAreSortedLow)
KRELO_BOOLEAN_ANSWER(nullsAreSortedAtStart)
KRELO_BOOLEAN_ANSWER(nullsAreSortedAtEnd)
KRELO_BOOLEAN_ANSWER(usesLocalFiles)
KRELO_BOOLEAN_ANSWER(usesLocalFilePerTable)
KRELO_BOOLEAN_ANSWER(supportsMixedCaseIdentifiers)
KRELO_BOOLEAN_ANSWER(storesUpperCaseIdentifiers)
KRELO_BOOLEAN_ANSWER(storesLowerCaseIdentifiers)
KRELO_BOOLEAN_ANSWER(storesMixedCaseIdentifiers)
KRELO_BOOLEAN_ANSWER(supportsMixedCaseQuotedIdentifiers)
KRELO_BOOLEAN_ANSWER(storesUpperCaseQuotedIdentifiers)
KRELO_BOOLEAN_ANSWER(storesLowerCaseQuotedIdentifiers)
KRELO_BOOLEAN_ANSWER(storesMixedCaseQuotedIdentifiers)
KRELO_BOOLEAN_ANSWER(supportsAlterTableWithAddColumn)
KRELO_BOOLEAN_ANSWER(supportsAlterTableWithDropColumn)
KRELO_BOOLEAN_ANSWER(supportsColumnAliasing)
KRELO_BOOLEAN_ANSWER(nullPlusNonNullIsNull)
KRELO_BOOLEAN_ANSWER(supportsTypeConversion)
KRELO_BOOLEAN_ANSWER(supportsTableCorrelationNames)
KRELO_BOOLEAN_ANSWER(supportsDifferentTableCorrelationNames)
KRELO_BOOLEAN_ANSWER(supportsExpressionsInOrderBy)
KRELO_BOOLEAN_ANSWER(supportsOrderByUnrelated)
KRELO_BOOLEAN_ANSWER(supportsGroupBy)
KRELO_BOOLEAN_ANSWER(supportsGroupByUnrelated)
KRELO_BOOLEAN_ANSWER(supportsGroupByBeyondSelect)
KRELO_BOOLEAN_ANSWER(supportsLikeEscapeClause)
KRELO_BOOLEAN_ANSWER(supportsMultipleResultSets)
KRELO_BOOLEAN_ANSWER(supportsMultipleTransactions)
KRELO_BOOLEAN_ANSWER(supportsNonNullableColumns)
KRELO_BOOLEAN_ANSWER(supportsMinimumSQLGrammar)
KRELO_BOOLEAN_ANSWER(supportsCoreSQLGrammar)
KRELO_BOOLEAN_ANSWER(supportsExtendedSQLGrammar)
KRELO_BOOLEAN_ANSWER(supportsANSI92EntryLevelSQL)
KRELO_BOOLEAN_ANSWER(supportsANSI92IntermediateSQL)
KRELO_BOOLEAN_ANSWER(supportsANSI92FullSQL)
KRELO_BOOLEAN_ANSWER(supportsIntegrityEnhancementFacility)
KRELO_BOOLEAN_ANSWER(supportsOuterJoins)
KRELO_BOOLEAN_ANSWER(supportsFullOuterJoins)
KRELO_BOOLEAN_ANSWER(supportsLimitedOuterJoins)
KRELO_BOOLEAN_ANSWER(isCatalogAtStart)
KRELO_BOOLEAN_ANSWER(supportsSchemasInDataManipulation)
KRELO_BOOLEAN_ANSWER(supportsSchemasInProcedureCalls)
KRELO_BOOLEAN_ANSWER(supportsSchemasInTableDefinitions)
KRELO_BOOLEAN_ANSWER(supportsSchemasInIndexDefinitions)
KRELO_BOOLEAN_ANSWER(supportsSchemasInPrivilegeDefinitions)
KRELO_BOOLEAN_ANSWER(supportsCatalogsInDataManipulation)
KRELO_BOOLEAN_ANSWER(supportsCatalogsInProcedureCalls)
KRELO_BOOLEAN_ANSWER(supportsCatalogsInTableDefinitions)
KRELO_BOOLEAN_ANSWER(supportsCatalogsInIndexDefinitions)
KRELO_BOOLEAN_ANSWER(supportsCatalogsInPrivilegeDefinitions)
KRELO_BOOLEAN_ANSWER(supportsPositionedDelete)
KRELO_BOOLEAN_ANSWER(supportsPositionedUpdate)
KRELO_BOOLEAN_ANSWER(supportsSelectForUpdate)
KRELO_BOOLEAN_ANSWER(supportsStoredProcedures)
KRELO_BOOLEAN_ANSWER(supportsSubqueriesInComparisons)
KRELO_BOOLEAN_ANSWER(supportsSubqueriesInExists)
KRELO_BOOLEAN_ANSWER(supportsSubqueriesInIns)
KRELO_BOOLEAN_ANSWER(supportsSubqueriesInQuantifieds)
KRELO_BOOLEAN_ANSWER(supportsCorrelatedSubqueries)
KRELO_BOOLEAN_ANSWER(supportsUnion)
KRELO_BOOLEAN_ANSWER(supportsUnionAll)
KRELO_BOOLEAN_ANSWER(supportsOpenCursorsAcrossCommit)
KRELO_BOOLEAN_ANSWER(supportsOpenCursorsAcrossRollback)
KRELO_BOOLEAN_ANSWER(supportsOpenStatementsAcrossCommit)
KRELO_BOOLEAN_ANSWER(supportsOpenStatementsAcrossRollback)
KRELO_BOOLEAN_ANSWER(doesMaxRowSizeIncludeBlobs)
KRELO_BOOLEAN_ANSWER(supportsTransactions)
KRELO_BOOLEAN_ANSWER(supportsDataDefinitionAndDataManipulationTransactions)
KRELO_BOOLEAN_ANSWER(supportsDataManipulationTransactionsOnly)
KRELO_BOOLEAN_ANSWER(dataDefinitionCausesTransactionCommit)
KRELO_BOOLEAN_ANSWER(dataDefinitionIgnoredInTransactions)
KRELO_BOOLEAN_ANSWER(supportsBatchUpdates)

KRELO_RESULT_SET_TYPE_ANSWER(supportsResultSetType)
KRELO_RESULT_SET_TYPE_ANSWER(ownUpdatesAreVisible)
KRELO_RESULT_SET_TYPE_ANSWER(ownDeletesAreVisible)
KRELO_RESULT_SET_TYPE_ANSWER(ownInsertsAreVisible)
KRELO_RESULT_SET_TYPE_ANSWER(othersUpdatesAreVisible)
KRELO_RESULT_SET_TYPE_ANSWER(othersDeletesAreVisible)
KRELO_RESULT_SET_TYPE_ANSWER(othersInsertsAreVisible)
KRELO_RESULT_SET_TYPE_ANSWER(updatesAreDetected)
KRELO_RESULT_SET_TYPE_ANSWER(deletesAreDetected)
KRELO_RESULT_SET_TYPE_ANSWER(insertsAreDetected)

#undef KRELO_STRING_ANSWER
#undef KRELO_INTEGER_ANSWER
#undef KRELO_BOOLEAN_ANSWER
#undef KRELO_RESULT_SET_TYPE_ANSWER

// What is no host level is asked about as TRANSACTION_NONE, as
// getDefaultTransactionIsolation reads it back.
bool ODatabaseMetaData::supportsTransactionIsolationLevel(std::int32_t level) {
    // The level is translated before askClient is entered, so neither the connection check nor the
    // client lock covers that step; it needs neither, being a pure table lookup.
    return askBooleanAbout("supportsTransactionIsolationLevel",
                           &sql::DatabaseMetaData::supportsTransactionIsolationLevel,
                           toClientIsolation(level, sql::TRANSACTION_NONE));
}

// Asks the client once and keeps the answer, by double-checked locking: the flag is tested without
// the mutex first and again under it. After the first success, calls neither take a lock nor check
// the connection.
ovra::String ODatabaseMetaData::getIdentifierQuoteString() {
    // The acquire load pairs with the release store below: whoever sees the flag set also sees the
    // finished string. With a relaxed load here, a thread could read identifierQuote while it is
    // still being written.
    if (quoteCached.load(std::memory_order_acquire)) return identifierQuote;
    // One asker at a time; a failed ask leaves the flag clear for the next caller.
    std::lock_guard<std::mutex> guard(quoteMutex);
    // Tested again because another thread may have filled the string while this one waited for the
    // mutex. Relaxed order is enough, as the mutex already orders the two.
    if (!quoteCached.load(std::memory_order_relaxed)) {
        // Takes the client lock while quoteMutex is held. Code that already runs under the client
        // lock must therefore not call this method, or two threads could wait for each other.
        identifierQuote = askString("getIdentifierQuoteString", &sql::DatabaseMetaData::getIdentifierQuoteString);
        // Set only after the string is complete, and the string is not written again afterwards;
        // that is what lets readers skip the mutex.
        quoteCached.store(true, std::memory_order_release);
    }
    // Still under quoteMutex, which the guard releases after the returned string has been made.
    return identifierQuote;
}

// Answers from the member set at construction, without asking the client or checking that the
// connection still exists.
ovra::String ODatabaseMetaData::getURL() { return connectionUrl; }

ovra::String ODatabaseMetaData::getDriverName() { return ovra::String::fromAscii("MySQL Connector/Kivolo"); }

ovra::String ODatabaseMetaData::getDriverVersion() {
    // Built on the first call and shared by later ones; the language makes this initialisation
    // happen once even when threads race for it.
    static const ovra::String version = ovra::String::fromAscii("0.9.2");
    return version;
}

std::int32_t ODatabaseMetaData::getDriverMajorVersion() { return 1; }

std::int32_t ODatabaseMetaData::getDriverMinorVersion() { return 0; }

bool ODatabaseMetaData::supportsConvert(std::int32_t, std::int32_t) {
    return askClient("ODatabaseMetaData::supportsConvert",
                     [](sql::DatabaseMetaData& client) { return client.supportsConvert(); });
}

// A client level the host has no counterpart for comes back as NONE, through toHostIsolation.
std::int32_t ODatabaseMetaData::getDefaultTransactionIsolation() {
    return askClient("ODatabaseMetaData::getDefaultTransactionIsolation", [](sql::DatabaseMetaData& client) {
        return toHostIsolation(client.getDefaultTransactionIsolation());
    });
}

// Two translations, each with its own fallback: an unknown set type is asked about as
// forward-only, an unknown concurrency as read-only. Both run inside the work and so under the
// client lock.
bool ODatabaseMetaData::supportsResultSetConcurrency(std::int32_t setType, std::int32_t concurrency) {
    return askClient("ODatabaseMetaData::supportsResultSetConcurrency", [&](sql::DatabaseMetaData& client) {
        return client.supportsResultSetConcurrency(toClientResultSetType(setType), toClientConcurrency(concurrency));
    });
}

// The temporary returned by holdConnection lives until the returned Reference has been built from
// its pointer, so the connection cannot disappear between the check and the hand-over. The cast
// selects the XConnection base the host expects.
ovra::Reference<tolq::XConnection> ODatabaseMetaData::getConnection() {
    return static_cast<tolq::XConnection*>(holdConnection().object);
}

// ---- Catalog queries -------------------------------------------------------

sql::SQLString ODatabaseMetaData::toClientCatalog(const ovra::Any& catalog) const {
    // An Any without a value, meaning no catalog was given, becomes an empty client string;
    // stringFromAny is only called when there is something to read.
    return catalog.hasValue() ? sql::SQLString(toClientString(stringFromAny(catalog), encoding)) : sql::SQLString();
}

// For arguments that name one object. An empty name stays empty here, whereas toClientPattern
// would turn it into a wildcard and widen the question.
sql::SQLString ODatabaseMetaData::toClientName(const ovra::String& name) const {
    return sql::SQLString(toClientString(name, encoding));
}

// For arguments matched as LIKE patterns. An empty pattern becomes the wildcard and matches any
// name; a pattern that is not empty is passed on unchanged, so its own wildcards keep their
// meaning.
sql::SQLString ODatabaseMetaData::toClientPattern(const ovra::String& pattern) const {
    std::string text = toClientString(pattern, encoding);
    return text.empty() ? sql::SQLString(wildcard) : sql::SQLString(std::move(text));
}

// Hands the rows to the host's object and returns it. Both references belong to the same object:
// initialization is the interface that takes the data, resultSet the one callers read from. The
// rows are moved, so the caller's are used up.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::HostResultSet::fill(std::int32_t kind, Rows rows) {
    initialization->initialize(tolq::helper::metaDataResultArguments(kind, ovra::Sequence<Row>(std::move(rows))));
    return resultSet;
}

// Makes the host's result set, still without rows, and checks that it offers both interfaces fill
// needs. Callers do this before they gather rows, so a host without the service fails before the
// server is asked anything.
ODatabaseMetaData::HostResultSet ODatabaseMetaData::createHostResultSet(const char* operationName,
                                                                        OConnection& owner) {
    const ovra::String serviceName(tolq::helper::DATABASE_METADATA_RESULT_SET_SERVICE);
    const ovra::Reference<ovra::XMultiServiceFactory> serviceManager = owner.getServiceManager();
    // A missing service manager is treated like a service that cannot be created: both leave the
    // reference empty and end in the same message.
    const ovra::Reference<ovra::XInterface> created =
        serviceManager.is() ? serviceManager->createInstance(serviceName) : ovra::Reference<ovra::XInterface>();
    // Both interface queries run before anything is checked, so they may start from an empty
    // reference; the checks below decide what went wrong.
    HostResultSet host{ovra::Reference<tolq::XResultSet>(created, ovra::Query), {}};
    host.initialization = ovra::Reference<ovra::XInitialization>(host.resultSet, ovra::Query);
    // Tested in the order the references depend on each other, so the message names the first step
    // that failed. If created is empty the other two are empty as well, and the message says the
    // service cannot be created.
    const char* fault = !created.is()               ? "cannot be created"
                        : !host.resultSet.is()      ? "offers no XResultSet"
                        : !host.initialization.is() ? "offers no XInitialization"
                                                    : nullptr;
    // The message reads as the operation name, a colon, the quoted service name and the fault, for
    // example: ODatabaseMetaData::getTables: the host service "..." offers no XResultSet.
    if (fault) {
        ovra::StringBuilder message;
        message.appendAscii(operationName)
            .appendAscii(": the host service \"")
            .append(serviceName)
            .appendAscii("\" ")
            .appendAscii(fault)
            .appendAscii(".");
        raiseDriverError(message.makeString(), context(), 0);
    }
    return host;
}

// Copies a client result into host rows and deletes it on return, having taken ownership of it. It
// has to run under the client lock, as each step here calls into Connector/C++. The rules name, by
// the client's column numbers, a column whose value can drop the row and one holding type codes.
ODatabaseMetaData::Rows ODatabaseMetaData::copyRows(std::unique_ptr<sql::ResultSet> clientResult,
                                                    ColumnRules rules) const {
    Rows rows;
    // No result from the client counts as a result without rows, so the host gets an empty result
    // set, not an error.
    if (!clientResult) return rows;
    const unsigned columnCount = clientResult->getMetaData()->getColumnCount();
    while (clientResult->next()) {
        Row row;
        // One place more than the client has columns, for the empty element put in front.
        row.vector().reserve(columnCount + 1);
        // The host's rows start with an empty element at index 0. With it, the client's column n,
        // counted from 1, stands at index n of the row; without it every column would be read one
        // place off.
        row.push_back(ovra::Any());
        bool dropped = false;
        // Stops at the first column that drops the row, so the rest of that row is not fetched.
        for (unsigned column = 1; column <= columnCount && !dropped; ++column) {
            const sql::SQLString text = clientResult->getString(column);
            // The comparison is exact, in lower case. A schema column with any other name falls
            // through to the branches below and is copied like the rest. A type code arrives as
            // text: "4" is read as the integer 4, mapped to the host's code and stored as a
            // number, not a string.
            if (column == rules.schemaNameColumn && text.asStdString() == "information_schema")
                dropped = true;
            else if (column == rules.typeCodeColumn)
                row.push_back(ovra::Any(toHostDataType(leadingInt32(text.asStdString()))));
            else
                row.push_back(ovra::Any(toHostString(text, encoding)));
        }
        // A dropped row is discarded whole, with the columns already copied into it.
        if (!dropped) rows.push_back(std::move(row));
    }
    return rows;
}

// The common path of the catalog questions. The query callable gets the client's metadata object
// and returns a raw result pointer, which a unique_ptr takes over at once, so it is deleted even
// if copying fails halfway. The callables convert their arguments themselves, so conversion errors
// too arise inside the boundary.
template <typename Query>
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::catalogQuery(const char* operationName, std::int32_t kind,
                                                                  ColumnRules rules, Query&& query) {
    // Held to the end of the method, as both the owner passed on here and the client's metadata
    // object depend on the connection.
    const auto held = holdConnection();
    HostResultSet host = createHostResultSet(operationName, *held.object);
    Rows rows = withinBoundary(operationName, context(), encoding, AllClauses, [&] {
        // The client's rows are copied and deleted under the lock; the host's
        // result set is made and filled outside it.
        return clientLock->run(
            [&] { return copyRows(std::unique_ptr<sql::ResultSet>(query(*clientMetaData)), rules); });
    });
    // Reached only when every row has been copied; an exception before this leaves without a
    // half-filled result set getting out.
    return host.fill(kind, std::move(rows));
}

// Like catalogQuery but for rows the driver builds itself: no client call, hence neither the
// client lock nor the boundary. The builder is given the held connection, and a builder that wants
// to call the client would have to take the lock on its own.
template <typename BuildRows>
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::ownRowsResult(const char* operationName, std::int32_t kind,
                                                                   BuildRows&& buildRows) {
    const auto held = holdConnection();
    HostResultSet host = createHostResultSet(operationName, *held.object);
    return host.fill(kind, buildRows(*held.object));
}

// No column rules, so every catalog the client lists is passed on, with its values as text.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getCatalogs() {
    return catalogQuery("ODatabaseMetaData::getCatalogs", MetaDataKind::CATALOGS, {},
                        [](sql::DatabaseMetaData& client) { return client.getCatalogs(); });
}

// Column 1 holds the schema name. If the client lists information_schema and shop, the host sees
// one row, an empty element followed by shop.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getSchemas() {
    return catalogQuery("ODatabaseMetaData::getSchemas", MetaDataKind::SCHEMAS, {.schemaNameColumn = 1},
                        [](sql::DatabaseMetaData& client) { return client.getSchemas(); });
}

// Schema and table are exact names, and only the column argument is a pattern: left empty, it asks
// about all columns of the one table.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getColumnPrivileges(const ovra::Any& catalog,
                                                                         const ovra::String& schema,
                                                                         const ovra::String& table,
                                                                         const ovra::String& columnNamePattern) {
    return catalogQuery("ODatabaseMetaData::getColumnPrivileges", MetaDataKind::COLUMN_PRIVILEGES, {},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getColumnPrivileges(toClientCatalog(catalog), toClientName(schema),
                                                              toClientName(table), toClientPattern(columnNamePattern));
                        });
}

// All three text arguments are patterns, so leaving them empty asks for the columns of all tables.
// Column 5 carries the type code, which has to reach the host in its own numbering.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getColumns(const ovra::Any& catalog,
                                                                const ovra::String& schemaPattern,
                                                                const ovra::String& tableNamePattern,
                                                                const ovra::String& columnNamePattern) {
    return catalogQuery("ODatabaseMetaData::getColumns", MetaDataKind::COLUMNS, {.typeCodeColumn = 5},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getColumns(toClientCatalog(catalog), toClientPattern(schemaPattern),
                                                     toClientPattern(tableNamePattern),
                                                     toClientPattern(columnNamePattern));
                        });
}

ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getTables(const ovra::Any& catalog,
                                                               const ovra::String& schemaPattern,
                                                               const ovra::String& tableNamePattern,
                                                               const ovra::Sequence<ovra::String>& types) {
    // Converted once before the query starts. The callable refers to this list, which outlives it
    // because catalogQuery returns only after the query has run. No types given means an empty
    // list is passed.
    std::list<sql::SQLString> clientTypes;
    for (const ovra::String& type : types) clientTypes.push_back(toClientName(type));
    // The schema name is column 2 here, not 1 as in getSchemas, since the catalog comes first.
    // Tables of information_schema are left out, in line with getSchemas hiding that schema.
    return catalogQuery("ODatabaseMetaData::getTables", MetaDataKind::TABLES, {.schemaNameColumn = 2},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getTables(toClientCatalog(catalog), toClientPattern(schemaPattern),
                                                    toClientPattern(tableNamePattern), clientTypes);
                        });
}

// Answered from the driver's own table and the server's version, without a catalog query.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getTableTypes() {
    return ownRowsResult("ODatabaseMetaData::getTableTypes", MetaDataKind::TABLE_TYPES, [this](OConnection& owner) {
        const std::int32_t serverVersion = owner.getMysqlVersion();
        Rows rows;
        for (const TableType& type : tableTypes) {
            // The version from getMysqlVersion has to be in the same major * 10000 + minor * 100 +
            // patch form as the table, or this comparison means nothing.
            if (serverVersion < type.lowestServerVersion) continue;
            // The same layout as copyRows makes: an empty element first, then column 1 with the
            // name.
            rows.push_back(Row{ovra::Any(), ovra::Any(toHostString(type.name, std::strlen(type.name), encoding))});
        }
        return rows;
    });
}

// Schema and procedure are both patterns, so empty ones ask for every procedure in reach of the
// catalog argument.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getProcedures(const ovra::Any& catalog,
                                                                   const ovra::String& schemaPattern,
                                                                   const ovra::String& procedureNamePattern) {
    return catalogQuery("ODatabaseMetaData::getProcedures", MetaDataKind::PROCEDURES, {},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getProcedures(toClientCatalog(catalog), toClientPattern(schemaPattern),
                                                        toClientPattern(procedureNamePattern));
                        });
}

// Keys are asked for one table, so schema and table go through toClientName; an empty name is not
// widened to the wildcard.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getExportedKeys(const ovra::Any& catalog,
                                                                     const ovra::String& schema,
                                                                     const ovra::String& table) {
    return catalogQuery("ODatabaseMetaData::getExportedKeys", MetaDataKind::EXPORTED_KEYS, {},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getExportedKeys(toClientCatalog(catalog), toClientName(schema),
                                                          toClientName(table));
                        });
}

ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getImportedKeys(const ovra::Any& catalog,
                                                                     const ovra::String& schema,
                                                                     const ovra::String& table) {
    return catalogQuery("ODatabaseMetaData::getImportedKeys", MetaDataKind::IMPORTED_KEYS, {},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getImportedKeys(toClientCatalog(catalog), toClientName(schema),
                                                          toClientName(table));
                        });
}

ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getPrimaryKeys(const ovra::Any& catalog,
                                                                    const ovra::String& schema,
                                                                    const ovra::String& table) {
    return catalogQuery("ODatabaseMetaData::getPrimaryKeys", MetaDataKind::PRIMARY_KEYS, {},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getPrimaryKeys(toClientCatalog(catalog), toClientName(schema),
                                                         toClientName(table));
                        });
}

// Unique and approximate go to the client untouched; no filtering by them happens in the driver.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getIndexInfo(const ovra::Any& catalog,
                                                                  const ovra::String& schema,
                                                                  const ovra::String& table, bool unique,
                                                                  bool approximate) {
    return catalogQuery("ODatabaseMetaData::getIndexInfo", MetaDataKind::INDEX_INFO, {},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getIndexInfo(toClientCatalog(catalog), toClientName(schema),
                                                       toClientName(table), unique, approximate);
                        });
}

// Unlike getColumnPrivileges, the table is a pattern here, so one call can cover many tables.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getTablePrivileges(const ovra::Any& catalog,
                                                                        const ovra::String& schemaPattern,
                                                                        const ovra::String& tableNamePattern) {
    return catalogQuery("ODatabaseMetaData::getTablePrivileges", MetaDataKind::TABLE_PRIVILEGES, {},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getTablePrivileges(toClientCatalog(catalog), toClientPattern(schemaPattern),
                                                             toClientPattern(tableNamePattern));
                        });
}

// Two complete sets of names, the primary side first and the foreign side second. They have the
// same types throughout, so swapping them would compile and ask the reverse question.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getCrossReference(
    const ovra::Any& primaryCatalog, const ovra::String& primarySchema, const ovra::String& primaryTable,
    const ovra::Any& foreignCatalog, const ovra::String& foreignSchema, const ovra::String& foreignTable) {
    return catalogQuery("ODatabaseMetaData::getCrossReference", MetaDataKind::CROSS_REFERENCE, {},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getCrossReference(toClientCatalog(primaryCatalog),
                                                            toClientName(primarySchema), toClientName(primaryTable),
                                                            toClientCatalog(foreignCatalog),
                                                            toClientName(foreignSchema), toClientName(foreignTable));
                        });
}

// Scope is passed as the host's number without translation, unlike result-set types and isolation
// levels.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getBestRowIdentifier(const ovra::Any& catalog,
                                                                          const ovra::String& schema,
                                                                          const ovra::String& table,
                                                                          std::int32_t scope, bool nullable) {
    return catalogQuery("ODatabaseMetaData::getBestRowIdentifier", MetaDataKind::BEST_ROW_IDENTIFIER, {},
                        [&](sql::DatabaseMetaData& client) {
                            return client.getBestRowIdentifier(toClientCatalog(catalog), toClientName(schema),
                                                               toClientName(table), scope, nullable);
                        });
}

// An empty result set whatever the arguments. The connection must still exist and the host's
// service must still be available, as ownRowsResult checks both.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getVersionColumns(const ovra::Any&, const ovra::String&,
                                                                       const ovra::String&) {
    return ownRowsResult("ODatabaseMetaData::getVersionColumns", MetaDataKind::VERSION_COLUMNS,
                         [](OConnection&) { return Rows(); });
}

// The rows come from the driver's static type table, so they are the same for every server and
// need no query.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getTypeInfo() {
    return ownRowsResult("ODatabaseMetaData::getTypeInfo", MetaDataKind::TYPE_INFO, [this](OConnection&) {
        // Measures the text with strlen, so each text field of a table entry has to point to a
        // terminated string; a null pointer is not allowed even where there is nothing to say.
        const auto text = [this](const char* value) {
            return ovra::Any(toHostString(value, std::strlen(value), encoding));
        };
        Rows rows;
        rows.reserve(typeTableEntryCount);
        // The table ends with an entry whose typeName is null; the entry count above only sizes
        // the reservation. Without that last entry the loop would run past the table.
        for (const TypeTableEntry* type = typeTable; type->typeName; ++type) {
            // Position is meaning here: the host reads these by column number, with typeName at 1,
            // dataType at 2 and numPrecRadix at 18, behind the empty element at 0. dataType is
            // stored as the table has it, without toHostDataType, so a new entry needs the host's
            // code.
            rows.push_back(Row{ovra::Any(),
                               text(type->typeName),
                               ovra::Any(type->dataType),
                               ovra::Any(type->precision),
                               text(type->literalPrefix),
                               text(type->literalSuffix),
                               text(type->createParams),
                               ovra::Any(type->nullable),
                               ovra::Any(type->caseSensitive),
                               ovra::Any(type->searchable),
                               ovra::Any(type->unsignedAttribute),
                               ovra::Any(type->fixedPrecScale),
                               ovra::Any(type->autoIncrement),
                               text(type->localTypeName),
                               ovra::Any(type->minimumScale),
                               ovra::Any(type->maximumScale),
                               ovra::Any(type->sqlDataType),
                               ovra::Any(type->sqlDatetimeSub),
                               ovra::Any(type->numPrecRadix)});
        }
        return rows;
    });
}

ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getProcedureColumns(const ovra::Any&, const ovra::String&,
                                                                         const ovra::String&, const ovra::String&) {
    return {};
}

// Raises the feature-not-implemented error for any arguments, before any check of the connection;
// no result set is made.
ovra::Reference<tolq::XResultSet> ODatabaseMetaData::getUDTs(const ovra::Any&, const ovra::String&,
                                                             const ovra::String&, const ovra::Sequence<std::int32_t>&) {
    raiseFeatureNotImplemented("ODatabaseMetaData::getUDTs", context());
}

} // namespace connectivity::krelo
