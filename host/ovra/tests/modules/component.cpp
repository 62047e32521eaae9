// A component as the host loads it: one exported component_getFactory that
// hands out a factory with one reference for the caller.

#include "moduleapi.hpp"

#include <ovra/factory.hpp>
#include <ovra/implbase.hpp>

#include <atomic>
#include <cstring>

using namespace ovra;

namespace {

// Hands out factories by implementation name through component_getFactory and counts what happens
// to them, so that whoever loads the library can check ownership from outside. A Factory holds on
// to the service manager it was given and makes an Instance on request. The counters are read
// through the three exported functions at the end; nothing resets them, so a reader has to compare
// with an earlier value.
std::atomic<int> factoriesDestroyed{0};
std::atomic<int> instancesCreated{0};
std::atomic<int> managersSeen{0};

class Instance : public WeakImplHelper<XServiceInfo> {
public:
    String getImplementationName() override { return String::fromAscii(ovra_test::componentName); }
    bool supportsService(const String&) override { return false; }
    Sequence<String> getSupportedServiceNames() override { return {}; }
};

class Factory : public WeakImplHelper<XSingleServiceFactory, XServiceInfo> {
public:
    explicit Factory(Reference<XMultiServiceFactory> manager) : manager_(std::move(manager)) {}

    Reference<XInterface> createInstance() override {
        instancesCreated.fetch_add(1);
        // The inner reference owns the new object while the query for XInterface runs; the result
        // then holds its own.
        return Reference<XInterface>(Reference<XServiceInfo>(new Instance), Query);
    }
    // The arguments are dropped, but the call still counts as an instance created.
    Reference<XInterface> createInstanceWithArguments(const Sequence<Any>&) override { return createInstance(); }
    String getImplementationName() override { return String::fromAscii(ovra_test::componentName); }
    bool supportsService(const String&) override { return false; }
    Sequence<String> getSupportedServiceNames() override { return {}; }

protected:
    // Runs when the last reference goes, so the count shows whether the caller gave back the one
    // it received.
    ~Factory() override { factoriesDestroyed.fetch_add(1); }

private:
    Reference<XMultiServiceFactory> manager_;
};

// Used by the factory for simpleComponentName. Neither its instances nor that factory's end show
// up in the counters.
Reference<XInterface> createSimple(const Reference<XMultiServiceFactory>&) {
    return Reference<XInterface>(Reference<XServiceInfo>(new Instance), Query);
}

} // namespace

OVRA_TEST_EXPORT void* component_getFactory(const char* implementationName, void* serviceManager, void*) {
    // A cast from void* adjusts nothing, so the caller must pass exactly an XMultiServiceFactory
    // pointer. Null gives an empty reference, which is not counted as a manager seen.
    Reference<XMultiServiceFactory> manager(static_cast<XMultiServiceFactory*>(serviceManager));
    if (manager.is()) managersSeen.fetch_add(1);
    Reference<XSingleServiceFactory> factory;
    if (std::strcmp(implementationName, ovra_test::componentName) == 0)
        factory = Reference<XSingleServiceFactory>(new Factory(manager));
    else if (std::strcmp(implementationName, ovra_test::simpleComponentName) == 0)
        factory = createSingleFactory(manager, String::fromAscii(implementationName), createSimple,
                                      {String::fromAscii(implementationName)});
    if (std::strcmp(implementationName, ovra_test::otherInterfaceComponentName) == 0) {
        Factory* other = new Factory(manager);
        // The pointer has to be converted to XServiceInfo before it becomes void*, since each
        // interface base may sit at its own address in the object.
        XServiceInfo* info = other;
        info->acquire(); // the caller's reference
        return info;
    }
    if (!factory.is()) return nullptr;
    // The caller takes over this reference.
    factory->acquire();
    // The local reference lets go on return: a new Factory goes from 2 back to 1, the caller's
    // own.
    return factory.get();
}

OVRA_TEST_EXPORT int ovra_test_factories_destroyed() { return factoriesDestroyed.load(); }
OVRA_TEST_EXPORT int ovra_test_instances_created() { return instancesCreated.load(); }
OVRA_TEST_EXPORT int ovra_test_managers_seen() { return managersSeen.load(); }
