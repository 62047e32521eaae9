/*
 * Answers the host's questions about columns by asking the Connector/C++ metadata object and
 * turning its replies into host types. Each question hands a small lambda to answer, which runs it
 * inside withinBoundary, or to answerForColumn, which first checks the column index and then goes
 * the same way. clientMetaData is a plain pointer that is not deleted here; it stays usable
 * because clientOwner holds the object it belongs to. Nothing is cached, so a repeated question
 * goes to the client again.
 */
#include "krelo_resultsetmetadata.hpp"

#include "krelo_conversions.hpp"

namespace connectivity::krelo {

namespace {
// The name most questions report when Connector/C++ does not implement them.
constexpr const char* metaDataName = "OResultSetMetaData::getMetaData";
} // namespace

// The owner comes as shared_ptr<void>, so a result set and a prepared statement can be held alike;
// the shared_ptr still remembers how to delete the real type.
OResultSetMetaData::OResultSetMetaData(std::shared_ptr<void> owner, sql::ResultSetMetaData* clientMetaData,
                                       ovra::TextEncoding encoding)
    : clientOwner(std::move(owner)), clientMetaData(clientMetaData), encoding(encoding) {}

// The return type is deduced from the body, so this definition has to stand above the methods that
// call it. Placed below them, it would stop them from compiling. The same holds for
// answerForColumn.
template <typename Work>
decltype(auto) OResultSetMetaData::answer(const char* operationName, Work&& work) {
    return withinBoundary(operationName, static_cast<tolq::XResultSetMetaData*>(this), encoding,
                          NotImplementedClause, std::forward<Work>(work));
}

template <typename Work>
decltype(auto) OResultSetMetaData::answerForColumn(const char* operationName, std::int32_t column, Work&& work) {
    // The index check runs inside the boundary together with the question, so an error thrown
    // while the client reports its column count takes the same path as an error from the question
    // itself.
    return answer(operationName, [&] {
        checkColumnIndex(column);
        return work();
    });
}

// The bounds are read from the client at each call. With three columns, 1 and 3 pass while 0 and 4
// raise; with no columns, every index raises.
void OResultSetMetaData::checkColumnIndex(std::int32_t column) {
    const auto count = static_cast<std::int32_t>(clientMetaData->getColumnCount());
    if (1 <= column && column <= count) [[likely]]
        return;
    // For column 4 of 3 the text reads "Column index out of range (expected 1 to 3, got 4)."
    ovra::StringBuilder message;
    message.appendAscii("Column index out of range (expected 1 to ")
        .append(static_cast<std::int64_t>(static_cast<std::int32_t>(clientMetaData->getColumnCount())))
        .appendAscii(", got ")
        .append(static_cast<std::int64_t>(column))
        .appendAscii(".");
    raiseDriverError(message.makeString(), static_cast<tolq::XResultSetMetaData*>(this), 1);
}

// There is no index to check, so this goes straight to answer.
std::int32_t OResultSetMetaData::getColumnCount() {
    return answer(metaDataName, [&] { return static_cast<std::int32_t>(clientMetaData->getColumnCount()); });
}

// Host and Connector/C++ both count columns from 1, so the index is passed on unshifted, here and
// in the other questions.
bool OResultSetMetaData::isAutoIncrement(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return clientMetaData->isAutoIncrement(column); });
}

bool OResultSetMetaData::isCaseSensitive(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return clientMetaData->isCaseSensitive(column); });
}

bool OResultSetMetaData::isSearchable(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return clientMetaData->isSearchable(column); });
}

bool OResultSetMetaData::isCurrency(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return clientMetaData->isCurrency(column); });
}

std::int32_t OResultSetMetaData::isNullable(std::int32_t column) {
    // Connector/C++ may also answer "unknown" (2); the host hears nullable.
    return answerForColumn(metaDataName, column,
                           [&] { return clientMetaData->isNullable(column) != 0 ? std::int32_t{1} : std::int32_t{0}; });
}

bool OResultSetMetaData::isSigned(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return clientMetaData->isSigned(column); });
}

std::int32_t OResultSetMetaData::getColumnDisplaySize(std::int32_t column) {
    // No index check of its own: Connector/C++ judges the index.
    return answer("OResultSetMetaData::getColumnDisplaySize",
                  [&] { return static_cast<std::int32_t>(clientMetaData->getColumnDisplaySize(column)); });
}

// The conversion to a host string happens within the lambda, while the client's string still
// exists and where a failed conversion is still inside the boundary.
ovra::String OResultSetMetaData::getColumnLabel(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return toHost(clientMetaData->getColumnLabel(column)); });
}

ovra::String OResultSetMetaData::getColumnName(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return toHost(clientMetaData->getColumnName(column)); });
}

ovra::String OResultSetMetaData::getSchemaName(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return toHost(clientMetaData->getSchemaName(column)); });
}

// Passes its own operation name, as getScale and getColumnDisplaySize do, where the other
// questions share metaDataName.
std::int32_t OResultSetMetaData::getPrecision(std::int32_t column) {
    return answerForColumn("OResultSetMetaData::getPrecision", column,
                           [&] { return static_cast<std::int32_t>(clientMetaData->getPrecision(column)); });
}

std::int32_t OResultSetMetaData::getScale(std::int32_t column) {
    return answerForColumn("OResultSetMetaData::getScale", column,
                           [&] { return static_cast<std::int32_t>(clientMetaData->getScale(column)); });
}

ovra::String OResultSetMetaData::getTableName(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return toHost(clientMetaData->getTableName(column)); });
}

ovra::String OResultSetMetaData::getCatalogName(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return toHost(clientMetaData->getCatalogName(column)); });
}

// The client's type number is translated by toHostDataType, whereas getColumnTypeName hands over
// the client's type name as text.
std::int32_t OResultSetMetaData::getColumnType(std::int32_t column) {
    return answerForColumn(metaDataName, column,
                           [&] { return toHostDataType(clientMetaData->getColumnType(column)); });
}

ovra::String OResultSetMetaData::getColumnTypeName(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return toHost(clientMetaData->getColumnTypeName(column)); });
}

// This and the two questions below repeat what Connector/C++ says about the column; they are not
// derived from the result set being read-only for the host.
bool OResultSetMetaData::isReadOnly(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return clientMetaData->isReadOnly(column); });
}

bool OResultSetMetaData::isWritable(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return clientMetaData->isWritable(column); });
}

bool OResultSetMetaData::isDefinitelyWritable(std::int32_t column) {
    return answerForColumn(metaDataName, column, [&] { return clientMetaData->isDefinitelyWritable(column); });
}

// A valid index gets an empty string without a further question to the client, but an index out of
// range still raises.
ovra::String OResultSetMetaData::getColumnServiceName(std::int32_t column) {
    return answerForColumn(metaDataName, column, [] { return ovra::String(); });
}

} // namespace connectivity::krelo
