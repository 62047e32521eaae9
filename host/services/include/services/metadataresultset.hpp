#pragma once

// A read-only, scrollable result set over rows handed to it in memory, as the
// driver's catalog queries build them.
//
// XInitialization::initialize takes the two values of
// tolq::helper::metaDataResultArguments (kind, rows). Column names and types
// follow the kind; columns beyond the kind's list are named "COLUMN<n>".

#include <tolq/helperservices.hpp>
#include <tolq/resultset.hpp>

#include <ovra/lang.hpp>

namespace hostservices {

// The service name, the kinds and the row layout are the host API's
// (tolq/helperservices.hpp), shared with the drivers that fill these results.
using tolq::helper::DATABASE_METADATA_RESULT_SET_SERVICE;
inline constexpr char16_t DATABASE_METADATA_RESULT_SET_IMPLEMENTATION[] =
    u"org.brevon.comp.helper.hostservices.DatabaseMetaDataResultSet";
namespace MetaDataKind = tolq::helper::MetaDataKind;

// A new, uninitialised result set; it also offers XRow, XColumnLocate,
// XCloseable, XResultSetMetaDataSupplier, XInitialization, XServiceInfo and
// XComponent.
OVRA_PUBLIC ovra::Reference<tolq::XResultSet> createDatabaseMetaDataResultSet();

} // namespace hostservices
