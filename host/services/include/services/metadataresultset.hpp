#pragma once

// A read-only, scrollable result set over rows handed to it in memory, as the
// driver's catalog queries build them.
//
// XInitialization::initialize takes exactly two values: the kind (a 32-bit
// integer, one of MetaDataKind) and the rows (Sequence<Sequence<Any>>). Every
// row starts with a void element 0; columns are elements 1..n, and all rows
// have the same length. Column names and types follow the kind; columns beyond
// the kind's list are named "COLUMN<n>".

#include <tolq/resultset.hpp>

#include <ovra/lang.hpp>

namespace hostservices {

inline constexpr char16_t DATABASE_METADATA_RESULT_SET_SERVICE[] = u"org.brevon.comp.helper.DatabaseMetaDataResultSet";
inline constexpr char16_t DATABASE_METADATA_RESULT_SET_IMPLEMENTATION[] =
    u"org.brevon.comp.helper.hostservices.DatabaseMetaDataResultSet";

// The kinds of catalog results, by the XDatabaseMetaData method that makes them.
namespace MetaDataKind {
inline constexpr std::int32_t CATALOGS = 0;
inline constexpr std::int32_t SCHEMAS = 1;
inline constexpr std::int32_t COLUMN_PRIVILEGES = 2;
inline constexpr std::int32_t COLUMNS = 3;
inline constexpr std::int32_t TABLES = 4;
inline constexpr std::int32_t TABLE_TYPES = 5;
inline constexpr std::int32_t PROCEDURES = 7;
inline constexpr std::int32_t EXPORTED_KEYS = 8;
inline constexpr std::int32_t IMPORTED_KEYS = 9;
inline constexpr std::int32_t PRIMARY_KEYS = 10;
inline constexpr std::int32_t INDEX_INFO = 11;
inline constexpr std::int32_t TABLE_PRIVILEGES = 12;
inline constexpr std::int32_t CROSS_REFERENCE = 13;
inline constexpr std::int32_t TYPE_INFO = 14;
inline constexpr std::int32_t BEST_ROW_IDENTIFIER = 15;
inline constexpr std::int32_t VERSION_COLUMNS = 16;
} // namespace MetaDataKind

// A new, uninitialised result set; it also offers XRow, XColumnLocate,
// XCloseable, XResultSetMetaDataSupplier, XInitialization, XServiceInfo and
// XComponent.
OVRA_PUBLIC ovra::Reference<tolq::XResultSet> createDatabaseMetaDataResultSet();

} // namespace hostservices
