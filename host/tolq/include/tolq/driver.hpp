#pragma once

// The entry of a database driver: which URLs it serves and how it connects.

#include <tolq/connection.hpp>
#include <tolq/types.hpp>

namespace tolq {

class XDriver : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XDriver)
    // A new connection, or empty when the URL is not the driver's.
    virtual ovra::Reference<XConnection> connect(const ovra::String& url,
                                                 const ovra::Sequence<ovra::PropertyValue>& info) = 0;
    virtual bool acceptsURL(const ovra::String& url) = 0;
    // The connection properties the driver understands for this URL.
    virtual ovra::Sequence<DriverPropertyInfo> getPropertyInfo(const ovra::String& url,
                                                               const ovra::Sequence<ovra::PropertyValue>& info) = 0;
    virtual std::int32_t getMajorVersion() = 0;
    virtual std::int32_t getMinorVersion() = 0;
};

} // namespace tolq
