#pragma once

// The host's database metadata for one connection: scalar answers delegated
// to Connector/C++, catalog queries copied row by row into the host's
// metadata result set, and the driver's own type table.

#include "krelo_clientlock.hpp"
#include "krelo_lifetime.hpp"
#include "krelo_tools.hpp"

#include <ovra/implbase.hpp>
#include <tolq/databasemetadata.hpp>
#include <tolq/helperservices.hpp>

// metadata.h uses sql::Connection without declaring it.
#include <cppconn/connection.h>
#include <cppconn/metadata.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace connectivity::krelo {

class OConnection;

// Answers about the server and its catalog for one connection. It does not
// keep the connection alive: it holds it weakly and, for the length of each
// call that needs it, hard; once the connection object is gone those calls
// raise DisposedException. A closed connection still answers, since its
// server connection stays open until the object is destroyed.
class ODatabaseMetaData final : public ovra::WeakImplHelper<tolq::XDatabaseMetaData> {
public:
    // Asks the connection's Connector/C++ connection for its metadata; a
    // Connector/C++ failure leaves the constructor.
    explicit ODatabaseMetaData(OConnection& connection);

    bool allProceduresAreCallable() override;
    bool allTablesAreSelectable() override;
    ovra::String getURL() override;
    ovra::String getUserName() override;
    bool isReadOnly() override;
    bool nullsAreSortedHigh() override;
    bool nullsAreSortedLow() override;
    bool nullsAreSortedAtStart() override;
    bool nullsAreSortedAtEnd() override;
    ovra::String getDatabaseProductName() override;
    ovra::String getDatabaseProductVersion() override;
    ovra::String getDriverName() override;
    ovra::String getDriverVersion() override;
    std::int32_t getDriverMajorVersion() override;
    std::int32_t getDriverMinorVersion() override;
    bool usesLocalFiles() override;
    bool usesLocalFilePerTable() override;
    bool supportsMixedCaseIdentifiers() override;
    bool storesUpperCaseIdentifiers() override;
    bool storesLowerCaseIdentifiers() override;
    bool storesMixedCaseIdentifiers() override;
    bool supportsMixedCaseQuotedIdentifiers() override;
    bool storesUpperCaseQuotedIdentifiers() override;
    bool storesLowerCaseQuotedIdentifiers() override;
    bool storesMixedCaseQuotedIdentifiers() override;
    ovra::String getIdentifierQuoteString() override;
    ovra::String getSQLKeywords() override;
    ovra::String getNumericFunctions() override;
    ovra::String getStringFunctions() override;
    ovra::String getSystemFunctions() override;
    ovra::String getTimeDateFunctions() override;
    ovra::String getSearchStringEscape() override;
    ovra::String getExtraNameCharacters() override;
    bool supportsAlterTableWithAddColumn() override;
    bool supportsAlterTableWithDropColumn() override;
    bool supportsColumnAliasing() override;
    bool nullPlusNonNullIsNull() override;
    bool supportsTypeConversion() override;
    bool supportsConvert(std::int32_t fromType, std::int32_t toType) override;
    bool supportsTableCorrelationNames() override;
    bool supportsDifferentTableCorrelationNames() override;
    bool supportsExpressionsInOrderBy() override;
    bool supportsOrderByUnrelated() override;
    bool supportsGroupBy() override;
    bool supportsGroupByUnrelated() override;
    bool supportsGroupByBeyondSelect() override;
    bool supportsLikeEscapeClause() override;
    bool supportsMultipleResultSets() override;
    bool supportsMultipleTransactions() override;
    bool supportsNonNullableColumns() override;
    bool supportsMinimumSQLGrammar() override;
    bool supportsCoreSQLGrammar() override;
    bool supportsExtendedSQLGrammar() override;
    bool supportsANSI92EntryLevelSQL() override;
    bool supportsANSI92IntermediateSQL() override;
    bool supportsANSI92FullSQL() override;
    bool supportsIntegrityEnhancementFacility() override;
    bool supportsOuterJoins() override;
    bool supportsFullOuterJoins() override;
    bool supportsLimitedOuterJoins() override;
    ovra::String getSchemaTerm() override;
    ovra::String getProcedureTerm() override;
    ovra::String getCatalogTerm() override;
    bool isCatalogAtStart() override;
    ovra::String getCatalogSeparator() override;
    bool supportsSchemasInDataManipulation() override;
    bool supportsSchemasInProcedureCalls() override;
    bool supportsSchemasInTableDefinitions() override;
    bool supportsSchemasInIndexDefinitions() override;
    bool supportsSchemasInPrivilegeDefinitions() override;
    bool supportsCatalogsInDataManipulation() override;
    bool supportsCatalogsInProcedureCalls() override;
    bool supportsCatalogsInTableDefinitions() override;
    bool supportsCatalogsInIndexDefinitions() override;
    bool supportsCatalogsInPrivilegeDefinitions() override;
    bool supportsPositionedDelete() override;
    bool supportsPositionedUpdate() override;
    bool supportsSelectForUpdate() override;
    bool supportsStoredProcedures() override;
    bool supportsSubqueriesInComparisons() override;
    bool supportsSubqueriesInExists() override;
    bool supportsSubqueriesInIns() override;
    bool supportsSubqueriesInQuantifieds() override;
    bool supportsCorrelatedSubqueries() override;
    bool supportsUnion() override;
    bool supportsUnionAll() override;
    bool supportsOpenCursorsAcrossCommit() override;
    bool supportsOpenCursorsAcrossRollback() override;
    bool supportsOpenStatementsAcrossCommit() override;
    bool supportsOpenStatementsAcrossRollback() override;
    std::int32_t getMaxBinaryLiteralLength() override;
    std::int32_t getMaxCharLiteralLength() override;
    std::int32_t getMaxColumnNameLength() override;
    std::int32_t getMaxColumnsInGroupBy() override;
    std::int32_t getMaxColumnsInIndex() override;
    std::int32_t getMaxColumnsInOrderBy() override;
    std::int32_t getMaxColumnsInSelect() override;
    std::int32_t getMaxColumnsInTable() override;
    std::int32_t getMaxConnections() override;
    std::int32_t getMaxCursorNameLength() override;
    std::int32_t getMaxIndexLength() override;
    std::int32_t getMaxSchemaNameLength() override;
    std::int32_t getMaxProcedureNameLength() override;
    std::int32_t getMaxCatalogNameLength() override;
    std::int32_t getMaxRowSize() override;
    bool doesMaxRowSizeIncludeBlobs() override;
    std::int32_t getMaxStatementLength() override;
    std::int32_t getMaxStatements() override;
    std::int32_t getMaxTableNameLength() override;
    std::int32_t getMaxTablesInSelect() override;
    std::int32_t getMaxUserNameLength() override;
    std::int32_t getDefaultTransactionIsolation() override;
    bool supportsTransactions() override;
    bool supportsTransactionIsolationLevel(std::int32_t level) override;
    bool supportsDataDefinitionAndDataManipulationTransactions() override;
    bool supportsDataManipulationTransactionsOnly() override;
    bool dataDefinitionCausesTransactionCommit() override;
    bool dataDefinitionIgnoredInTransactions() override;
    ovra::Reference<tolq::XResultSet> getProcedures(const ovra::Any& catalog, const ovra::String& schemaPattern,
                                                    const ovra::String& procedureNamePattern) override;
    ovra::Reference<tolq::XResultSet> getProcedureColumns(const ovra::Any& catalog, const ovra::String& schemaPattern,
                                                          const ovra::String& procedureNamePattern,
                                                          const ovra::String& columnNamePattern) override;
    ovra::Reference<tolq::XResultSet> getTables(const ovra::Any& catalog, const ovra::String& schemaPattern,
                                                const ovra::String& tableNamePattern,
                                                const ovra::Sequence<ovra::String>& types) override;
    ovra::Reference<tolq::XResultSet> getSchemas() override;
    ovra::Reference<tolq::XResultSet> getCatalogs() override;
    ovra::Reference<tolq::XResultSet> getTableTypes() override;
    ovra::Reference<tolq::XResultSet> getColumns(const ovra::Any& catalog, const ovra::String& schemaPattern,
                                                 const ovra::String& tableNamePattern,
                                                 const ovra::String& columnNamePattern) override;
    ovra::Reference<tolq::XResultSet> getColumnPrivileges(const ovra::Any& catalog, const ovra::String& schema,
                                                          const ovra::String& table,
                                                          const ovra::String& columnNamePattern) override;
    ovra::Reference<tolq::XResultSet> getTablePrivileges(const ovra::Any& catalog, const ovra::String& schemaPattern,
                                                         const ovra::String& tableNamePattern) override;
    ovra::Reference<tolq::XResultSet> getBestRowIdentifier(const ovra::Any& catalog, const ovra::String& schema,
                                                           const ovra::String& table, std::int32_t scope,
                                                           bool nullable) override;
    ovra::Reference<tolq::XResultSet> getVersionColumns(const ovra::Any& catalog, const ovra::String& schema,
                                                        const ovra::String& table) override;
    ovra::Reference<tolq::XResultSet> getPrimaryKeys(const ovra::Any& catalog, const ovra::String& schema,
                                                     const ovra::String& table) override;
    ovra::Reference<tolq::XResultSet> getImportedKeys(const ovra::Any& catalog, const ovra::String& schema,
                                                      const ovra::String& table) override;
    ovra::Reference<tolq::XResultSet> getExportedKeys(const ovra::Any& catalog, const ovra::String& schema,
                                                      const ovra::String& table) override;
    ovra::Reference<tolq::XResultSet> getCrossReference(const ovra::Any& primaryCatalog,
                                                        const ovra::String& primarySchema,
                                                        const ovra::String& primaryTable,
                                                        const ovra::Any& foreignCatalog,
                                                        const ovra::String& foreignSchema,
                                                        const ovra::String& foreignTable) override;
    ovra::Reference<tolq::XResultSet> getTypeInfo() override;
    ovra::Reference<tolq::XResultSet> getIndexInfo(const ovra::Any& catalog, const ovra::String& schema,
                                                   const ovra::String& table, bool unique, bool approximate) override;
    bool supportsResultSetType(std::int32_t setType) override;
    bool supportsResultSetConcurrency(std::int32_t setType, std::int32_t concurrency) override;
    bool ownUpdatesAreVisible(std::int32_t setType) override;
    bool ownDeletesAreVisible(std::int32_t setType) override;
    bool ownInsertsAreVisible(std::int32_t setType) override;
    bool othersUpdatesAreVisible(std::int32_t setType) override;
    bool othersDeletesAreVisible(std::int32_t setType) override;
    bool othersInsertsAreVisible(std::int32_t setType) override;
    bool updatesAreDetected(std::int32_t setType) override;
    bool deletesAreDetected(std::int32_t setType) override;
    bool insertsAreDetected(std::int32_t setType) override;
    bool supportsBatchUpdates() override;
    ovra::Reference<tolq::XResultSet> getUDTs(const ovra::Any& catalog, const ovra::String& schemaPattern,
                                              const ovra::String& typeNamePattern,
                                              const ovra::Sequence<std::int32_t>& types) override;
    ovra::Reference<tolq::XConnection> getConnection() override;

private:
    // A row handed to the host's metadata result set: element 0 void, then the columns.
    using Row = tolq::helper::MetaDataRow;
    using Rows = std::vector<Row>;

