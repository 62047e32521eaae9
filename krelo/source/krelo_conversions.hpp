#pragma once

// The driver's one conversion unit between the host's values and
// Connector/C++'s: date and time texts both ways, Connector/C++'s type codes
// and transaction-isolation levels as the host's and back, the integer at the
// start of a text, and the number in a value's text that getDouble and
// getFloat read. Free functions without state; no locks.

#include <tolq/types.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace connectivity::krelo {

// The decimal integer at the start of the text (after blanks, with an optional
// sign), as the runtime's parser reads it, saturated to 32 bits; 0 when there is none.
std::int32_t leadingInt32(std::string_view text) noexcept;

// Texts as the server writes them. Each field is read with leadingInt32, of
// which the 16-bit field keeps the low bits; later tokens are ignored, missing
// ones stay 0. A time is read after the first blank when there is one (the time
// part of a date-time text).
tolq::Date parseDate(std::string_view text);          // year-month-day
tolq::Time parseTime(std::string_view text);          // hours:minutes:seconds
tolq::DateTime parseDateTime(std::string_view text);  // both, from one text

// Texts for the server: plain decimal without leading zeros (5 January 2009
// is "2009-1-5"); the sub-second part is not sent. Held in a buffer of their
// own, as every date or time parameter makes one: no allocation.
struct TimeText {
    // The longest, "-32768-65535-65535 65535:65535:65535", and more; zeros
    // after the text, so the first 16 bytes may always be copied.
    char bytes[40]{};
    std::size_t length = 0;
    std::string_view view() const noexcept { return {bytes, length}; }
};

namespace detail {

// The fields of dates and times nearly always have one, two or four digits:
// those are written from a table of digit pairs.
inline constexpr char digitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";

// 0 to 99, without a leading zero; returns the end.
[[gnu::always_inline]] inline char* writeTwoDigitsAtMost(char* out, unsigned value) noexcept {
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    std::memcpy(out, digitPairs + 2 * value, 2);
    return out + 2;
}

// 1000 to 9999; returns the end.
[[gnu::always_inline]] inline char* writeFourDigits(char* out, unsigned value) noexcept {
    std::memcpy(out, digitPairs + 2 * (value / 100), 2);
    std::memcpy(out + 2, digitPairs + 2 * (value % 100), 2);
    return out + 4;
}

} // namespace detail

// The usual date: years 1000 to 9999, month and day below 100 (nearly every
// date), whose text has at most usualDateLength characters.
constexpr std::size_t usualDateLength = 10;
[[gnu::always_inline]] inline bool isUsualDate(const tolq::Date& date) noexcept {
    return static_cast<unsigned>(date.Year) - 1000 < 9000 && date.Month < 100 && date.Day < 100;
}

// The text of a usual date into `out`, its year without a test on its digit
// count; returns the end.
[[gnu::always_inline]] inline char* writeUsualDate(char* out, const tolq::Date& date) noexcept {
    char* end = detail::writeFourDigits(out, static_cast<unsigned>(date.Year));
    *end++ = '-';
    end = detail::writeTwoDigitsAtMost(end, date.Month);
    *end++ = '-';
    return detail::writeTwoDigitsAtMost(end, date.Day);
}

TimeText dateText(const tolq::Date& date) noexcept;

TimeText timeText(const tolq::Time& time) noexcept;
TimeText dateTimeText(const tolq::DateTime& stamp) noexcept;

// A Connector/C++ sql::DataType code as the host's SqlTypeCode; what the host
// has no own code for (BIT, MEDIUMINT, NUMERIC, YEAR, GEOMETRY, ENUM, SET,
// UNKNOWN, anything unlisted) is VARCHAR.
std::int32_t toHostDataType(int clientType);

// Transaction-isolation levels, one table both ways. A Connector/C++ level the
// host has no level for is NONE; a host level Connector/C++ has none for
// (NONE, or no level at all) becomes `otherwise`, which each caller states.
std::int32_t toHostIsolation(int clientLevel);
int toClientIsolation(std::int32_t hostLevel, int otherwise);

// The number Connector/C++'s getDouble reads from a value's text, but
// correctly rounded to the result type: Connector/C++ reads a long double
// and narrows it, which rounds twice. What it makes of other text is kept:
// the number at the start (so 12abc is 12, 2011-05-17 is 2011), 0 for text
// that starts with anything else (blanks, inf, nan, a second sign) or whose
// exponent mark lacks digits (1e, 1.5e+), infinity or zero with the sign
// beyond the type's range. Locale-independent.
double numberFromClientTextAsDouble(std::string_view text) noexcept;
float numberFromClientTextAsFloat(std::string_view text) noexcept;

} // namespace connectivity::krelo
