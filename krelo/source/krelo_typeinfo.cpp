/*
 * Holds the constant table of SQL types that the driver reports to the host, one row per type
 * name. Each row is built by entry(), which takes what differs between types and fills in the
 * columns that are the same everywhere. The rows are followed by one empty entry, for which the
 * array has its extra element. Adding or removing a row means changing typeTableEntryCount too:
 * too many rows fail to compile, but too few silently leave further empty entries at the end.
 */
#include "krelo_typeinfo.hpp"

namespace connectivity::krelo {

namespace {

// The fields every entry shares: NULLABLE, SEARCHABLE, FIXED_PREC_SCALE,
// SQL_DATA_TYPE, SQL_DATETIME_SUB and NUM_PREC_RADIX.
constexpr std::int16_t nullable = 1;
constexpr std::int16_t searchable = 3;
// Holds for DECIMAL and NUMERIC as well, whose rows go through entry() like the others.
constexpr bool fixedPrecScale = false;
// Precisions of the numeric rows therefore count decimal digits: BIGINT's 19 is the length of
// 9223372036854775807. Text and date rows carry the same radix.
constexpr std::int32_t radix = 10;

// Arguments are matched by position only. The three flags stand side by side, so swapping two of
// them still compiles and gives a wrong row; INT's false, true, true means not case-sensitive, may
// be unsigned, may auto-increment.
constexpr TypeTableEntry entry(const char* typeName, std::int32_t dataType, std::int32_t precision,
                               const char* literalQuote, const char* createParams, bool caseSensitive,
                               bool unsignedAttribute, bool autoIncrement, const char* localTypeName,
                               std::int32_t minimumScale, std::int32_t maximumScale) {
    // The quote goes in twice, as the prefix and the suffix of a literal, so a type cannot have
    // different ones through this function. The two zeros before the radix are SQL_DATA_TYPE and
    // SQL_DATETIME_SUB.
    return TypeTableEntry{typeName, dataType, precision, literalQuote, literalQuote, createParams, nullable,
                          caseSensitive, searchable, unsignedAttribute, fixedPrecScale, autoIncrement,
                          localTypeName, minimumScale, maximumScale, 0, 0, radix};
}

// Stands for "no quote" and "no parameters" as a real empty string, not a null pointer.
constexpr const char* emptyText = "";
constexpr const char* quote = "'";
// Square brackets mark optional parts: INT, INT(10) and INT(10) UNSIGNED all fit this pattern.
constexpr const char* integerParams = "[(M)] [UNSIGNED] [ZEROFILL]";
// D is nested inside M's brackets, so DECIMAL(10) and DECIMAL(10,2) both fit. UNSIGNED is left out
// here and in floatParams, in step with the false unsigned flag of the rows that use them.
constexpr const char* decimalParams = "[(M[,D])] [ZEROFILL]";
// Unlike the decimal pattern, M and D come together or not at all: FLOAT(7,4) fits, FLOAT(7) does
// not.
constexpr const char* floatParams = "[(M,D)] [ZEROFILL]";
// Has no square brackets, so the length reads as required, as in VARCHAR(20).
constexpr const char* lengthParam = "(M)";

} // namespace

// Not sorted by DATA_TYPE; several names share a code. LONGBLOB's precision is
// -1 and BINARY's local name "VARBINARY", as the host has always been told.
const TypeTableEntry typeTable[typeTableEntryCount + 1] = {
    entry("BIT", -7, 1, emptyText, emptyText, true, false, false, "BIT", 0, 0),
    entry("BOOL", -7, 1, emptyText, emptyText, true, false, false, "BOOL", 0, 0),
    entry("TINYINT", -6, 3, emptyText, integerParams, false, true, true, "TINYINT", 0, 0),
    entry("BIGINT", -5, 19, emptyText, integerParams, false, true, true, "BIGINT", 0, 0),
    entry("LONG VARBINARY", -4, 16777215, quote, emptyText, true, false, false, "LONG VARBINARY", 0, 0),
    entry("MEDIUMBLOB", -4, 16777215, quote, emptyText, true, false, false, "MEDIUMBLOB", 0, 0),
    entry("LONGBLOB", -4, -1, quote, emptyText, true, false, false, "LONGBLOB", 0, 0),
    entry("BLOB", -4, 65535, quote, emptyText, true, false, false, "BLOB", 0, 0),
    entry("TINYBLOB", -4, 255, quote, emptyText, true, false, false, "TINYBLOB", 0, 0),
    entry("VARBINARY", -3, 255, quote, lengthParam, true, false, false, "VARBINARY", 0, 0),
    entry("BINARY", -2, 255, quote, lengthParam, true, false, false, "VARBINARY", 0, 0),
    entry("LONG VARCHAR", -1, 16777215, quote, emptyText, false, false, false, "LONG VARCHAR", 0, 0),
    entry("MEDIUMTEXT", -1, 16777215, quote, emptyText, false, false, false, "MEDIUMTEXT", 0, 0),
    entry("LONGTEXT", -1, 16777215, quote, emptyText, false, false, false, "LONGTEXT", 0, 0),
    entry("TEXT", -1, 65535, quote, emptyText, false, false, false, "TEXT", 0, 0),
    entry("TINYTEXT", -1, 255, quote, emptyText, false, false, false, "TINYTEXT", 0, 0),
    entry("CHAR", 1, 255, quote, lengthParam, false, false, false, "CHAR", 0, 0),
    entry("DECIMAL", 3, 17, emptyText, decimalParams, false, false, true, "DECIMAL", -308, 308),
    entry("NUMERIC", 2, 17, emptyText, decimalParams, false, false, true, "NUMERIC", -308, 308),
    entry("INTEGER", 4, 10, emptyText, integerParams, false, true, true, "INTEGER", 0, 0),
    entry("INT", 4, 10, emptyText, integerParams, false, true, true, "INT", 0, 0),
    entry("MEDIUMINT", 4, 7, emptyText, integerParams, false, true, true, "MEDIUMINT", 0, 0),
    entry("SMALLINT", 5, 5, emptyText, integerParams, false, true, true, "SMALLINT", 0, 0),
    entry("FLOAT", 7, 10, emptyText, floatParams, false, false, true, "FLOAT", -38, 38),
    entry("DOUBLE", 8, 17, emptyText, floatParams, false, false, true, "DOUBLE", -308, 308),
    entry("DOUBLE PRECISION", 8, 17, emptyText, floatParams, false, false, true, "DOUBLE PRECISION", -308, 308),
    entry("REAL", 8, 17, emptyText, floatParams, false, false, true, "REAL", -308, 308),
    entry("VARCHAR", 12, 255, quote, lengthParam, false, false, false, "VARCHAR", 0, 0),
    entry("ENUM", 12, 65535, quote, emptyText, false, false, false, "ENUM", 0, 0),
    entry("SET", 12, 64, quote, emptyText, false, false, false, "SET", 0, 0),
    entry("DATE", 91, 0, quote, emptyText, false, false, false, "DATE", 0, 0),
    entry("TIME", 92, 0, quote, emptyText, false, false, false, "TIME", 0, 0),
    entry("DATETIME", 93, 0, quote, emptyText, false, false, false, "DATETIME", 0, 0),
    entry("TIMESTAMP", 93, 0, quote, "[(M)]", false, false, false, "TIMESTAMP", 0, 0),
    TypeTableEntry{},
};

} // namespace connectivity::krelo
