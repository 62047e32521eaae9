#pragma once

// The driver's own answer to getTypeInfo: the SQL types the server offers and
// how their literals and declarations are written. Compiled in; the server is
// never asked.

#include <cstddef>
#include <cstdint>

namespace connectivity::krelo {

// One row of the type information result; the fields are its columns, in order.
struct TypeTableEntry {
    const char* typeName; // null only in the terminator
    std::int32_t dataType; // host SqlTypeCode
    std::int32_t precision;
    const char* literalPrefix;
    const char* literalSuffix;
    const char* createParams;
    std::int16_t nullable;
    bool caseSensitive;
    std::int16_t searchable;
    bool unsignedAttribute;
    bool fixedPrecScale;
    bool autoIncrement;
    const char* localTypeName;
    std::int32_t minimumScale;
    std::int32_t maximumScale;
    std::int32_t sqlDataType;
    std::int32_t sqlDatetimeSub;
    std::int32_t numPrecRadix;
};

inline constexpr std::size_t typeTableEntryCount = 34;

// typeTableEntryCount entries, then a terminator whose typeName is null and
// whose other fields are zero.
extern const TypeTableEntry typeTable[typeTableEntryCount + 1];

} // namespace connectivity::krelo
