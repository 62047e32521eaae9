#include "krelo_conversions.hpp"

#include <ovra/string.hpp>

#include <cppconn/connection.h>
#include <cppconn/datatype.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace connectivity::krelo {

namespace {

// Calls field(k, token) for the tokens of text between separators, starting at `from`.
template <typename Field>
void forEachToken(std::string_view text, std::size_t from, char separator, Field&& field) {
    for (int k = 0;; ++k) {
        const std::size_t end = text.find(separator, from);
        field(k, text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos) return;
        from = end + 1;
    }
}

std::uint16_t fieldValue(std::string_view token) { return static_cast<std::uint16_t>(leadingInt32(token)); }

void appendNumber(std::string& text, int number) {
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, written.ptr);
}

// Three numbers joined by a separator.
std::string joined(int first, char separator, int second, int third) {
    std::string text;
    appendNumber(text, first);
    text += separator;
    appendNumber(text, second);
    text += separator;
    appendNumber(text, third);
    return text;
}

struct IsolationPair {
    std::int32_t host;
    int client;
};
constexpr IsolationPair isolationLevels[] = {
    {tolq::TransactionIsolation::READ_UNCOMMITTED, sql::TRANSACTION_READ_UNCOMMITTED},
    {tolq::TransactionIsolation::READ_COMMITTED, sql::TRANSACTION_READ_COMMITTED},
    {tolq::TransactionIsolation::REPEATABLE_READ, sql::TRANSACTION_REPEATABLE_READ},
    {tolq::TransactionIsolation::SERIALIZABLE, sql::TRANSACTION_SERIALIZABLE},
};

} // namespace

std::int32_t leadingInt32(std::string_view text) noexcept {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ovra::parseInt64(text),
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

tolq::Date parseDate(std::string_view text) {
    tolq::Date date;
    forEachToken(text, 0, '-', [&](int k, std::string_view token) {
        if (k == 0) date.Year = static_cast<std::int16_t>(fieldValue(token));
        else if (k == 1) date.Month = fieldValue(token);
        else if (k == 2) date.Day = fieldValue(token);
    });
    return date;
}

tolq::Time parseTime(std::string_view text) {
    tolq::Time time;
    const std::size_t blank = text.find(' ');
    forEachToken(text, blank == std::string_view::npos ? 0 : blank + 1, ':', [&](int k, std::string_view token) {
        if (k == 0) time.Hours = fieldValue(token);
        else if (k == 1) time.Minutes = fieldValue(token);
        else if (k == 2) time.Seconds = fieldValue(token);
    });
    return time;
}

tolq::DateTime parseDateTime(std::string_view text) {
    const tolq::Date date = parseDate(text);
    const tolq::Time time = parseTime(text);
    tolq::DateTime stamp;
    stamp.Year = date.Year;
    stamp.Month = date.Month;
    stamp.Day = date.Day;
    stamp.Hours = time.Hours;
    stamp.Minutes = time.Minutes;
    stamp.Seconds = time.Seconds;
    return stamp;
}

std::string dateText(const tolq::Date& date) { return joined(date.Year, '-', date.Month, date.Day); }

std::string timeText(const tolq::Time& time) { return joined(time.Hours, ':', time.Minutes, time.Seconds); }

std::string dateTimeText(const tolq::DateTime& stamp) {
    return joined(stamp.Year, '-', stamp.Month, stamp.Day) + ' ' +
           joined(stamp.Hours, ':', stamp.Minutes, stamp.Seconds);
}

std::int32_t toHostDataType(int clientType) {
    namespace Host = tolq::DataType;
    using Client = sql::DataType;
    switch (clientType) {
    case Client::TINYINT: return Host::TINYINT;
    case Client::SMALLINT: return Host::SMALLINT;
    case Client::INTEGER: return Host::INTEGER;
    case Client::BIGINT: return Host::BIGINT;
    case Client::REAL: return Host::REAL;
    case Client::DOUBLE: return Host::DOUBLE;
    case Client::DECIMAL: return Host::DECIMAL;
    case Client::CHAR: return Host::CHAR;
    case Client::BINARY: return Host::BINARY;
    case Client::VARCHAR: return Host::VARCHAR;
    case Client::VARBINARY: return Host::VARBINARY;
    case Client::LONGVARCHAR: return Host::LONGVARCHAR;
    case Client::LONGVARBINARY: return Host::LONGVARBINARY;
    case Client::TIMESTAMP: return Host::TIMESTAMP;
    case Client::DATE: return Host::DATE;
    case Client::TIME: return Host::TIME;
    case Client::SQLNULL: return Host::SQLNULL;
    default: return Host::VARCHAR;
    }
}

std::int32_t toHostIsolation(int clientLevel) {
    for (const IsolationPair& level : isolationLevels)
        if (level.client == clientLevel) return level.host;
    return tolq::TransactionIsolation::NONE;
}

int toClientIsolation(std::int32_t hostLevel, int otherwise) {
    for (const IsolationPair& level : isolationLevels)
        if (level.host == hostLevel) return level.client;
    return otherwise;
}

} // namespace connectivity::krelo
