#pragma once

#include <ovra/lang.hpp>

#include <functional>

namespace ovra {

using ComponentInstantiation = Reference<XInterface> (*)(const Reference<XMultiServiceFactory>& serviceManager);

// The single-service factory maker: every createInstance calls `instantiate`.
// `moduleLifetime` is accepted for compatibility and unused.
OVRA_PUBLIC Reference<XSingleServiceFactory> createSingleFactory(const Reference<XMultiServiceFactory>& serviceManager,
                                                                 const String& implementationName,
                                                                 ComponentInstantiation instantiate,
                                                                 const Sequence<String>& serviceNames,
                                                                 void* moduleLifetime = nullptr);

// A service constructor registered with the service manager.
using ServiceConstructor =
    std::function<Reference<XInterface>(const Reference<XMultiServiceFactory>& serviceManager, const Sequence<Any>& arguments)>;

// A service manager that knows services by name. createInstance of an unknown
// name gives an empty reference; a failing constructor's exception passes.
class OVRA_PUBLIC XServiceRegistry : public XInterface {
    OVRA_INTERFACE("lang", XServiceRegistry)
    virtual void registerService(const String& serviceName, ServiceConstructor constructor) = 0;
    virtual void revokeService(const String& serviceName) = 0;
};

OVRA_PUBLIC Reference<XMultiServiceFactory> createServiceManager();

// The signature of a component library's one exported entry. It returns the
// factory as a pointer to one of its interfaces (XSingleServiceFactory* as a
// rule) carrying one reference for the caller, or null for a name it does not
// serve. The service manager arrives as an XMultiServiceFactory*.
using ComponentGetFactory = void* (*)(const char* implementationName, void* serviceManager, void* registryKey);

// Host side of loading a component: loads the library at `path`, resolves
// component_getFactory, asks it for `implementationName` and takes over the
// one reference it hands out. Empty when the library, the entry or the factory
// is missing; `error` (if given) then says which, with the system loader's
// reason when the library does not load.
OVRA_PUBLIC Reference<XSingleServiceFactory> loadComponentFactory(const std::string& path,
                                                                  const String& implementationName,
                                                                  const Reference<XMultiServiceFactory>& serviceManager,
                                                                  std::string* error = nullptr);

} // namespace ovra
