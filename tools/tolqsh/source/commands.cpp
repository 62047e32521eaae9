/*
 * Carries out one backslash command at a time. runCommand splits the line into name and argument,
 * and dispatch picks the handler, which works on the session and console held in a CommandTarget.
 * Most listing commands read a metadata result set through CatalogRows, gather its rows in a
 * TableBuilder and print them at the end, while the other commands change the session or console.
 * Handlers report failure by throwing, and nothing is remembered here between commands.
 */
#include "commands.hpp"

#include "arguments.hpp"
#include "session.hpp"
#include "text.hpp"

#include <array>
#include <functional>
#include <set>
#include <string_view>

namespace tolqsh {

namespace {

using ovra::Query;
using ovra::Reference;
using Clock = Console::Clock;

// What a command works on: the session's connection and bound values, and the console it prints through.
struct CommandTarget {
    // Both are references to the caller's objects. The target is a local of runCommand, so nothing
    // that outlives the command may keep it.
    Session& session;
    Console& console;
    tolq::XConnection& connection() { return session.connection(); }
};

// The connection's catalog serves as the current schema; resolveTable takes an empty one to mean
// that none is selected.
std::string currentSchema(CommandTarget& target) { return toUtf8(target.connection().getCatalog()); }

// The reference is tested here once, so handlers can use the result without a check of their own.
Reference<tolq::XDatabaseMetaData> metaDataOf(CommandTarget& target) {
    Reference<tolq::XDatabaseMetaData> metaData = target.connection().getMetaData();
    if (!metaData) throw CommandError("the driver gave no database metadata");
    return metaData;
}

// Reads a metadata result set by column name, so the command does not depend
// on column positions.
class CatalogRows {
public:
    // The closing guard is a member built before the checks in the body, so its destructor runs
    // even when one of them throws. It is initialised from resultSet_, which therefore has to stay
    // declared before it.
    explicit CatalogRows(Reference<tolq::XResultSet> resultSet)
        : resultSet_(std::move(resultSet)), closeResultSet_(resultSet_) {
        if (!resultSet_) throw CommandError("the driver returned no result set");
        row_ = Reference<tolq::XRow>(resultSet_, Query);
        locate_ = Reference<tolq::XColumnLocate>(resultSet_, Query);
        if (!row_ || !locate_) throw CommandError("the metadata result set offers no XRow or XColumnLocate");
    }
    std::int32_t column(const char* name) { return locate_->findColumn(ovra::String::fromAscii(name)); }
    // The positions of the named columns, in the order named.
    template <std::size_t N>
    std::array<std::int32_t, N> columns(const char* const (&names)[N]) {
        // Looking the positions up once, before the rows are read, spares a search by name for
        // each row. Callers unpack the array by position, so their variables must follow the order
        // of the names.
        std::array<std::int32_t, N> positions{};
        for (std::size_t i = 0; i < N; ++i) positions[i] = column(names[i]);
        return positions;
    }
    bool next() { return resultSet_->next(); }
    // The text of a column; std::nullopt for SQL NULL.
    std::optional<std::string> text(std::int32_t column) {
        // wasNull() speaks of the column read last, so it has to follow this getString() before
        // another column is read.
        const ovra::String value = row_->getString(column);
        if (row_->wasNull()) return std::nullopt;
        return toUtf8(value);
    }
    // The fallback replaces SQL NULL only; an empty string is returned as it is.
    std::string textOr(std::int32_t column, std::string fallback) { return text(column).value_or(std::move(fallback)); }
    // The texts of these columns in the current row, in their order.
    template <std::size_t N>
    std::vector<std::optional<std::string>> texts(const std::array<std::int32_t, N>& columns) {
        std::vector<std::optional<std::string>> values;
        values.reserve(N);
        for (const std::int32_t column : columns) values.push_back(text(column));
        return values;
    }

private:
    Reference<tolq::XResultSet> resultSet_;
    CloseOnExit closeResultSet_;
    Reference<tolq::XRow> row_;
    Reference<tolq::XColumnLocate> locate_;
};

class TableBuilder {
public:
    explicit TableBuilder(std::vector<std::string> labels) {
        for (std::string& label : labels) columns_.push_back({std::move(label), false});
    }
    // Expects one value per label, in the order of the labels. The row is sized first because its
    // values and null marks are written by index; a NULL gets its mark and no text.
    void add(const std::vector<std::optional<std::string>>& values) {
        Row row;
        row.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            row.nulls[i] = !values[i];
            if (values[i]) row.values[i] = *values[i];
        }
        rows_.push_back(std::move(row));
    }
    // Handlers take the start time before their first metadata call, so it marks the beginning of
    // the whole command and not of the printing.
    void print(CommandTarget& target, Clock::time_point started, const std::string& title = {}) {
        target.console.printTable(columns_, rows_, started, title);
    }
    bool empty() const { return rows_.empty(); }

private:
    std::vector<Column> columns_;
    std::vector<Row> rows_;
};

// The schema a command's table is in: the one named, else the current one.
QualifiedName resolveTable(CommandTarget& target, const std::string& argument) {
    QualifiedName name = parseQualifiedName(argument);
    // The connection is asked only when the argument names no schema. With shop current, orders
    // becomes shop.orders, while crm.orders is left alone.
    if (name.schema.empty()) name.schema = currentSchema(target);
    if (name.schema.empty()) throw CommandError("no schema selected; name the table as SCHEMA.TABLE");
    return name;
}

// The table a table command names, and the metadata to ask about it.
struct TableInquiry {
    QualifiedName name;
    Reference<tolq::XDatabaseMetaData> metaData;
    ovra::String schema; // the name's parts as the metadata calls take them
    ovra::String table;
};

TableInquiry inquireTable(CommandTarget& target, const std::string& argument) {
    // The name is parsed first, so a malformed one is refused before any metadata is requested.
    QualifiedName name = resolveTable(target, argument);
    const ovra::String schema = fromUtf8(name.schema);
    const ovra::String table = fromUtf8(name.table);
    // The two converted strings are made before this line because the name is moved into the
    // result and can't be read afterwards.
    return {std::move(name), metaDataOf(target), schema, table};
}

// Gives shop.orders for a schema and a table, and orders alone when the schema is NULL or empty.
// The parts aren't quoted, so the text suits display and not parsing back.
std::string qualified(const std::optional<std::string>& schema, const std::optional<std::string>& table) {
    std::string text = schema.value_or("");
    if (!text.empty()) text += ".";
    return text + table.value_or("");
}

// Referential actions come as Connector/C++'s numbers (sql::DatabaseMetaData::importedKey*).
std::string ruleName(const std::optional<std::string>& rule) {
    // The position in this array is the driver's number, so the entries can't be reordered: 0 is
    // CASCADE, 3 is NO ACTION and 7 is SET NULL.
    static constexpr const char* names[] = {"CASCADE",     "INITIALLY DEFERRED", "INITIALLY IMMEDIATE",
                                            "NO ACTION",   "NOT DEFERRABLE",     "RESTRICT",
                                            "SET DEFAULT", "SET NULL"};
    if (!rule) return "";
    // Accepting a single digit from 0 to 7 keeps the index inside the array. Other text, such as 8
    // or an action already spelled out, is shown unchanged.
    if (rule->size() == 1 && (*rule)[0] >= '0' && (*rule)[0] <= '7') return names[(*rule)[0] - '0'];
    return *rule;
}

std::string isolationName(std::int32_t level) {
    switch (level) {
    case tolq::TransactionIsolation::NONE: return "NONE";
    case tolq::TransactionIsolation::READ_UNCOMMITTED: return "READ UNCOMMITTED";
    case tolq::TransactionIsolation::READ_COMMITTED: return "READ COMMITTED";
    case tolq::TransactionIsolation::REPEATABLE_READ: return "REPEATABLE READ";
    case tolq::TransactionIsolation::SERIALIZABLE: return "SERIALIZABLE";
    // A level outside the known constants is shown as its number, so \info still prints.
    default: return std::to_string(level);
    }
}

void listTables(CommandTarget& target, const std::string& argument) {
    const Clock::time_point started = Clock::now();
    std::string schemaPattern = currentSchema(target);
    std::string tablePattern = trimmed(argument);
    // Splits at the first dot, so sales.ord% looks for ord% in schema sales, and the current
    // schema applies only without a dot. Quotes have no special meaning here, unlike in the names
    // that parseQualifiedName reads.
    if (const std::size_t dot = tablePattern.find('.'); dot != std::string::npos) {
        schemaPattern = tablePattern.substr(0, dot);
        tablePattern = tablePattern.substr(dot + 1);
    }
    ovra::Sequence<ovra::String> types;
    // The type list limits the answer to tables and views; other kinds of table the driver knows
    // are left out.
    types.push_back(ovra::String::fromAscii("TABLE"));
    types.push_back(ovra::String::fromAscii("VIEW"));
    CatalogRows rows(metaDataOf(target)->getTables(ovra::Any(), fromUtf8(schemaPattern), fromUtf8(tablePattern), types));
    const auto shown = rows.columns({"TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE"});
    TableBuilder table({"Schema", "Name", "Type"});
    while (rows.next()) table.add(rows.texts(shown));
    table.print(target, started);
}

// All three result sets are read before the first table is printed, so a failure in a later query
// leaves no partial description on the console. The column query doubles as the test that the
// table exists.
void describeTable(CommandTarget& target, const std::string& argument) {
    const Clock::time_point started = Clock::now();
    const auto [name, metaData, schema, table] = inquireTable(target, argument);

    TableBuilder columns({"Column", "Type", "Size", "Nullable", "Default"});
    {
        // The table argument is a LIKE pattern: only rows of exactly this table count.
        CatalogRows rows(metaData->getColumns(ovra::Any(), schema, table, ovra::String::fromAscii("%")));
        const auto [schemaColumn, tableColumn] = rows.columns({"TABLE_SCHEM", "TABLE_NAME"});
        const auto shown = rows.columns({"COLUMN_NAME", "TYPE_NAME", "COLUMN_SIZE", "IS_NULLABLE", "COLUMN_DEF"});
        while (rows.next()) {
            // In a LIKE pattern an underscore matches any character, so asking for user_log can
            // also bring rows of userXlog, which are skipped here. A NULL schema counts as the
            // right one through its fallback, while a NULL table name never matches because a
            // parsed name is not empty.
            if (rows.textOr(tableColumn, "") != name.table || rows.textOr(schemaColumn, name.schema) != name.schema) {
                continue;
            }
            columns.add(rows.texts(shown));
        }
    }
    // No matching column is taken as a missing table, and throwing here spares the key and index
    // queries.
    if (columns.empty()) throw CommandError("Table '" + name.schema + "." + name.table + "' doesn't exist");

    TableBuilder primaryKey({"Primary key", "Column", "Position"});
    {
        CatalogRows rows(metaData->getPrimaryKeys(ovra::Any(), schema, table));
        const auto shown = rows.columns({"PK_NAME", "COLUMN_NAME", "KEY_SEQ"});
        while (rows.next()) primaryKey.add(rows.texts(shown));
    }

    TableBuilder indexes({"Index", "Unique", "Column", "Position"});
    {
        // The first false asks for indexes that aren't unique as well, which is why uniqueness is
        // read from each row below.
        CatalogRows rows(metaData->getIndexInfo(ovra::Any(), schema, table, false, false));
        const auto [indexColumn, nonUniqueColumn, nameColumn, positionColumn] =
            rows.columns({"INDEX_NAME", "NON_UNIQUE", "COLUMN_NAME", "ORDINAL_POSITION"});
        while (rows.next()) {
            const std::string nonUnique = rows.textOr(nonUniqueColumn, "");
            // The column says the opposite of what is shown: 0 or false means unique and prints
            // yes. Anything else prints no, including a NULL, which arrives here as an empty
            // string.
            const bool unique = nonUnique == "0" || equalsIgnoreCase(nonUnique, "false");
            indexes.add({rows.text(indexColumn), std::string(unique ? "yes" : "no"), rows.text(nameColumn),
                         rows.text(positionColumn)});
        }
    }

    columns.print(target, started, "Columns of " + name.schema + "." + name.table);
    primaryKey.print(target, started, "Primary key");
    indexes.print(target, started, "Indexes");
}

void describeKeys(CommandTarget& target, const std::string& argument) {
    const Clock::time_point started = Clock::now();
    const auto [name, metaData, schema, table] = inquireTable(target, argument);

    TableBuilder keys({"Direction", "Foreign key", "Table", "Column", "Referenced table", "Referenced column",
                       "Position", "On update", "On delete"});
    // Connector/C++ repeats a key once per schema that has a constraint of the
    // same name; a key column appears once.
    std::set<std::vector<std::optional<std::string>>> seen;
    // Both calls below share the one set and the one table through the captured references. The
    // direction is part of each row, so a foreign key from a table to itself is listed once as
    // imported and once as exported.
    const auto collect = [&](Reference<tolq::XResultSet> resultSet, const char* direction) {
        CatalogRows rows(std::move(resultSet));
        // These variables match the quoted names by position; adding or moving one means changing
        // both lists alike.
        const auto [keyColumn, fkSchema, fkTable, fkColumn, pkSchema, pkTable, pkColumn, position, updateRule,
                    deleteRule] = rows.columns({"FK_NAME", "FKTABLE_SCHEM", "FKTABLE_NAME", "FKCOLUMN_NAME",
                                                "PKTABLE_SCHEM", "PKTABLE_NAME", "PKCOLUMN_NAME", "KEY_SEQ",
                                                "UPDATE_RULE", "DELETE_RULE"});
        while (rows.next()) {
            // The values follow the order of the table's nine labels. Rule numbers are already
            // turned into names here, so rows are compared as they will be shown.
            std::vector<std::optional<std::string>> key = {
                std::string(direction),  rows.text(keyColumn), qualified(rows.text(fkSchema), rows.text(fkTable)),
                rows.text(fkColumn),     qualified(rows.text(pkSchema), rows.text(pkTable)), rows.text(pkColumn),
                rows.text(position),     ruleName(rows.text(updateRule)), ruleName(rows.text(deleteRule))};
            // insert() reports false for a row already seen. The whole row is compared, so a key
            // over two columns keeps both rows, which differ in column and position.
            if (seen.insert(key).second) keys.add(key);
        }
    };
    collect(metaData->getImportedKeys(ovra::Any(), schema, table), "imported");
    collect(metaData->getExportedKeys(ovra::Any(), schema, table), "exported");
    keys.print(target, started);
}

// The driver's result set goes straight to the console, so its columns are not picked or renamed
// as in the other listings.
void showTypes(CommandTarget& target) {
    const Clock::time_point started = Clock::now();
    target.console.printResultSet(metaDataOf(target)->getTypeInfo(), started);
}

void showInfo(CommandTarget& target) {
    const Clock::time_point started = Clock::now();
    const Reference<tolq::XDatabaseMetaData> metaData = metaDataOf(target);
    tolq::XConnection& connection = target.connection();
    TableBuilder info({"Property", "Value"});
    const auto add = [&](const char* property, std::string value) { info.add({std::string(property), std::move(value)}); };
    add("Product", toUtf8(metaData->getDatabaseProductName()));
    add("Product version", toUtf8(metaData->getDatabaseProductVersion()));
    add("Driver", toUtf8(metaData->getDriverName()));
    add("Driver version", toUtf8(metaData->getDriverVersion()));
    add("URL", toUtf8(metaData->getURL()));
    add("User", toUtf8(metaData->getUserName()));
    add("Identifier quote", toUtf8(metaData->getIdentifierQuoteString()));
    add("Isolation level", isolationName(connection.getTransactionIsolation()));
    add("Auto-commit", connection.getAutoCommit() ? "on" : "off");
    // As the mariadb client's status shows it.
    const std::string cipher = target.session.sslCipher();
    add("SSL", cipher.empty() ? "Not in use" : "Cipher in use is " + cipher);
    info.print(target, started);
}

void setTiming(CommandTarget& target, const std::string& argument) {
    const std::string value = trimmed(argument);
    if (equalsIgnoreCase(value, "on")) target.console.setTiming(true);
    else if (equalsIgnoreCase(value, "off")) target.console.setTiming(false);
    else if (value.empty()) target.console.setTiming(!target.console.settings().timing);
    else throw ArgumentError("takes on or off");
    // The setting is read back after the change, so the message is right for the toggle too.
    // Outside interactive use the change is silent.
    if (target.console.settings().interactive) {
        target.console.out().write(target.console.settings().timing ? "Timing is on.\n" : "Timing is off.\n");
    }
}

// \u NAME: the name may be quoted as the mariadb client allows.
void useSchema(CommandTarget& target, const std::string& argument) {
    std::string name = trimmed(argument);
    // Only the first word counts, and it is cut off before the quotes are looked at: shop extra
    // selects shop.
    if (const std::size_t blank = name.find_first_of(" \t"); blank != std::string::npos) name.resize(blank);
    // The length test keeps a lone quote from being its own partner, which would make size() - 2
    // wrap around. A bare pair of quotes leaves an empty name, refused below.
    if (name.size() >= 2 && (name.front() == '`' || name.front() == '\'' || name.front() == '"') &&
        name.back() == name.front()) {
        name = name.substr(1, name.size() - 2);
    }
    if (name.empty()) throw CommandError("USE must be followed by a database name");
    target.connection().setCatalog(fromUtf8(name));
    // Reached only when setCatalog() has not thrown, so a failed change is not announced as done.
    target.console.inform("Database changed\n");
}

void setShowWarnings(CommandTarget& target, bool on) {
    target.console.setShowWarnings(on);
    target.console.inform(on ? "Show warnings enabled.\n" : "Show warnings disabled.\n");
}

// Only a bad DELIMITER reaches the commands; a good one changes the splitter.
[[noreturn]] void refuseDelimiter(const std::string& argument) {
    if (trimmed(argument).empty()) throw CommandError("DELIMITER must be followed by a 'delimiter' character or string");
    // The argument isn't inspected: any text that isn't blank gets this message, which relies on
    // only refused delimiters arriving here.
    throw CommandError("DELIMITER cannot contain a backslash character");
}

void requireNoArgument(const std::string& argument) {
    // The message starts without a subject because runCommand adds the command: \q now gives "\q:
    // takes no argument".
    if (!trimmed(argument).empty()) throw ArgumentError("takes no argument");
}

// \r [DB [HOST]], as in the mariadb client.
void reconnect(CommandTarget& target, const std::string& argument) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < argument.size()) {
        const std::size_t start = argument.find_first_not_of(" \t", pos);
        if (start == std::string::npos) break;
        // After the last word the search finds nothing and returns npos; the minimum turns that
        // into the end of the argument, so the loop stops.
        const std::size_t end = std::min(argument.find_first_of(" \t", start), argument.size());
        words.push_back(argument.substr(start, end - start));
        pos = end;
    }
    if (words.size() > 2) throw ArgumentError("takes at most a database and a host");
    // A missing word becomes std::nullopt, so the session can tell what was not given: \r shop
    // passes shop and no host.
    const auto word = [&](std::size_t i) { return i < words.size() ? std::optional<std::string>(words[i]) : std::nullopt; };
    target.session.reconnect(word(0), word(1));
}

