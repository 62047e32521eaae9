#pragma once

// Column names and types of the catalog results, per metadata kind.

#include <ovra/string.hpp>

#include <cstdint>
#include <vector>

namespace hostservices::detail {

struct ColumnDescription {
    ovra::String name;
    std::int32_t type; // a tolq::DataType code
};

bool isMetaDataKind(std::int32_t kind);
// How many columns the kind names.
std::size_t namedColumnCount(std::int32_t kind);
// `width` columns: the kind's own first, then "COLUMN<n>" (VARCHAR). The kind must be valid.
std::vector<ColumnDescription> describeColumns(std::int32_t kind, std::size_t width);
// "VARCHAR", "INTEGER", ... for the type codes describeColumns uses.
ovra::String dataTypeName(std::int32_t type);

} // namespace hostservices::detail
