// Control of the stand-in Connector/C++ library (libmysqlcppconn.so.7 in
// build/standin/, beside a copy of krelo.ovra).
//
// The stand-in answers the Connector/C++ 1.1 classes the driver calls
// (sql::Driver, Connection, Statement, PreparedStatement, ResultSet,
// ResultSetMetaData, ParameterMetaData, DatabaseMetaData, SQLWarning) without
// a server. Every call is logged with its arguments; any method can be made to
// fail, any scalar answer can be scripted, and result sets come from canned
// rows. Use it only for what a real server cannot show.
//
// Link the target krelo_standin and load the driver from componentPath():
//
//     auto driver = krelo::testing::createDriver(krelo::standin::componentPath());
//     krelo::standin::reset();
//     krelo::standin::setServerVersion(4, 0, 30);
//     ... driver->connect(...) ...
//     EXPECT_EQ(krelo::standin::callsTo("Statement::executeUpdate").size(), 0u);
//
// Method names are "<Class>::<method>" with the Connector/C++ class name
// ("Driver::connect", "Connection::setSchema", "Statement::executeQuery",
// "PreparedStatement::setInt", "ResultSet::getString", "ResultSetMetaData::
// getColumnType", "DatabaseMetaData::getTables", ...). A prepared statement's
// inherited Statement methods are logged under "PreparedStatement::". Object
// deletion is logged as "<Class>::~<Class>" (e.g. "Statement::~Statement").
//
// The state is process-wide and guarded by a mutex; call reset() at the start
// of each test.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace krelo::standin {

// The krelo.ovra copy that loads this stand-in.
const char* componentPath();

// Back to the defaults: server version 8.0.30, no failures, no answers, no
// canned results, empty log.
void reset();

// ---- Server ---------------------------------------------------------------

// What DatabaseMetaData::getDatabaseMajor/Minor/PatchVersion and
// getDatabaseProductVersion ("major.minor.patch") report.
void setServerVersion(int major, int minor, int patch);

// ---- Call log -------------------------------------------------------------

struct Call {
    std::string method;                  // "Statement::executeUpdate"
    std::vector<std::string> arguments;  // each argument as text
};

// Argument texts: strings as they are, integers in decimal, bool "true"/
// "false", doubles with 17 significant digits, a null stream "null" and a
// stream its whole content, Driver::connect's option map one argument per
// entry as "key=value" in key order (integers in decimal, bool "true"/"false"),
// a list of strings its elements in single quotes joined by commas ("'TABLE',
// 'VIEW'"; an empty list the empty text).
std::vector<Call> calls();
std::vector<Call> callsTo(const std::string& method);
// The method names of the log, in call order.
std::vector<std::string> methodLog();
void clearCalls();

// ---- Failures -------------------------------------------------------------

enum class FailureKind {
    SQLError,        // sql::SQLException(message, sqlState, errorCode)
    NotImplemented,  // sql::MethodNotImplementedException(message)
    InvalidArgument, // sql::InvalidArgumentException(message)
};

struct Failure {
    FailureKind kind = FailureKind::SQLError;
    std::string message = "stand-in failure";
    std::string sqlState = "HY000";
    int errorCode = 0;
    // Only calls with an argument equal to this text fail (empty: every call).
    std::string whenArgument;
    // How many calls fail before the method answers again; -1: all of them.
    int times = -1;
};

// The call is logged, then it throws.
void failOn(const std::string& method, const Failure& failure = {});
void clearFailures();

// ---- Scripted answers -----------------------------------------------------

// The answer of a method that returns a scalar (bool "true"/"false"/"1"/"0",
// integers, floating point, strings), as text. For methods whose first
// argument is a column or parameter index, an answer for "<method>#<index>"
// wins over one for the method. Without an answer a method gives false, 0 or
// an empty string (a null pointer, or an empty result set for methods that
// return one), except for what the objects keep themselves:
//   Connection   auto-commit (true at first), schema (the "schema" option),
//                transaction isolation (3, REPEATABLE READ), nativeSQL (the text).
//   Statement    the values of its setters; execute/executeQuery/executeUpdate,
//                getResultSet and getUpdateCount from the canned results below.
//   ResultSet    cursor, getters, wasNull, findColumn (case-insensitive), rowsCount
//                over the canned rows; Connector/C++'s errors for a closed result,
//                no current row or a bad index or label.
//   ResultSetMetaData  column count, names, labels, types and type names of
//                the canned columns; other per-column answers via "<method>#<index>".
//   ParameterMetaData  the count of '?' in the prepared text.
//   DatabaseMetaData   the server version above.
// A scripted answer always wins.
void setAnswer(const std::string& method, const std::string& answer);

// ---- Canned results -------------------------------------------------------

struct Column {
    std::string name;
    int type = 13;                  // sql::DataType, default VARCHAR
    std::string typeName = "VARCHAR";
};

using Value = std::optional<std::string>; // nullopt is SQL NULL
using Row = std::vector<Value>;

struct ResultData {
    std::vector<Column> columns;
    std::vector<Row> rows;
};

// A result set for statement text: executeQuery(sql), execute(sql) (which then
// reports a result set), and the prepared statement prepared with that text.
void setResultForSql(const std::string& sql, const ResultData& result);
// A result set for a method that returns one ("DatabaseMetaData::getTables",
// or "Statement::executeQuery" for every text without its own result).
void setResultForMethod(const std::string& method, const ResultData& result);
// The update count of executeUpdate(sql) and of the prepared statement
// prepared with `sql` (default 0).
void setUpdateCountForSql(const std::string& sql, int count);

struct Warning {
    std::string message;
    std::string sqlState = "01000";
    int errorCode = 0;
};
// The warning chain "<Class>::getWarnings" returns ("Connection",
// "Statement", "PreparedStatement"); empty: none (a null pointer).
void setWarnings(const std::string& className, const std::vector<Warning>& warnings);

// ---- Counters -------------------------------------------------------------

// How many stand-in objects of a class ("Connection", "Statement",
// "PreparedStatement", "ResultSet") are alive right now.
int liveObjects(const std::string& className);

} // namespace krelo::standin
