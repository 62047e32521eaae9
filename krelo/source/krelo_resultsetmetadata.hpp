#pragma once

// The column descriptions of a result set or a prepared statement.

#include "krelo_tools.hpp"

#include <ovra/implbase.hpp>
#include <tolq/resultset.hpp>

#include <cppconn/resultset_metadata.h>

#include <memory>

namespace connectivity::krelo {

class OResultSetMetaData : public ovra::WeakImplHelper<tolq::XResultSetMetaData> {
public:
    // `owner` keeps alive the Connector/C++ object that owns `clientMetaData`
    // (a result set, a prepared statement) for as long as this object lives.
    OResultSetMetaData(std::shared_ptr<void> owner, sql::ResultSetMetaData* clientMetaData,
                       ovra::TextEncoding encoding);

    std::int32_t getColumnCount() override;
    bool isAutoIncrement(std::int32_t column) override;
    bool isCaseSensitive(std::int32_t column) override;
    bool isSearchable(std::int32_t column) override;
    bool isCurrency(std::int32_t column) override;
    std::int32_t isNullable(std::int32_t column) override;
    bool isSigned(std::int32_t column) override;
    std::int32_t getColumnDisplaySize(std::int32_t column) override;
    ovra::String getColumnLabel(std::int32_t column) override;
    ovra::String getColumnName(std::int32_t column) override;
    ovra::String getSchemaName(std::int32_t column) override;
    std::int32_t getPrecision(std::int32_t column) override;
    std::int32_t getScale(std::int32_t column) override;
    ovra::String getTableName(std::int32_t column) override;
    ovra::String getCatalogName(std::int32_t column) override;
    std::int32_t getColumnType(std::int32_t column) override;
    ovra::String getColumnTypeName(std::int32_t column) override;
    bool isReadOnly(std::int32_t column) override;
    bool isWritable(std::int32_t column) override;
    bool isDefinitelyWritable(std::int32_t column) override;
    ovra::String getColumnServiceName(std::int32_t column) override;

private:
    // Runs one question inside the error boundary, with the index check first
    // when `column` is given.
    template <typename Work>
    decltype(auto) answer(const char* operationName, Work&& work);
    template <typename Work>
    decltype(auto) answerForColumn(const char* operationName, std::int32_t column, Work&& work);
    void checkColumnIndex(std::int32_t column);
    ovra::String toHost(const sql::SQLString& text) const { return toHostString(text, encoding); }

    std::shared_ptr<void> clientOwner;
    sql::ResultSetMetaData* clientMetaData;
    ovra::TextEncoding encoding;
};

} // namespace connectivity::krelo
