#include "krelo_propertyids.hpp"

#include <array>

namespace connectivity::krelo {

namespace {

// Indexed by id - 1. Rows 41 to 45 are texts kept in the same table that no
// class asks for; they stay because an id is a position here, and the host
// knows the ids after them (FormatKey 46 and on) by number.
constexpr std::array<const char*, 49> nameTable = {
    "QueryTimeOut",       "MaxFieldSize",     "MaxRows",           "CursorName",
    "ResultSetConcurrency", "ResultSetType",  "FetchDirection",    "FetchSize",
    "EscapeProcessing",   "UseBookmarks",     "Name",              "Type",
    "TypeName",           "Precision",        "Scale",             "IsNullable",
    "IsAutoIncrement",    "IsRowVersion",     "Description",       "DefaultValue",
    "ReferencedTable",    "UpdateRule",       "DeleteRule",        "Catalog",
    "IsUnique",           "IsPrimaryKeyIndex", "IsClustered",      "IsAscending",
    "SchemaName",         "CatalogName",      "Command",           "CheckOption",
    "Password",           "RelatedColumn",    "Function",          "TableName",
    "RealName",           "DbasePrecisionChanged", "IsCurrency",   "IsBookmarkable",
    "Invalid descriptor index", "Function sequence error", "HY010", "HY0000",
    "/",                  "FormatKey",        "Locale",            "AutoIncrementCreation",
    "Privileges",
};

} // namespace

PropertyNameMap& PropertyNameMap::instance() {
    static PropertyNameMap map;
    return map;
}

ovra::String PropertyNameMap::nameForId(std::int32_t id) {
    if (id < 1 || id > static_cast<std::int32_t>(nameTable.size())) return ovra::String();
    std::lock_guard<std::mutex> guard(mutex);
    auto found = names.find(id);
    if (found != names.end()) return found->second;
    return names.emplace(id, ovra::String::fromAscii(nameTable[id - 1])).first->second;
}

} // namespace connectivity::krelo
