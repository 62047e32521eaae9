/*
 * Maps a metadata kind to the names and type codes of its result columns, using constant tables
 * chosen by one switch. columnsOf is the single lookup: isMetaDataKind uses its flag,
 * namedColumnCount the length of the table, and describeColumns fits the table to the width of the
 * actual rows. Position carries meaning: entry i describes column i + 1, so inserting or
 * reordering entries shifts names and types against the values in the rows. No state is kept
 * between calls, so callers need no lock.
 */
#include "metadatacolumns.hpp"

#include <services/metadataresultset.hpp>

#include <tolq/types.hpp>

#include <span>
#include <string>

namespace hostservices::detail {

namespace {

namespace T = tolq::DataType;

// One named column. The name points to a string literal and becomes an ovra::String when
// describeColumns builds its result.
struct ColumnEntry {
    const char* name;
    std::int32_t type;
};

// Types: INTEGER for type codes, sizes, lengths, radixes, positions and counts;
// SMALLINT for the small enumerations (scopes, rules, key sequences, nullability
// and searchability of type info); BOOLEAN for flags; VARCHAR for names and all
// other text. The driver hands most values over as text; the getters convert.

constexpr ColumnEntry catalogs[] = {{"TABLE_CAT", T::VARCHAR}};

// The schema comes before the catalog here, unlike in the tables that start with TABLE_CAT. Rows
// one value wide get TABLE_SCHEM alone.
constexpr ColumnEntry schemas[] = {{"TABLE_SCHEM", T::VARCHAR}, {"TABLE_CATALOG", T::VARCHAR}};

constexpr ColumnEntry columnPrivileges[] = {
    {"TABLE_CAT", T::VARCHAR}, {"TABLE_SCHEM", T::VARCHAR}, {"TABLE_NAME", T::VARCHAR}, {"COLUMN_NAME", T::VARCHAR},
    {"GRANTOR", T::VARCHAR},   {"GRANTEE", T::VARCHAR},     {"PRIVILEGE", T::VARCHAR},  {"IS_GRANTABLE", T::VARCHAR}};

// Nullability appears twice: NULLABLE is an INTEGER code in column 11, IS_NULLABLE is text in
// column 18. In typeInfo, NULLABLE is SMALLINT, so one name can have different types in different
// kinds.
constexpr ColumnEntry columns[] = {
    {"TABLE_CAT", T::VARCHAR},         {"TABLE_SCHEM", T::VARCHAR},      {"TABLE_NAME", T::VARCHAR},
    {"COLUMN_NAME", T::VARCHAR},       {"DATA_TYPE", T::INTEGER},        {"TYPE_NAME", T::VARCHAR},
    {"COLUMN_SIZE", T::INTEGER},       {"BUFFER_LENGTH", T::INTEGER},    {"DECIMAL_DIGITS", T::INTEGER},
    {"NUM_PREC_RADIX", T::INTEGER},    {"NULLABLE", T::INTEGER},         {"REMARKS", T::VARCHAR},
    {"COLUMN_DEF", T::VARCHAR},        {"SQL_DATA_TYPE", T::INTEGER},    {"SQL_DATETIME_SUB", T::INTEGER},
    {"CHAR_OCTET_LENGTH", T::INTEGER}, {"ORDINAL_POSITION", T::INTEGER}, {"IS_NULLABLE", T::VARCHAR}};

constexpr ColumnEntry tables[] = {{"TABLE_CAT", T::VARCHAR},
                                  {"TABLE_SCHEM", T::VARCHAR},
                                  {"TABLE_NAME", T::VARCHAR},
                                  {"TABLE_TYPE", T::VARCHAR},
                                  {"REMARKS", T::VARCHAR}};

constexpr ColumnEntry tableTypes[] = {{"TABLE_TYPE", T::VARCHAR}};

// The reserved columns hold their places, which keeps REMARKS at column 7 and PROCEDURE_TYPE at
// column 8.
constexpr ColumnEntry procedures[] = {{"PROCEDURE_CAT", T::VARCHAR},  {"PROCEDURE_SCHEM", T::VARCHAR},
                                      {"PROCEDURE_NAME", T::VARCHAR}, {"RESERVED1", T::VARCHAR},
                                      {"RESERVED2", T::VARCHAR},      {"RESERVED3", T::VARCHAR},
                                      {"REMARKS", T::VARCHAR},        {"PROCEDURE_TYPE", T::SMALLINT}};

// Serves exported keys, imported keys and cross reference, so a change here alters all three.
// Columns 1 to 4 describe the primary key side, 5 to 8 the foreign key side; FK_NAME (12) comes
// before PK_NAME (13).
constexpr ColumnEntry keys[] = {
    {"PKTABLE_CAT", T::VARCHAR},   {"PKTABLE_SCHEM", T::VARCHAR}, {"PKTABLE_NAME", T::VARCHAR},
    {"PKCOLUMN_NAME", T::VARCHAR}, {"FKTABLE_CAT", T::VARCHAR},   {"FKTABLE_SCHEM", T::VARCHAR},
    {"FKTABLE_NAME", T::VARCHAR},  {"FKCOLUMN_NAME", T::VARCHAR}, {"KEY_SEQ", T::SMALLINT},
    {"UPDATE_RULE", T::SMALLINT},  {"DELETE_RULE", T::SMALLINT},  {"FK_NAME", T::VARCHAR},
    {"PK_NAME", T::VARCHAR},       {"DEFERRABILITY", T::SMALLINT}};

constexpr ColumnEntry primaryKeys[] = {{"TABLE_CAT", T::VARCHAR},  {"TABLE_SCHEM", T::VARCHAR},
                                       {"TABLE_NAME", T::VARCHAR}, {"COLUMN_NAME", T::VARCHAR},
                                       {"KEY_SEQ", T::SMALLINT},   {"PK_NAME", T::VARCHAR}};

// ORDINAL_POSITION is SMALLINT here but INTEGER in the columns table.
constexpr ColumnEntry indexInfo[] = {
    {"TABLE_CAT", T::VARCHAR},       {"TABLE_SCHEM", T::VARCHAR},       {"TABLE_NAME", T::VARCHAR},
    {"NON_UNIQUE", T::BOOLEAN},      {"INDEX_QUALIFIER", T::VARCHAR},   {"INDEX_NAME", T::VARCHAR},
    {"TYPE", T::SMALLINT},           {"ORDINAL_POSITION", T::SMALLINT}, {"COLUMN_NAME", T::VARCHAR},
    {"ASC_OR_DESC", T::VARCHAR},     {"CARDINALITY", T::INTEGER},       {"PAGES", T::INTEGER},
    {"FILTER_CONDITION", T::VARCHAR}};

constexpr ColumnEntry tablePrivileges[] = {
    {"TABLE_CAT", T::VARCHAR}, {"TABLE_SCHEM", T::VARCHAR}, {"TABLE_NAME", T::VARCHAR},  {"GRANTOR", T::VARCHAR},
    {"GRANTEE", T::VARCHAR},   {"PRIVILEGE", T::VARCHAR},   {"IS_GRANTABLE", T::VARCHAR}};

// The widths of the driver's type table: NULLABLE and SEARCHABLE 16-bit, the
// scales and the last three 32-bit.
constexpr ColumnEntry typeInfo[] = {
    {"TYPE_NAME", T::VARCHAR},          {"DATA_TYPE", T::INTEGER},        {"PRECISION", T::INTEGER},
    {"LITERAL_PREFIX", T::VARCHAR},     {"LITERAL_SUFFIX", T::VARCHAR},   {"CREATE_PARAMS", T::VARCHAR},
    {"NULLABLE", T::SMALLINT},          {"CASE_SENSITIVE", T::BOOLEAN},   {"SEARCHABLE", T::SMALLINT},
    {"UNSIGNED_ATTRIBUTE", T::BOOLEAN}, {"FIXED_PREC_SCALE", T::BOOLEAN}, {"AUTO_INCREMENT", T::BOOLEAN},
    {"LOCAL_TYPE_NAME", T::VARCHAR},    {"MINIMUM_SCALE", T::INTEGER},    {"MAXIMUM_SCALE", T::INTEGER},
    {"SQL_DATA_TYPE", T::INTEGER},      {"SQL_DATETIME_SUB", T::INTEGER}, {"NUM_PREC_RADIX", T::INTEGER}};

// Best row identifier and version columns share their columns.
constexpr ColumnEntry rowIdentifier[] = {{"SCOPE", T::SMALLINT},          {"COLUMN_NAME", T::VARCHAR},
                                         {"DATA_TYPE", T::INTEGER},       {"TYPE_NAME", T::VARCHAR},
                                         {"COLUMN_SIZE", T::INTEGER},     {"BUFFER_LENGTH", T::INTEGER},
                                         {"DECIMAL_DIGITS", T::SMALLINT}, {"PSEUDO_COLUMN", T::SMALLINT}};

// The kind's columns; `known` false for a value that is no kind.
std::span<const ColumnEntry> columnsOf(std::int32_t kind, bool& known) {
    // Set first and taken back in the default branch, so a case needs just its table. A new kind
    // must get a case here before isMetaDataKind accepts it.
    known = true;
    switch (kind) {
    // The arrays have static storage, so the returned span stays valid after the call.
    case MetaDataKind::CATALOGS: return catalogs;
    case MetaDataKind::SCHEMAS: return schemas;
    case MetaDataKind::COLUMN_PRIVILEGES: return columnPrivileges;
    case MetaDataKind::COLUMNS: return columns;
    case MetaDataKind::TABLES: return tables;
    case MetaDataKind::TABLE_TYPES: return tableTypes;
    case MetaDataKind::PROCEDURES: return procedures;
    case MetaDataKind::EXPORTED_KEYS:
    case MetaDataKind::IMPORTED_KEYS:
    case MetaDataKind::CROSS_REFERENCE: return keys;
    case MetaDataKind::PRIMARY_KEYS: return primaryKeys;
    case MetaDataKind::INDEX_INFO: return indexInfo;
    case MetaDataKind::TABLE_PRIVILEGES: return tablePrivileges;
    case MetaDataKind::TYPE_INFO: return typeInfo;
    case MetaDataKind::BEST_ROW_IDENTIFIER:
    case MetaDataKind::VERSION_COLUMNS: return rowIdentifier;
    // The empty span lets callers that ignore the flag see zero columns instead of reading out of
    // bounds.
    default: known = false; return {};
    }
}

} // namespace

bool isMetaDataKind(std::int32_t kind) {
    bool known = false;
    columnsOf(kind, known);
    return known;
}

std::size_t namedColumnCount(std::int32_t kind) {
    bool known = false;
    // The flag is dropped, so an unknown kind gives 0, the same as a table without entries would.
    return columnsOf(kind, known).size();
}

// The width decides, not the table. CATALOGS with width 3 gives TABLE_CAT, COLUMN2, COLUMN3;
// SCHEMAS with width 1 gives TABLE_SCHEM and leaves out the rest. An unknown kind would not fail
// here but name all columns COLUMN1, COLUMN2 and so on.
std::vector<ColumnDescription> describeColumns(std::int32_t kind, std::size_t width) {
    bool known = false;
    const std::span<const ColumnEntry> named = columnsOf(kind, known);
    std::vector<ColumnDescription> result;
    result.reserve(width);
    for (std::size_t i = 0; i < width; ++i) {
        if (i < named.size())
            result.push_back({ovra::String::fromAscii(named[i].name), named[i].type});
        else
            result.push_back({ovra::String::fromAscii("COLUMN" + std::to_string(i + 1)), T::VARCHAR});
    }
    return result;
}

// Codes other than the three listed read as VARCHAR, which is right while the tables use just
// these four types. A further type in a table needs its own case here.
ovra::String dataTypeName(std::int32_t type) {
    switch (type) {
    case T::INTEGER: return ovra::String::fromAscii("INTEGER");
    case T::SMALLINT: return ovra::String::fromAscii("SMALLINT");
    case T::BOOLEAN: return ovra::String::fromAscii("BOOLEAN");
    default: return ovra::String::fromAscii("VARCHAR");
    }
}

} // namespace hostservices::detail
