#pragma once

// Large objects, references and arrays as column and parameter values.
// Positions count from 1.

#include <tolq/types.hpp>

namespace tolq {

class XBlob : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XBlob)
    virtual std::int64_t length() = 0;
    virtual ovra::Sequence<std::int8_t> getBytes(std::int64_t pos, std::int32_t length) = 0;
    virtual ovra::Reference<ovra::XInputStream> getBinaryStream() = 0;
    // Where pattern starts at or after start, or -1.
    virtual std::int64_t position(const ovra::Sequence<std::int8_t>& pattern, std::int64_t start) = 0;
    virtual std::int64_t positionOfBlob(const ovra::Reference<XBlob>& pattern, std::int64_t start) = 0;
};

class XClob : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XClob)
    virtual std::int64_t length() = 0;
    virtual ovra::String getSubString(std::int64_t pos, std::int32_t length) = 0;
    virtual ovra::Reference<ovra::XInputStream> getCharacterStream() = 0;
    // Where searchString starts at or after start, or -1.
    virtual std::int64_t position(const ovra::String& searchString, std::int32_t start) = 0;
    virtual std::int64_t positionOfClob(const ovra::Reference<XClob>& pattern, std::int64_t start) = 0;
};

class XRef : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XRef)
    virtual ovra::String getBaseTypeName() = 0;
};

class XArray : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XArray)
    virtual ovra::String getBaseTypeName() = 0;
    // The DataType code of the elements.
    virtual std::int32_t getBaseType() = 0;
    virtual ovra::Sequence<ovra::Any> getArray(const ovra::Reference<ovra::XNameAccess>& typeMap) = 0;
    virtual ovra::Sequence<ovra::Any> getArrayAtIndex(std::int32_t index, std::int32_t count,
                                                      const ovra::Reference<ovra::XNameAccess>& typeMap) = 0;
};

} // namespace tolq