// Called ahead of the name parser, so a bare \d is answered with "\d: needs a table name".
void requireArgument(const std::string& argument, const char* what) {
    if (trimmed(argument).empty()) throw ArgumentError(std::string("needs ") + what);
}

} // namespace

const char* commandSummary() {
    // A raw string, so backslashes and quotes stand as typed; a closing parenthesis directly
    // followed by a double quote would end it. The literal lives as long as the program, so
    // callers may keep the pointer.
    return R"(Commands (a backslash command with an argument takes the rest of its line, up to the delimiter):
  \dt [PATTERN]      tables and views (PATTERN: SQL LIKE pattern, or SCHEMA.PATTERN)
  \d TABLE           columns, primary key and indexes of TABLE (or SCHEMA.TABLE)
  \dk TABLE          imported and exported foreign keys of TABLE
  \types             the driver's type information
  \info              server, driver, URL, user, quoting, isolation, auto-commit, TLS cipher
  \bind V1 V2 ...    run the next statement prepared, with these parameters
                     ('quoted values' may hold blanks, '' is a quote, NULL is NULL)
  \timing on|off     show the elapsed time of each statement
  \u SCHEMA          use SCHEMA (also: use SCHEMA)
  \. FILE            run the statements of FILE (also: source FILE)
  \W, \w            show (or stop showing) the warnings after each statement
                     (also: warnings, nowarning)
  \P [COMMAND]       at a terminal, show results through COMMAND (also: pager);
                     without one, through $PAGER or --pager's command
  \n                 results straight to the terminal again (also: nopager)
  \g, \G            end the statement; \G shows its rows vertically
  \c                 clear the statement being entered
  \r [DB [HOST]]     connect again (\connect): to DB, and HOST, when given
  \?, \h            this list of commands (also: help, ?)
  \q                 quit (also: exit, quit)
  delimiter STR      end statements with STR instead of ;
)";
}