    // What a catalog query does with the Connector/C++ columns beyond copying them as text.
    struct ColumnRules {
        unsigned schemaNameColumn = 0; // a row whose column this is names "information_schema" is dropped
        unsigned typeCodeColumn = 0;   // holds a Connector/C++ type code, handed on as a host SqlTypeCode
    };

    // The connection, alive until the returned value goes; DisposedException once it is gone.
    WeakObject<OConnection>::Held holdConnection() const;

    ovra::XInterface* context() noexcept { return static_cast<tolq::XDatabaseMetaData*>(this); }

    // Runs work(clientMetaData) inside the error boundary, with the connection held.
    template <typename Work>
    decltype(auto) askClient(const char* operationName, Work&& work);

    // The five delegation forms.
    template <typename Member>
    ovra::String askString(const char* operationName, Member member);
    std::int32_t askInteger(const char* operationName, unsigned int (sql::DatabaseMetaData::*member)());
    bool askBoolean(const char* operationName, bool (sql::DatabaseMetaData::*member)());
    bool askBooleanAbout(const char* operationName, bool (sql::DatabaseMetaData::*member)(int), int argument);
    bool askAboutResultSetType(const char* operationName, bool (sql::DatabaseMetaData::*member)(int),
                               std::int32_t setType);

    // A catalog query: query(clientMetaData) gives the Connector/C++ result,
    // whose rows go to a new host metadata result set of the given kind.
    template <typename Query>
    ovra::Reference<tolq::XResultSet> catalogQuery(const char* operationName, std::int32_t kind, ColumnRules rules,
                                                   Query&& query);
    Rows copyRows(std::unique_ptr<sql::ResultSet> clientResult, ColumnRules rules) const;

