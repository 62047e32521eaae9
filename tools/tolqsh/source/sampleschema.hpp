#pragma once

// The sample schema a sandbox server starts with: a few related tables, a
// view and rows in several scripts, enough to try every command on.

namespace tolqsh {

inline constexpr char SANDBOX_SCHEMA[] = "sample";

// The SQL that creates the schema SANDBOX_SCHEMA.
const char* sampleSchemaSql();

} // namespace tolqsh
