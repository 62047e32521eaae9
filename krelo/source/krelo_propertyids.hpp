#pragma once

// The driver's one table of property names by id (the id is also the
// property's handle), and the library-wide cache of those names as host strings.

#include <ovra/string.hpp>

#include <cstdint>
#include <map>
#include <mutex>

namespace connectivity::krelo {

// The ids that statements and result sets expose.
namespace PropertyId {
inline constexpr std::int32_t QUERYTIMEOUT = 1;
inline constexpr std::int32_t MAXFIELDSIZE = 2;
inline constexpr std::int32_t MAXROWS = 3;
inline constexpr std::int32_t CURSORNAME = 4;
inline constexpr std::int32_t RESULTSETCONCURRENCY = 5;
inline constexpr std::int32_t RESULTSETTYPE = 6;
inline constexpr std::int32_t FETCHDIRECTION = 7;
inline constexpr std::int32_t FETCHSIZE = 8;
inline constexpr std::int32_t ESCAPEPROCESSING = 9;
inline constexpr std::int32_t USEBOOKMARKS = 10;
inline constexpr std::int32_t ISBOOKMARKABLE = 40;
} // namespace PropertyId

// One instance for the library, made on first use. Names are converted on
// first request and kept until the library is unloaded.
class PropertyNameMap {
public:
    static PropertyNameMap& instance();

    // The name of a table id (1 to 49); empty for any other id.
    ovra::String nameForId(std::int32_t id);

private:
    PropertyNameMap() = default;

    std::mutex mutex; // statements and result sets build their arrays under different locks
    std::map<std::int32_t, ovra::String> names;
};

} // namespace connectivity::krelo
