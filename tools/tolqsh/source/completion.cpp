/*
 * Finds the words that tab completion offers for a prefix. The complete method filters two fixed
 * tables and the names that namesOf supplies, then sorts the matches and drops repeats. Names from
 * the database are read through the driver's metadata on the first request for a schema and kept
 * in names_ until rehash() clears it, so later changes to tables stay unseen until then.
 */
#include "completion.hpp"

#include "console.hpp"
#include "session.hpp"
#include "text.hpp"

#include <algorithm>
#include <array>

namespace tolqsh {

namespace {

// The count must be kept equal to the number of entries: too small doesn't compile, and too large
// leaves empty words that an empty prefix would match. The order is free, since complete sorts.
constexpr std::array<std::string_view, 96> keywords = {
    "ALTER",     "AND",        "AS",        "ASC",       "BEGIN",      "BETWEEN",   "BY",         "CALL",
    "CASE",      "CHECK",      "COLUMN",    "COMMIT",    "CREATE",     "DATABASE",  "DEFAULT",    "DELETE",
    "DELIMITER", "DESC",       "DESCRIBE",  "DISTINCT",  "DROP",       "ELSE",      "END",        "EXISTS",
    "EXPLAIN",   "FALSE",      "FOREIGN",   "FROM",      "FUNCTION",   "GRANT",     "GROUP",      "HAVING",
    "HELP",      "IF",         "IN",        "INDEX",     "INNER",      "INSERT",    "INTERVAL",   "INTO",
    "IS",        "JOIN",       "KEY",       "LEFT",      "LIKE",       "LIMIT",     "NOT",        "NULL",
    "OFFSET",    "ON",         "OR",        "ORDER",     "OUTER",      "PRIMARY",   "PROCEDURE",  "REFERENCES",
    "RENAME",    "REPLACE",    "RETURNING", "REVOKE",    "RIGHT",      "ROLLBACK",  "SCHEMA",     "SELECT",
    "SET",       "SHOW",       "START",     "TABLE",     "TABLES",     "THEN",      "TRANSACTION", "TRIGGER",
    "TRUE",      "TRUNCATE",   "UNION",     "UNIQUE",    "UPDATE",     "USE",       "USING",      "VALUES",
    "VIEW",      "WHEN",       "WHERE",     "WITH",      "COUNT",      "DATABASES", "COLUMNS",    "WARNINGS",
    "PROCESSLIST", "VARIABLES", "STATUS",   "ENGINE",    "CHARACTER",  "COLLATE",   "DUPLICATE",  "IGNORE",
};

// tolqsh's commands, with and without their backslash.
constexpr std::array<std::string_view, 22> commands = {
    "\\dt", "\\d", "\\dk", "\\types", "\\info", "\\bind", "\\timing", "\\u", "\\.", "\\W", "\\w", "\\R",
    "\\#",  "\\q", "\\?",  "help",    "exit",   "quit",   "source",   "use", "rehash", "prompt",
};

// The length test keeps a text shorter than the prefix from matching; an empty prefix matches
// every text.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The values of one column of a metadata result set.
void collect(const ovra::Reference<tolq::XResultSet>& resultSet, std::int32_t column, std::vector<std::string>& into) {
    if (!resultSet) return;
    // The guard is made before the row interface is requested, so the early return below passes
    // through its destructor too.
    const CloseOnExit closeResultSet(resultSet);
    const ovra::Reference<tolq::XRow> row(resultSet, ovra::Query);
    if (!row) return;
    while (resultSet->next()) into.push_back(toUtf8(row->getString(column)));
}

} // namespace

std::vector<std::string> NameCompleter::complete(std::string_view prefix) {
    std::vector<std::string> found;
    const auto take = [&](std::string_view name) {
        if (startsWithIgnoringCase(name, prefix)) found.emplace_back(name);
    };
    std::for_each(keywords.begin(), keywords.end(), take);
    std::for_each(commands.begin(), commands.end(), take);
    try {
        // If the lookup throws, the matches already taken from the fixed tables are kept and
        // returned.
        for (const std::string& name : namesOf(session_.currentSchema())) take(name);
    } catch (...) {
        // No names from a lost connection; keywords still complete.
    }
    // unique() drops only neighbouring repeats, so the sort must come first. Repeats are common,
    // as when several tables have a column id.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

const std::vector<std::string>& NameCompleter::namesOf(const std::string& schema) {
    if (const auto known = names_.find(schema); known != names_.end()) return known->second;
    std::vector<std::string> names;
    const ovra::Reference<tolq::XDatabaseMetaData> metaData = session_.connection().getMetaData();
    if (metaData) {
        collect(metaData->getSchemas(), 1, names);
        // Without a current schema only the schema names are gathered, and they are stored under
        // the empty key.
        if (!schema.empty()) {
            const ovra::String pattern = fromUtf8(schema);
            ovra::Sequence<ovra::String> types;
            types.push_back(ovra::String::fromAscii("TABLE"));
            types.push_back(ovra::String::fromAscii("VIEW"));
            // Columns are read by fixed position here: 1 is the schema name in getSchemas, 3 the
            // table name in getTables and 4 the column name in getColumns.
            collect(metaData->getTables(ovra::Any(), pattern, ovra::String::fromAscii("%"), types), 3, names);
            collect(metaData->getColumns(ovra::Any(), pattern, ovra::String::fromAscii("%"), ovra::String::fromAscii("%")),
                    4, names);
        }
    }
    // Stored only after all reads have succeeded, so an exception leaves no partial list and the
    // next completion tries again. The returned reference stays valid while other schemas are
    // added, but not past rehash().
    return names_[schema] = std::move(names);
}

} // namespace tolqsh
