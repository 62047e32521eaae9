#pragma once

// The contract between a driver and the host's helper services, declared
// once for both sides: the services' names, the argument the substitution
// service takes, and what the metadata result set is initialised with (the
// kinds of catalog results and the layout of their rows).

#include <ovra/lang.hpp>

#include <cstdint>

namespace tolq::helper {

// Serves the rows of a catalog query as a result set (XResultSet, XRow,
// XInitialization, ...); created without arguments, then initialised once
// with metaDataResultArguments(kind, rows).
inline constexpr char16_t DATABASE_METADATA_RESULT_SET_SERVICE[] = u"org.brevon.comp.helper.DatabaseMetaDataResultSet";

// Replaces the named parameters of statement text (XStringSubstitution);
// created with one NamedValue ACTIVE_CONNECTION_ARGUMENT whose Value holds the
// connection (the service does not keep it).
inline constexpr char16_t PARAMETER_SUBSTITUTION_SERVICE[] = u"org.brevon.comp.helper.ParameterSubstitution";
inline constexpr char16_t ACTIVE_CONNECTION_ARGUMENT[] = u"ActiveConnection";

// The kinds of catalog results, by the XDatabaseMetaData method that makes
// them; the kind decides the result's column names and types.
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

// One row of a catalog result: element 0 is void, the columns are elements
// 1..n, and all rows of a result have the same length.
using MetaDataRow = ovra::Sequence<ovra::Any>;
inline constexpr std::size_t METADATA_FIRST_COLUMN = 1;

// The two values the metadata result set's initialize takes: the kind (a
// 32-bit integer) and the rows (Sequence<Sequence<Any>>).
inline ovra::Sequence<ovra::Any> metaDataResultArguments(std::int32_t kind, ovra::Sequence<MetaDataRow> rows) {
    return {ovra::Any(kind), ovra::Any(std::move(rows))};
}

} // namespace tolq::helper
