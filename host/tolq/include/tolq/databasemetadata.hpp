/*
 * Declares the abstract interface through which callers question a database before they build SQL
 * for it. Most answers are plain flags, numbers or strings, while the catalog queries return an
 * XResultSet whose rows are read like those of any other query. A caller gets the object from
 * XConnection::getMetaData and can go back to the connection through getConnection. That mutual
 * reference shapes the header: XConnection is only declared before the interface and its
 * definition is included after it.
 */
#pragma once

// What a connection tells about its database: capabilities, limits, SQL
// dialect, and catalog queries answered as result sets.

#include <tolq/resultset.hpp>
#include <tolq/types.hpp>

namespace tolq {

// A declaration is enough here because XConnection appears only as the type argument of a returned
// reference. Including its header at this point instead would let the two headers meet before
// either interface is defined.
class XConnection;

// Every query is pure virtual, so an implementing class stays abstract until it answers them all,
// and adding one here obliges each implementer to follow.
class XDatabaseMetaData : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XDatabaseMetaData)
    virtual bool allProceduresAreCallable() = 0;
    virtual bool allTablesAreSelectable() = 0;
    // The URL of the connection.
    virtual ovra::String getURL() = 0;
    virtual ovra::String getUserName() = 0;
    // XConnection has a method of the same name paired with setReadOnly; this interface offers no
    // setter.
    virtual bool isReadOnly() = 0;
    // High and low depend on the sort direction: nulls that sort high come last in ascending order
    // and first in descending order. At start and at end hold for both directions. The four flags
    // are separate, so the implementer must keep them from contradicting each other.
    virtual bool nullsAreSortedHigh() = 0;
    virtual bool nullsAreSortedLow() = 0;
    virtual bool nullsAreSortedAtStart() = 0;
    virtual bool nullsAreSortedAtEnd() = 0;
    virtual ovra::String getDatabaseProductName() = 0;
    virtual ovra::String getDatabaseProductVersion() = 0;
    virtual ovra::String getDriverName() = 0;
    virtual ovra::String getDriverVersion() = 0;
    // XDriver reports a major and a minor version too, so a driver has two places to keep in step.
    virtual std::int32_t getDriverMajorVersion() = 0;
    virtual std::int32_t getDriverMinorVersion() = 0;
    virtual bool usesLocalFiles() = 0;
    virtual bool usesLocalFilePerTable() = 0;
    // The next four flags concern unquoted identifiers and the four after them quoted ones. Code
    // that compares names needs the group that matches how the name was written.
    virtual bool supportsMixedCaseIdentifiers() = 0;
    virtual bool storesUpperCaseIdentifiers() = 0;
    virtual bool storesLowerCaseIdentifiers() = 0;
    virtual bool storesMixedCaseIdentifiers() = 0;
    virtual bool supportsMixedCaseQuotedIdentifiers() = 0;
    virtual bool storesUpperCaseQuotedIdentifiers() = 0;
    virtual bool storesLowerCaseQuotedIdentifiers() = 0;
    virtual bool storesMixedCaseQuotedIdentifiers() = 0;
    virtual ovra::String getIdentifierQuoteString() = 0;
    // This list and the function lists that follow come back as one string rather than a sequence,
    // so a caller looking for a single entry has to split it.
    virtual ovra::String getSQLKeywords() = 0;
    virtual ovra::String getNumericFunctions() = 0;
    virtual ovra::String getStringFunctions() = 0;
    virtual ovra::String getSystemFunctions() = 0;
    virtual ovra::String getTimeDateFunctions() = 0;
    // The catalog queries below take name patterns, and this string marks a wildcard that is meant
    // literally. If it is a backslash, the table t_1 is passed as t\_1; otherwise the underscore
    // would also match tx1.
    virtual ovra::String getSearchStringEscape() = 0;
    virtual ovra::String getExtraNameCharacters() = 0;
    virtual bool supportsAlterTableWithAddColumn() = 0;
    virtual bool supportsAlterTableWithDropColumn() = 0;
    virtual bool supportsColumnAliasing() = 0;
    virtual bool nullPlusNonNullIsNull() = 0;
    // This is the general question; supportsConvert asks about one pair of types, and its
    // direction matters.
    virtual bool supportsTypeConversion() = 0;
    // fromType and toType are DataType codes.
    virtual bool supportsConvert(std::int32_t fromType, std::int32_t toType) = 0;
    virtual bool supportsTableCorrelationNames() = 0;
    virtual bool supportsDifferentTableCorrelationNames() = 0;
    virtual bool supportsExpressionsInOrderBy() = 0;
    virtual bool supportsOrderByUnrelated() = 0;
    virtual bool supportsGroupBy() = 0;
    virtual bool supportsGroupByUnrelated() = 0;
    virtual bool supportsGroupByBeyondSelect() = 0;
    virtual bool supportsLikeEscapeClause() = 0;
    virtual bool supportsMultipleResultSets() = 0;
    virtual bool supportsMultipleTransactions() = 0;
    virtual bool supportsNonNullableColumns() = 0;
    virtual bool supportsMinimumSQLGrammar() = 0;
    virtual bool supportsCoreSQLGrammar() = 0;
    virtual bool supportsExtendedSQLGrammar() = 0;
    // The three SQL-92 levels are nested, so an implementer that claims a higher one should claim
    // those below it as well.
    virtual bool supportsANSI92EntryLevelSQL() = 0;
    virtual bool supportsANSI92IntermediateSQL() = 0;
    virtual bool supportsANSI92FullSQL() = 0;
    virtual bool supportsIntegrityEnhancementFacility() = 0;
    virtual bool supportsOuterJoins() = 0;
    virtual bool supportsFullOuterJoins() = 0;
    virtual bool supportsLimitedOuterJoins() = 0;
    virtual ovra::String getSchemaTerm() = 0;
    virtual ovra::String getProcedureTerm() = 0;
    virtual ovra::String getCatalogTerm() = 0;
    // Read it together with getCatalogSeparator to build a qualified name: for catalog c, table t
    // and separator ".", true gives c.t and false gives t.c.
    virtual bool isCatalogAtStart() = 0;
    virtual ovra::String getCatalogSeparator() = 0;
    // Five kinds of statement are asked about for schemas and then the same five for catalogs.
    // Support in one kind says nothing about another, so check the one being generated.
    virtual bool supportsSchemasInDataManipulation() = 0;
    virtual bool supportsSchemasInProcedureCalls() = 0;
    virtual bool supportsSchemasInTableDefinitions() = 0;
    virtual bool supportsSchemasInIndexDefinitions() = 0;
    virtual bool supportsSchemasInPrivilegeDefinitions() = 0;
    virtual bool supportsCatalogsInDataManipulation() = 0;
    virtual bool supportsCatalogsInProcedureCalls() = 0;
    virtual bool supportsCatalogsInTableDefinitions() = 0;
    virtual bool supportsCatalogsInIndexDefinitions() = 0;
    virtual bool supportsCatalogsInPrivilegeDefinitions() = 0;
    virtual bool supportsPositionedDelete() = 0;
    virtual bool supportsPositionedUpdate() = 0;
    virtual bool supportsSelectForUpdate() = 0;
    virtual bool supportsStoredProcedures() = 0;
    virtual bool supportsSubqueriesInComparisons() = 0;
    virtual bool supportsSubqueriesInExists() = 0;
    virtual bool supportsSubqueriesInIns() = 0;
    virtual bool supportsSubqueriesInQuantifieds() = 0;
    virtual bool supportsCorrelatedSubqueries() = 0;
    virtual bool supportsUnion() = 0;
    virtual bool supportsUnionAll() = 0;
    // Cursors and statements are asked about separately, and commit separately from rollback,
    // since a statement may outlive a transaction end that closes its cursor.
    virtual bool supportsOpenCursorsAcrossCommit() = 0;
    virtual bool supportsOpenCursorsAcrossRollback() = 0;
    virtual bool supportsOpenStatementsAcrossCommit() = 0;
    virtual bool supportsOpenStatementsAcrossRollback() = 0;
    // The limits are signed 32-bit integers, so one above 2147483647 cannot be expressed and the
    // implementer must choose a value that fits.
    virtual std::int32_t getMaxBinaryLiteralLength() = 0;
    virtual std::int32_t getMaxCharLiteralLength() = 0;
    virtual std::int32_t getMaxColumnNameLength() = 0;
    virtual std::int32_t getMaxColumnsInGroupBy() = 0;
    virtual std::int32_t getMaxColumnsInIndex() = 0;
    virtual std::int32_t getMaxColumnsInOrderBy() = 0;
    virtual std::int32_t getMaxColumnsInSelect() = 0;
    virtual std::int32_t getMaxColumnsInTable() = 0;
    virtual std::int32_t getMaxConnections() = 0;
    virtual std::int32_t getMaxCursorNameLength() = 0;
    virtual std::int32_t getMaxIndexLength() = 0;
    virtual std::int32_t getMaxSchemaNameLength() = 0;
    virtual std::int32_t getMaxProcedureNameLength() = 0;
    virtual std::int32_t getMaxCatalogNameLength() = 0;
    virtual std::int32_t getMaxRowSize() = 0;
    // Qualifies getMaxRowSize; the size alone does not tell whether large objects count towards
    // it.
    virtual bool doesMaxRowSizeIncludeBlobs() = 0;
    virtual std::int32_t getMaxStatementLength() = 0;
    virtual std::int32_t getMaxStatements() = 0;
    virtual std::int32_t getMaxTableNameLength() = 0;
    virtual std::int32_t getMaxTablesInSelect() = 0;
    virtual std::int32_t getMaxUserNameLength() = 0;
    // A TransactionIsolation level.
    virtual std::int32_t getDefaultTransactionIsolation() = 0;
    virtual bool supportsTransactions() = 0;
    // Takes the same level codes as XConnection::setTransactionIsolation, so a caller can ask here
    // before setting one there.
    virtual bool supportsTransactionIsolationLevel(std::int32_t level) = 0;
    // This and the next three flags describe what happens when data definition meets an open
    // transaction. A caller that mixes both needs them to know whether earlier changes can still
    // be rolled back.
    virtual bool supportsDataDefinitionAndDataManipulationTransactions() = 0;
    virtual bool supportsDataManipulationTransactionsOnly() = 0;
    virtual bool dataDefinitionCausesTransactionCommit() = 0;
    virtual bool dataDefinitionIgnoredInTransactions() = 0;
    // Catalog queries. A catalog holds its name as a string, or is void when it does not restrict.
    virtual ovra::Reference<XResultSet> getProcedures(const ovra::Any& catalog, const ovra::String& schemaPattern,
                                                      const ovra::String& procedureNamePattern) = 0;
    // Narrows by the same three arguments as getProcedures and then by column name. MetaDataKind
    // has no value for this query.
    virtual ovra::Reference<XResultSet> getProcedureColumns(const ovra::Any& catalog,
                                                            const ovra::String& schemaPattern,
                                                            const ovra::String& procedureNamePattern,
                                                            const ovra::String& columnNamePattern) = 0;
    // The table types are given as strings; getTableTypes lists the ones the database knows.
    virtual ovra::Reference<XResultSet> getTables(const ovra::Any& catalog, const ovra::String& schemaPattern,
                                                  const ovra::String& tableNamePattern,
                                                  const ovra::Sequence<ovra::String>& types) = 0;
    virtual ovra::Reference<XResultSet> getSchemas() = 0;
    virtual ovra::Reference<XResultSet> getCatalogs() = 0;
    virtual ovra::Reference<XResultSet> getTableTypes() = 0;
    virtual ovra::Reference<XResultSet> getColumns(const ovra::Any& catalog, const ovra::String& schemaPattern,
                                                   const ovra::String& tableNamePattern,
                                                   const ovra::String& columnNamePattern) = 0;
    // Schema and table are exact names here and only the column is a pattern, unlike getColumns,
    // so a name should not be escaped as a pattern would be.
    virtual ovra::Reference<XResultSet> getColumnPrivileges(const ovra::Any& catalog, const ovra::String& schema,
                                                            const ovra::String& table,
                                                            const ovra::String& columnNamePattern) = 0;
    virtual ovra::Reference<XResultSet> getTablePrivileges(const ovra::Any& catalog,
                                                           const ovra::String& schemaPattern,
                                                           const ovra::String& tableNamePattern) = 0;
    virtual ovra::Reference<XResultSet> getBestRowIdentifier(const ovra::Any& catalog, const ovra::String& schema,
                                                             const ovra::String& table, std::int32_t scope,
                                                             bool nullable) = 0;
    virtual ovra::Reference<XResultSet> getVersionColumns(const ovra::Any& catalog, const ovra::String& schema,
                                                          const ovra::String& table) = 0;
    virtual ovra::Reference<XResultSet> getPrimaryKeys(const ovra::Any& catalog, const ovra::String& schema,
                                                       const ovra::String& table) = 0;
    // Imported and exported keys view one relation from its two ends. If orders.customer refers to
    // customers.id, the imported keys of orders and the exported keys of customers both describe
    // it.
    virtual ovra::Reference<XResultSet> getImportedKeys(const ovra::Any& catalog, const ovra::String& schema,
                                                        const ovra::String& table) = 0;
    virtual ovra::Reference<XResultSet> getExportedKeys(const ovra::Any& catalog, const ovra::String& schema,
                                                        const ovra::String& table) = 0;
    // The primary side comes first, then the foreign side, each with its own catalog. Both triples
    // have the same types, so swapping them compiles and asks about the opposite relation.
    virtual ovra::Reference<XResultSet>
    getCrossReference(const ovra::Any& primaryCatalog, const ovra::String& primarySchema,
                      const ovra::String& primaryTable, const ovra::Any& foreignCatalog,
                      const ovra::String& foreignSchema, const ovra::String& foreignTable) = 0;
    virtual ovra::Reference<XResultSet> getTypeInfo() = 0;
    // The two flags at the end are both bool, so exchanging them by mistake compiles without
    // complaint.
    virtual ovra::Reference<XResultSet> getIndexInfo(const ovra::Any& catalog, const ovra::String& schema,
                                                     const ovra::String& table, bool unique, bool approximate) = 0;
    // setType is a ResultSetType code, concurrency a ResultSetConcurrency code.
    virtual bool supportsResultSetType(std::int32_t setType) = 0;
    // Concurrency is asked for together with a set type, because a database may allow updates on
    // one type and not on another.
    virtual bool supportsResultSetConcurrency(std::int32_t setType, std::int32_t concurrency) = 0;
    // The visibility flags tell whether a change shows up in an open result set; the detected
    // flags further down concern whether rowUpdated, rowDeleted and rowInserted of XResultSet can
    // report it.
    virtual bool ownUpdatesAreVisible(std::int32_t setType) = 0;
    virtual bool ownDeletesAreVisible(std::int32_t setType) = 0;
    virtual bool ownInsertsAreVisible(std::int32_t setType) = 0;
    virtual bool othersUpdatesAreVisible(std::int32_t setType) = 0;
    virtual bool othersDeletesAreVisible(std::int32_t setType) = 0;
    virtual bool othersInsertsAreVisible(std::int32_t setType) = 0;
    virtual bool updatesAreDetected(std::int32_t setType) = 0;
    virtual bool deletesAreDetected(std::int32_t setType) = 0;
    virtual bool insertsAreDetected(std::int32_t setType) = 0;
    virtual bool supportsBatchUpdates() = 0;
    // The types are numeric codes here, whereas getTables takes them as strings.
    virtual ovra::Reference<XResultSet> getUDTs(const ovra::Any& catalog, const ovra::String& schemaPattern,
                                                const ovra::String& typeNamePattern,
                                                const ovra::Sequence<std::int32_t>& types) = 0;
    virtual ovra::Reference<XConnection> getConnection() = 0;
};

} // namespace tolq

// Completes XConnection for users of getConnection (the two headers refer to each other).
#include <tolq/connection.hpp>
