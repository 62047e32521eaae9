// The component's one exported entry: the factory of the driver.

#include "krelo_driver.hpp"

#include <ovra/factory.hpp>

namespace connectivity::krelo {

namespace {

// Passed to createSingleFactory below as the function that makes a driver. The cast selects the
// XInterface that is reached through XDriver.
ovra::Reference<ovra::XInterface> createDriverInstance(const ovra::Reference<ovra::XMultiServiceFactory>& serviceManager) {
    return ovra::Reference<ovra::XInterface>(static_cast<tolq::XDriver*>(new KreloDriver(serviceManager)));
}

} // namespace

} // namespace connectivity::krelo

// C linkage keeps the symbol name unmangled, and default visibility exports it even when the
// library is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) void* component_getFactory(const char* implementationName,
                                                                             void* serviceManager, void* /*registryKey*/) {
    using connectivity::krelo::KreloDriver;
    if (!serviceManager || !implementationName) return nullptr;
    const ovra::String requestedName = ovra::String::fromAscii(implementationName);
    // A cast from void* adjusts nothing, so the caller must pass exactly an XMultiServiceFactory
    // pointer, not a pointer to another base of the same object.
    const ovra::Reference<ovra::XMultiServiceFactory> manager(static_cast<ovra::XMultiServiceFactory*>(serviceManager));
    ovra::Reference<ovra::XSingleServiceFactory> factory;
    if (requestedName == KreloDriver::getImplementationName_Static()) {
        try {
            factory = ovra::createSingleFactory(manager, requestedName, &connectivity::krelo::createDriverInstance,
                                                KreloDriver::getSupportedServiceNames_Static(), nullptr);
        } catch (...) {
            // No exception may leave the entry; the host sees no factory.
        }
    }
    // Reached with an empty factory when the name is not the driver's or when creation threw.
    if (!factory.is()) return nullptr;
    // Must come before the return: the local reference gives up its own hold on leaving, and the
    // caller would be left with a dangling pointer.
    factory->acquire(); // the caller's reference
    return factory.get();
}
