#pragma once

// Small interfaces shared by connections, statements and result sets.

#include <tolq/types.hpp>

namespace tolq {

class XWarningsSupplier : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XWarningsSupplier)
    // The first warning of the chain (an SQLWarning), or void when there is none.
    virtual ovra::Any getWarnings() = 0;
    virtual void clearWarnings() = 0;
};

class XCloseable : public ovra::XInterface {
    OVRA_INTERFACE("tolq", XCloseable)
    // Releases the object's resources at once; later calls on it fail.
    virtual void close() = 0;
};

} // namespace tolq
