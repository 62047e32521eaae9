#pragma once

// Value types of the database-connectivity API: date and time records, driver
// property descriptions, the SQL exceptions and the constant groups.

#include <ovra/exceptions.hpp>
#include <ovra/lang.hpp>

#include <cstdint>
#include <utility>

namespace tolq {

// Date and time values of the host's util module, filled field by field.
struct Date {
    OVRA_STRUCT_TYPE("util", Date)
    std::uint16_t Day = 0;
    std::uint16_t Month = 0;
    std::int16_t Year = 0;

    bool operator==(const Date&) const = default;
};

struct Time {
    OVRA_STRUCT_TYPE("util", Time)
    std::uint32_t NanoSeconds = 0;
    std::uint16_t Seconds = 0;
    std::uint16_t Minutes = 0;
    std::uint16_t Hours = 0;
    bool IsUTC = false;

    bool operator==(const Time&) const = default;
};

struct DateTime {
    OVRA_STRUCT_TYPE("util", DateTime)
    std::uint32_t NanoSeconds = 0;
    std::uint16_t Seconds = 0;
    std::uint16_t Minutes = 0;
    std::uint16_t Hours = 0;
    std::uint16_t Day = 0;
    std::uint16_t Month = 0;
    std::int16_t Year = 0;
    bool IsUTC = false;

    bool operator==(const DateTime&) const = default;
};

// One connection property a driver understands, as XDriver::getPropertyInfo lists it.
struct DriverPropertyInfo {
    OVRA_STRUCT_TYPE("tolq", DriverPropertyInfo)
    ovra::String Name;
    ovra::String Description;
    bool IsRequired = false;
    ovra::String Value; // the default, as text
    ovra::Sequence<ovra::String> Choices;

    bool operator==(const DriverPropertyInfo&) const = default;
};

// The error of every database operation: message and context of the host
// exception, the five-character SQLSTATE, the vendor's error number and an
// optional chained exception (an Any holding an SQLException, or void).
class OVRA_PUBLIC SQLException : public ovra::Exception {
    OVRA_EXCEPTION_TYPE("tolq", SQLException, Exception)
    SQLException() = default;
    SQLException(ovra::String message, ovra::Reference<ovra::XInterface> context, ovra::String sqlState,
                 std::int32_t errorCode, ovra::Any nextException)
        : Exception(std::move(message), std::move(context)),
          SQLState(std::move(sqlState)),
          ErrorCode(errorCode),
          NextException(std::move(nextException)) {}
    SQLException(const SQLException&) = default;
    SQLException& operator=(const SQLException&) = default;

    ovra::String SQLState;
    std::int32_t ErrorCode = 0;
    ovra::Any NextException;
};

// A condition worth reporting that did not stop the operation.
class OVRA_PUBLIC SQLWarning : public SQLException {
    OVRA_EXCEPTION_TYPE("tolq", SQLWarning, SQLException)
    SQLWarning() = default;
    SQLWarning(ovra::String message, ovra::Reference<ovra::XInterface> context, ovra::String sqlState,
               std::int32_t errorCode, ovra::Any nextException)
        : SQLException(std::move(message), std::move(context), std::move(sqlState), errorCode,
                       std::move(nextException)) {}
    SQLWarning(const SQLWarning&) = default;
    SQLWarning& operator=(const SQLWarning&) = default;
};

// SQL type codes of columns, parameters and type information.
namespace DataType {
inline constexpr std::int32_t BIT = -7;
inline constexpr std::int32_t TINYINT = -6;
inline constexpr std::int32_t BIGINT = -5;
inline constexpr std::int32_t LONGVARBINARY = -4;
inline constexpr std::int32_t VARBINARY = -3;
inline constexpr std::int32_t BINARY = -2;
inline constexpr std::int32_t LONGVARCHAR = -1;
inline constexpr std::int32_t SQLNULL = 0;
inline constexpr std::int32_t CHAR = 1;
inline constexpr std::int32_t NUMERIC = 2;
inline constexpr std::int32_t DECIMAL = 3;
inline constexpr std::int32_t INTEGER = 4;
inline constexpr std::int32_t SMALLINT = 5;
inline constexpr std::int32_t FLOAT = 6;
inline constexpr std::int32_t REAL = 7;
inline constexpr std::int32_t DOUBLE = 8;
inline constexpr std::int32_t VARCHAR = 12;
inline constexpr std::int32_t BOOLEAN = 16;
inline constexpr std::int32_t DATE = 91;
inline constexpr std::int32_t TIME = 92;
inline constexpr std::int32_t TIMESTAMP = 93;
inline constexpr std::int32_t OTHER = 1111;
inline constexpr std::int32_t OBJECT = 2000;
inline constexpr std::int32_t DISTINCT = 2001;
inline constexpr std::int32_t STRUCT = 2002;
inline constexpr std::int32_t ARRAY = 2003;
inline constexpr std::int32_t BLOB = 2004;
inline constexpr std::int32_t CLOB = 2005;
inline constexpr std::int32_t REF = 2006;
} // namespace DataType

namespace ResultSetType {
inline constexpr std::int32_t FORWARD_ONLY = 1003;
inline constexpr std::int32_t SCROLL_INSENSITIVE = 1004;
inline constexpr std::int32_t SCROLL_SENSITIVE = 1005;
} // namespace ResultSetType

namespace ResultSetConcurrency {
inline constexpr std::int32_t READ_ONLY = 1007;
inline constexpr std::int32_t UPDATABLE = 1008;
} // namespace ResultSetConcurrency

namespace FetchDirection {
inline constexpr std::int32_t FORWARD = 1000;
inline constexpr std::int32_t REVERSE = 1001;
inline constexpr std::int32_t UNKNOWN = 1002;
} // namespace FetchDirection

namespace TransactionIsolation {
inline constexpr std::int32_t NONE = 0;
inline constexpr std::int32_t READ_UNCOMMITTED = 1;
inline constexpr std::int32_t READ_COMMITTED = 2;
inline constexpr std::int32_t REPEATABLE_READ = 4;
inline constexpr std::int32_t SERIALIZABLE = 8;
} // namespace TransactionIsolation

// Answers of XResultSetMetaData::isNullable.
namespace ColumnValue {
inline constexpr std::int32_t NO_NULLS = 0;
inline constexpr std::int32_t NULLABLE = 1;
inline constexpr std::int32_t NULLABLE_UNKNOWN = 2;
} // namespace ColumnValue

} // namespace tolq