    // The host metadata result set, created before its rows are gathered.
    struct HostResultSet {
        ovra::Reference<tolq::XResultSet> resultSet;
        ovra::Reference<ovra::XInitialization> initialization;
        // Hands over the rows as the result of `kind`; returns the result set.
        ovra::Reference<tolq::XResultSet> fill(std::int32_t kind, Rows rows);
    };
    // An SQLException naming the service when it cannot be created or lacks an interface.
    HostResultSet createHostResultSet(const char* operationName, OConnection& owner);
    // A result set of the rows buildRows(connection) gives, made without Connector/C++;
    // the service is created first, as for every catalog query.
    template <typename BuildRows>
    ovra::Reference<tolq::XResultSet> ownRowsResult(const char* operationName, std::int32_t kind,
                                                    BuildRows&& buildRows);

    sql::SQLString toClientCatalog(const ovra::Any& catalog) const;
    sql::SQLString toClientName(const ovra::String& name) const;
    // The name, or "%" when it converts to the empty text.
    sql::SQLString toClientPattern(const ovra::String& pattern) const;

    const WeakObject<OConnection> connection;
    // The connection's; held around every question to clientMetaData.
    const SharedClientLock clientLock;
    // Owned by the Connector/C++ connection, which lives as long as the connection object.
    sql::DatabaseMetaData* clientMetaData;
    const ovra::TextEncoding encoding;
    const ovra::String connectionUrl;

    std::mutex quoteMutex; // serialises the filling of identifierQuote
    std::atomic<bool> quoteCached{false};
    ovra::String identifierQuote; // never changes once quoteCached is set
};

} // namespace connectivity::krelo
