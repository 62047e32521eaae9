#pragma once

// Conversions of a stored column value to the type a getter asks for. Each
// answers nothing (an empty optional) when the value does not convert; void
// values are the caller's matter.

#include <tolq/types.hpp>

#include <ovra/any.hpp>

#include <cstdint>
#include <limits>
#include <optional>

namespace hostservices::detail {

// Texts as they are; numbers in decimal; booleans "1"/"0"; dates
// "YYYY-MM-DD", times "HH:MM:SS[.fffffffff]"; bytes read as UTF-8.
std::optional<ovra::String> toText(const ovra::Any& value);
// Numbers: non-zero (NaN is false); texts: "true"/"false" in any case, else a non-zero number.
std::optional<bool> toBoolean(const ovra::Any& value);
// Integral: texts by ovra::parseInt64; floating values truncated. Saturates.
std::optional<std::int64_t> toInt64(const ovra::Any& value);
// Texts by strtod in the C locale (0 when no number).
std::optional<double> toDouble(const ovra::Any& value);
// Byte sequences as they are; everything else the UTF-8 bytes of its text.
std::optional<ovra::Sequence<std::int8_t>> toBytes(const ovra::Any& value);
// Texts "YYYY-MM-DD", "HH:MM:SS[.f]", "YYYY-MM-DD HH:MM:SS[.f]" (also with 'T').
std::optional<tolq::Date> toDate(const ovra::Any& value);
std::optional<tolq::Time> toTime(const ovra::Any& value);
std::optional<tolq::DateTime> toDateTime(const ovra::Any& value);

// Narrowing that saturates at the target's limits.
template <typename Target>
Target saturate(std::int64_t value) {
    if (value < static_cast<std::int64_t>(std::numeric_limits<Target>::min()))
        return std::numeric_limits<Target>::min();
    if (value > static_cast<std::int64_t>(std::numeric_limits<Target>::max()))
        return std::numeric_limits<Target>::max();
    return static_cast<Target>(value);
}
float saturateToFloat(double value);

} // namespace hostservices::detail