namespace {

// Names are compared exactly, letter case included, because \W and \w mean opposite things. Only
// \q yields Quit; the other branches end in Done unless they throw.
CommandOutcome dispatch(CommandTarget& target, const std::string& command, const std::string& argument) {
    if (command == "\\q") {
        // The check comes before the return, so \q with an argument reports an error and the shell
        // isn't told to quit.
        requireNoArgument(argument);
        return CommandOutcome::Quit;
    }
    if (command == "\\?" || command == "\\h") {
        target.console.out().write(commandSummary());
    } else if (command == "\\u") {
        useSchema(target, argument);
    } else if (command == "\\W" || command == "\\w") {
        requireNoArgument(argument);
        setShowWarnings(target, command == "\\W");
    } else if (command == "\\P") {
        // An empty argument is passed on and not refused, since \P without a command is a valid
        // form.
        target.console.setPager(trimmed(argument));
    } else if (command == "\\n") {
        requireNoArgument(argument);
        target.console.stopPager();
    } else if (command == "\\delimiter") {
        refuseDelimiter(argument);
    } else if (command == "\\dt") {
        listTables(target, argument);
    } else if (command == "\\d") {
        requireArgument(argument, "a table name");
        describeTable(target, argument);
    } else if (command == "\\dk") {
        requireArgument(argument, "a table name");
        describeKeys(target, argument);
    } else if (command == "\\types") {
        requireNoArgument(argument);
        showTypes(target);
    } else if (command == "\\info") {
        requireNoArgument(argument);
        showInfo(target);
    } else if (command == "\\bind") {
        // The whole list is parsed before bindNext() is called, so a malformed value leaves the
        // session's bound values as they were. A bare \bind passes an empty list.
        target.session.bindNext(parseBindValues(argument));
    } else if (command == "\\timing") {
        setTiming(target, argument);
    } else if (command == "\\r" || command == "\\connect") {
        reconnect(target, argument);
    } else {
        throw CommandError("unknown command '" + command + "'; \\? lists the commands");
    }
    return CommandOutcome::Done;
}

} // namespace

// The line has to start with the command itself: \dt sales_% is split into \dt and sales_%,
// whereas a leading blank would give an empty name, which dispatch refuses.
CommandOutcome runCommand(Session& session, Console& console, const std::string& commandLine) {
    CommandTarget target{session, console};
    const std::size_t nameEnd = commandLine.find_first_of(" \t");
    const std::string command = commandLine.substr(0, nameEnd);
    // The case without a blank is handled apart because npos + 1 wraps to 0 and would make the
    // whole line its own argument. Only the first blank is dropped; handlers deal with further
    // ones.
    const std::string argument = nameEnd == std::string::npos ? std::string() : commandLine.substr(nameEnd + 1);
    try {
        return dispatch(target, command, argument);
    } catch (const ArgumentError& error) {
        throw CommandError(command + ": " + error.what());
    }
}

} // namespace tolqsh
