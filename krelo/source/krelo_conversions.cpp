#include "krelo_conversions.hpp"

#include <ovra/string.hpp>

#include <cppconn/connection.h>
#include <cppconn/datatype.h>

#include <algorithm>
#include <charconv>
#include <cstring>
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

[[gnu::noinline]] char* writeAnyDecimal(char* out, int value) noexcept { return std::to_chars(out, out + 6, value).ptr; }

// `value` in plain decimal at `out`; returns the end: one, two or four
// digits from the table of digit pairs, anything else by to_chars.
[[gnu::always_inline]] inline char* writeDecimal(char* out, int value) noexcept {
    const auto unsignedValue = static_cast<unsigned>(value);
    if (unsignedValue < 100) return detail::writeTwoDigitsAtMost(out, unsignedValue);
    if (unsignedValue - 1000 < 9000) return detail::writeFourDigits(out, unsignedValue);
    return writeAnyDecimal(out, value);
}

// Three numbers joined by a separator, written at `out`, which has room for
// 20 bytes; returns the end.
char* writeJoined(char* out, int first, char separator, int second, int third) noexcept {
    out = writeDecimal(out, first);
    *out++ = separator;
    out = writeDecimal(out, second);
    *out++ = separator;
    return writeDecimal(out, third);
}

TimeText joined(int first, char separator, int second, int third) noexcept {
    TimeText text;
    text.length = static_cast<std::size_t>(writeJoined(text.bytes, first, separator, second, third) - text.bytes);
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

TimeText dateText(const tolq::Date& date) noexcept { return joined(date.Year, '-', date.Month, date.Day); }

TimeText timeText(const tolq::Time& time) noexcept { return joined(time.Hours, ':', time.Minutes, time.Seconds); }

TimeText dateTimeText(const tolq::DateTime& stamp) noexcept {
    TimeText text;
    char* end = writeJoined(text.bytes, stamp.Year, '-', stamp.Month, stamp.Day);
    *end++ = ' ';
    text.length = static_cast<std::size_t>(writeJoined(end, stamp.Hours, ':', stamp.Minutes, stamp.Seconds) - text.bytes);
    return text;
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

namespace {

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The end of the number at the start of `text` as Connector/C++ reads it (the
// standard stream's number grammar in the C locale, without skipping
// blanks): an optional sign, digits with at most one point, and an exponent
// mark with an optional sign and digits. Null when there is no digit before
// the exponent, or an exponent mark is not followed by digits: Connector/C++
// reads such text as 0.
const char* numberEnd(const char* p, const char* end) noexcept {
    if (p != end && (*p == '+' || *p == '-')) ++p;
    bool point = false, digits = false;
    for (; p != end; ++p) {
        if (isDigit(*p)) digits = true;
        else if (*p == '.' && !point) point = true;
        else break;
    }
    if (!digits) return nullptr;
    if (p == end || (*p != 'e' && *p != 'E')) return p;
    const char* q = p + 1;
    if (q != end && (*q == '+' || *q == '-')) ++q;
    const char* const exponent = q;
    while (q != end && isDigit(*q)) ++q;
    return q == exponent ? nullptr : q;
}

// from_chars leaves the value alone for a number beyond the range: its
// magnitude decides between infinity and zero (Connector/C++ narrows such a
// long double to the same), keeping the sign. `p` holds no '+'.
template <typename Number>
Number beyondRange(const char* p, const char* end) noexcept {
    const bool negative = *p == '-';
    if (negative) ++p;
    // The decimal exponent of the first significant digit, exponent aside.
    std::int64_t scale = 0;
    bool point = false, significant = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            point = true;
        } else if (*p != '0' || significant) {
            significant = true;
            if (!point) ++scale;
        } else if (point) {
            --scale; // a zero between the point and the first significant digit
        }
    }
    std::int64_t exponent = 0;
    if (p != end) {
        ++p;
        const bool below = p != end && *p == '-';
        if (p != end && (*p == '+' || *p == '-')) ++p;
        for (; p != end; ++p) exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000'000);
        if (below) exponent = -exponent;
    }
    const Number magnitude = significant && scale + exponent > 0 ? std::numeric_limits<Number>::infinity() : Number(0);
    return negative ? -magnitude : magnitude;
}

template <typename Number>
Number numberFromClientText(std::string_view text) noexcept {
    const char* const begin = text.data();
    const char* const end = numberEnd(begin, begin + text.size());
    if (!end) return Number(0);
    // from_chars takes a minus but no plus.
    const char* const from = *begin == '+' ? begin + 1 : begin;
    Number value(0);
    if (std::from_chars(from, end, value).ec == std::errc::result_out_of_range) return beyondRange<Number>(from, end);
    return value;
}

} // namespace

double numberFromClientTextAsDouble(std::string_view text) noexcept { return numberFromClientText<double>(text); }

float numberFromClientTextAsFloat(std::string_view text) noexcept { return numberFromClientText<float>(text); }

} // namespace connectivity::krelo
