/*
 * Converts a dynamically typed Any into text, a boolean, an integer, a double, bytes, a date, a
 * time or a date-time, letting text stand in for numbers and moments. The converters pick a branch
 * by type class or by trying an extraction with >>=, and answer nullopt when the value's type has
 * no conversion or when text does not parse as the wanted date or time. Text becomes a double
 * through asciiPrefix and parseDouble, and a moment through parseMoment, which runs readDate and
 * readTime over one shared position. toBytes falls back on toText for values that are not bytes
 * already. The only lasting state is a C locale created at first use.
 */
#include "valueconversion.hpp"

#include <ovra/textencoding.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace hostservices::detail {

using ovra::Any;
using ovra::String;
using ovra::TypeClass;

namespace {

// Type classes whose values read as integers (booleans as 0 and 1).
bool isIntegral(TypeClass c) {
    switch (c) {
    case TypeClass::Boolean:
    case TypeClass::Byte:
    case TypeClass::Short:
    case TypeClass::UnsignedShort:
    case TypeClass::Long:
    case TypeClass::UnsignedLong:
    case TypeClass::Hyper:
    case TypeClass::UnsignedHyper: return true;
    default: return false;
    }
}

// Callers check isIntegral first, since the default branch extracts a signed 64-bit integer
// unconditionally. Unsigned values above the signed maximum are clamped: 18446744073709551615
// becomes 9223372036854775807 rather than wrapping to -1.
std::int64_t integralValue(const Any& value) {
    switch (value.getValueType().typeClass()) {
    case TypeClass::Boolean: return value.get<bool>() ? 1 : 0;
    case TypeClass::UnsignedHyper: {
        const std::uint64_t u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    default: return value.get<std::int64_t>();
    }
}

bool isFloating(TypeClass c) { return c == TypeClass::Float || c == TypeClass::Double; }

// Casting a double outside the target range is undefined behaviour, so NaN and out-of-range values
// are settled before the cast. The bounds differ on purpose: 2^63 itself does not fit, while -2^63
// does and goes through the cast. Fractions are cut toward zero, so -2.7 gives -2.
std::int64_t truncateToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (d < -0x1p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// The ASCII prefix of a text; numbers and dates are ASCII, so nothing after
// the first other unit can belong to them.
std::string asciiPrefix(const String& text) {
    std::string out;
    out.reserve(text.length());
    for (char16_t c : text.view()) {
        // A NUL ends the prefix too, so the result has no embedded NUL and c_str() shows all of it
        // to strtod.
        if (c == 0 || c >= 0x80) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The result is a view into the caller's characters, so the string behind it must outlive its use.
std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Reads the longest numeric start of the text and ignores the rest: "12abc" gives 12, while text
// with no number at its start gives 0 and no error. Under a decimal-comma locale plain strtod
// would stop at the point and read "1.5" as 1; it is used only if the C locale could not be
// created.
double parseDouble(const String& text) {
    // The host may have set a locale with a decimal comma; the text has a point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string ascii = asciiPrefix(text);
    return cLocale ? strtod_l(ascii.c_str(), nullptr, cLocale) : std::strtod(ascii.c_str(), nullptr);
}

// to_chars ignores the locale and, for floating types, writes the shortest digits that read back
// to the same value. 64 characters are ample for the integer and floating types passed in, so the
// error code is not examined.
template <typename Number>
String decimal(Number value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return String::fromAscii(std::string_view(buffer, result.ptr - buffer));
}

std::string formatDate(std::int32_t year, unsigned month, unsigned day) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(year), month, day);
    return buffer;
}

// The fraction appears only when it is not zero, and then with nine digits, because the leading
// zeros carry its scale: 5 nanoseconds are written ".000000005".
std::string formatTime(unsigned hours, unsigned minutes, unsigned seconds, std::uint32_t nanoSeconds) {
    char buffer[48];
    if (nanoSeconds != 0)
        std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%09u", hours, minutes, seconds,
                      static_cast<unsigned>(nanoSeconds));
    else
        std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", hours, minutes, seconds);
    return buffer;
}

// A run of 1..maxDigits decimal digits at `pos`, within [0, limit].
bool readNumber(std::string_view s, std::size_t& pos, std::size_t maxDigits, unsigned limit, unsigned& out) {
    std::size_t digits = 0;
    unsigned value = 0;
    while (pos < s.size() && digits < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        value = value * 10 + static_cast<unsigned>(s[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || value > limit) return false;
    // With maxDigits 2, "123" stops after 12 and is refused here because a 3 follows, instead of
    // leaving that digit for the next field.
    if (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') return false; // too many digits
    out = value;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// Each part is checked against its own range only, and `date` is assigned only once the three
// parts have been read.
bool readDate(std::string_view s, std::size_t& pos, tolq::Date& date) {
    unsigned year = 0, month = 0, day = 0;
    // Zero dates ("0000-00-00") are MySQL's own and pass.
    if (!readNumber(s, pos, 4, 9999, year) || !expect(s, pos, '-') || !readNumber(s, pos, 2, 12, month) ||
        !expect(s, pos, '-') || !readNumber(s, pos, 2, 31, day))
        return false;
    date =
        tolq::Date{static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(month), static_cast<std::int16_t>(year)};
    return true;
}

// maxHours: 838 for a plain MySQL TIME, 23 within a date-time.
bool readTime(std::string_view s, std::size_t& pos, unsigned maxHours, tolq::Time& time) {
    unsigned hours = 0, minutes = 0, seconds = 0;
    if (!readNumber(s, pos, 3, maxHours, hours) || !expect(s, pos, ':') || !readNumber(s, pos, 2, 59, minutes) ||
        !expect(s, pos, ':') || !readNumber(s, pos, 2, 59, seconds))
        return false;
    std::uint32_t nanos = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t digits = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits past the ninth are consumed but dropped, which truncates the fraction instead
            // of rounding it and keeps `nanos` below 10^9, within 32 bits.
            if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return false;
        // Scales a short fraction up to nanoseconds: ".5" leaves nanos at 5 after one digit, and
        // eight multiplications by ten make it 500000000.
        for (; digits < 9; ++digits) nanos *= 10;
    }
    time = tolq::Time{nanos, static_cast<std::uint16_t>(seconds), static_cast<std::uint16_t>(minutes),
                      static_cast<std::uint16_t>(hours), false};
    return true;
}

// The flags tell which of the two parts was really read; a part whose flag is false still holds
// its initial value.
struct ParsedMoment {
    bool hasDate = false;
    bool hasTime = false;
    tolq::Date date;
    tolq::Time time;
};

// A date, a time, or a date and a time joined by ' ' or 'T'; nothing else.
std::optional<ParsedMoment> parseMoment(const String& text) {
    const std::string ascii = asciiPrefix(text);
    // A shorter prefix means the text holds a NUL or a non-ASCII unit, and such text is refused
    // whole rather than parsed up to that point.
    if (ascii.size() != static_cast<std::size_t>(text.length())) return std::nullopt;
    // `s` points into `ascii`, which is why the prefix is kept in a named variable for the rest of
    // the function.
    const std::string_view s = trimmed(ascii);
    ParsedMoment moment;
    std::size_t pos = 0;
    if (readDate(s, pos, moment.date)) {
        moment.hasDate = true;
        if (pos == s.size()) return moment;
        if (s[pos] != ' ' && s[pos] != 'T') return std::nullopt;
        ++pos;
        if (!readTime(s, pos, 23, moment.time)) return std::nullopt;
    } else {
        // readDate may have consumed digits before failing: in "12:30:00" it takes 12 as a year
        // and stops at the colon. The time has to be read from the start again.
        pos = 0;
        if (!readTime(s, pos, 838, moment.time)) return std::nullopt;
    }
    moment.hasTime = true;
    // Anything left after the time voids the whole parse; blanks at either end were already
    // trimmed.
    if (pos != s.size()) return std::nullopt;
    return moment;
}

const ovra::Type& bytesType() { return ovra::typeOf<ovra::Sequence<std::int8_t>>(); }

} // namespace

// Values beyond the float range become infinity of the same sign, so 1e39 gives +infinity. The
// tests come first because casting such a double is undefined behaviour.
float saturateToFloat(double value) {
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value); // also NaN
}

std::optional<String> toText(const Any& value) {
    const TypeClass c = value.getValueType().typeClass();
    if (c == TypeClass::String) return value.get<String>();
    if (c == TypeClass::Boolean) return String::fromAscii(value.get<bool>() ? "1" : "0");
    // Unsigned 64-bit values are taken before the general integer branch, which reads them as
    // signed.
    if (c == TypeClass::UnsignedHyper) return decimal(value.get<std::uint64_t>());
    if (isIntegral(c)) return decimal(value.get<std::int64_t>());
    // A float is formatted as a float: widened to double first, 0.1f would come out as
    // 0.10000000149011612.
    if (c == TypeClass::Float) return decimal(value.get<float>());
    if (c == TypeClass::Double) return decimal(value.get<double>());
    if (value.getValueType() == bytesType()) {
        const auto bytes = value.get<ovra::Sequence<std::int8_t>>();
        // Bytes are decoded as UTF-8, the encoding toBytes uses in the other direction.
        return ovra::toUtf16(reinterpret_cast<const char*>(bytes.data()), bytes.size(), ovra::TEXTENCODING_UTF8);
    }
    tolq::Date date;
    if (value >>= date) return String::fromAscii(formatDate(date.Year, date.Month, date.Day));
    tolq::Time time;
    if (value >>= time) return String::fromAscii(formatTime(time.Hours, time.Minutes, time.Seconds, time.NanoSeconds));
    tolq::DateTime stamp;
    if (value >>= stamp)
        return String::fromAscii(formatDate(stamp.Year, stamp.Month, stamp.Day) + " " +
                                 formatTime(stamp.Hours, stamp.Minutes, stamp.Seconds, stamp.NanoSeconds));
    return std::nullopt;
}

// Numbers are true when neither zero nor NaN. Text is first matched against "true" and "false",
// ignoring case and surrounding blanks, and otherwise read as a number: "0.5" is true, "abc" reads
// as 0 and is false.
std::optional<bool> toBoolean(const Any& value) {
    const TypeClass c = value.getValueType().typeClass();
    if (isIntegral(c)) return integralValue(value) != 0;
    if (isFloating(c)) {
        const double d = value.get<double>();
        return !std::isnan(d) && d != 0.0;
    }
    if (c == TypeClass::String) {
        const String text = value.get<String>();
        const String word = String::fromAscii(trimmed(asciiPrefix(text)));
        if (word.equalsIgnoreAsciiCase(String(u"true"))) return true;
        if (word.equalsIgnoreAsciiCase(String(u"false"))) return false;
        const double number = parseDouble(text);
        return !std::isnan(number) && number != 0.0;
    }
    return std::nullopt;
}

std::optional<std::int64_t> toInt64(const Any& value) {
    const TypeClass c = value.getValueType().typeClass();
    if (isIntegral(c)) return integralValue(value);
    if (isFloating(c)) return truncateToInt64(value.get<double>());
    if (c == TypeClass::String) return ovra::parseInt64(value.get<String>().view());
    return std::nullopt;
}

std::optional<double> toDouble(const Any& value) {
    const TypeClass c = value.getValueType().typeClass();
    // Handled apart from integralValue, whose clamping would turn 2^64 - 1 into about 9.22e18
    // instead of 1.84e19.
    if (c == TypeClass::UnsignedHyper) return static_cast<double>(value.get<std::uint64_t>());
    if (isIntegral(c)) return static_cast<double>(integralValue(value));
    if (isFloating(c)) return value.get<double>();
    if (c == TypeClass::String) return parseDouble(value.get<String>());
    return std::nullopt;
}

// Values other than bytes become the UTF-8 bytes of their toText form, so the integer 42 yields
// the two bytes 0x34 0x32.
std::optional<ovra::Sequence<std::int8_t>> toBytes(const Any& value) {
    if (value.getValueType() == bytesType()) return value.get<ovra::Sequence<std::int8_t>>();
    const std::optional<String> text = toText(value);
    if (!text) return std::nullopt;
    const std::string utf8 = ovra::fromUtf16(*text, ovra::TEXTENCODING_UTF8);
    return ovra::Sequence<std::int8_t>(reinterpret_cast<const std::int8_t*>(utf8.data()), utf8.size());
}

std::optional<tolq::Date> toDate(const Any& value) {
    tolq::Date date;
    if (value >>= date) return date;
    tolq::DateTime stamp;
    if (value >>= stamp) return tolq::Date{stamp.Day, stamp.Month, stamp.Year};
    if (value.getValueType().typeClass() != TypeClass::String) return std::nullopt;
    // The whole text must parse even though only the date is kept: "2024-05-06 07:08:09" gives its
    // date, while "2024-05-06 25:00:00" gives nullopt.
    const auto moment = parseMoment(value.get<String>());
    if (!moment || !moment->hasDate) return std::nullopt;
    return moment->date;
}

// The UTC mark of a date-time value is carried over, while a time read from text has it false. A
// date without a time gives nullopt, not midnight.
std::optional<tolq::Time> toTime(const Any& value) {
    tolq::Time time;
    if (value >>= time) return time;
    tolq::DateTime stamp;
    if (value >>= stamp) return tolq::Time{stamp.NanoSeconds, stamp.Seconds, stamp.Minutes, stamp.Hours, stamp.IsUTC};
    if (value.getValueType().typeClass() != TypeClass::String) return std::nullopt;
    const auto moment = parseMoment(value.get<String>());
    if (!moment || !moment->hasTime) return std::nullopt;
    return moment->time;
}

std::optional<tolq::DateTime> toDateTime(const Any& value) {
    tolq::DateTime stamp;
    if (value >>= stamp) return stamp;
    tolq::Date date;
    if (value >>= date) return tolq::DateTime{0, 0, 0, 0, date.Day, date.Month, date.Year, false};
    if (value.getValueType().typeClass() != TypeClass::String) return std::nullopt;
    const auto moment = parseMoment(value.get<String>());
    // A date-time needs its date; a missing time is midnight.
    if (!moment || !moment->hasDate) return std::nullopt;
    const tolq::Time& t = moment->time;
    return tolq::DateTime{t.NanoSeconds,    t.Seconds,          t.Minutes,         t.Hours,
                          moment->date.Day, moment->date.Month, moment->date.Year, false};
}

} // namespace hostservices::detail
