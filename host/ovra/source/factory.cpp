/*
 * Creates components by name, from constructors registered in the process or from libraries loaded
 * at run time. The service manager maps names to constructors and passes itself to each one it
 * runs, so that a component can create others in turn. A single-service factory wraps one
 * instantiation routine together with the names it serves. Loading a component library ends in
 * such a factory interface, obtained from the library's exported entry function; it is not
 * registered with the manager here.
 */
#include <ovra/factory.hpp>
#include <ovra/implbase.hpp>
#include <ovra/module.hpp>

#include <map>

namespace ovra {

namespace {

class SingleServiceFactory : public WeakImplHelper<XSingleServiceFactory, XServiceInfo> {
public:
    SingleServiceFactory(Reference<XMultiServiceFactory> serviceManager, String implementationName,
                         ComponentInstantiation instantiate, Sequence<String> serviceNames)
        : serviceManager_(std::move(serviceManager)), implementationName_(std::move(implementationName)),
          instantiate_(instantiate), serviceNames_(std::move(serviceNames)) {}

    Reference<XInterface> createInstance() override { return instantiate_(serviceManager_); }
    Reference<XInterface> createInstanceWithArguments(const Sequence<Any>& arguments) override {
        // The instance exists before its arguments are seen. One that does not offer
        // XInitialization is returned all the same, and the arguments are dropped without an
        // error.
        Reference<XInterface> instance = instantiate_(serviceManager_);
        Reference<XInitialization> init(instance, Query);
        if (init.is()) init->initialize(arguments);
        return instance;
    }
    String getImplementationName() override { return implementationName_; }
    bool supportsService(const String& name) override {
        // An exact, case-sensitive comparison; the implementation name counts only if it is also
        // in the list.
        for (const String& s : serviceNames_)
            if (s == name) return true;
        return false;
    }
    Sequence<String> getSupportedServiceNames() override { return serviceNames_; }

private:
    // A hard reference: the manager stays alive at least as long as this factory.
    Reference<XMultiServiceFactory> serviceManager_;
    String implementationName_;
    ComponentInstantiation instantiate_;
    Sequence<String> serviceNames_;
};

class ServiceManager : public WeakImplHelper<XMultiServiceFactory, XServiceRegistry> {
public:
    Reference<XInterface> createInstance(const String& name) override {
        return createInstanceWithArguments(name, Sequence<Any>());
    }
    Reference<XInterface> createInstanceWithArguments(const String& name, const Sequence<Any>& arguments) override {
        ServiceConstructor constructor;
        {
            // The lock covers only the lookup, and the constructor is copied out. It runs unlocked
            // because it may call back into this manager, and std::mutex is not recursive, so
            // holding it would deadlock. The copy also stays valid if another thread revokes the
            // service meanwhile.
            std::lock_guard<std::mutex> guard(mutex_);
            auto it = services_.find(name);
            // An unknown name gives an empty reference, not an exception, so callers have to test
            // the result.
            if (it == services_.end()) return {};
            constructor = it->second;
        }
        return constructor(Reference<XMultiServiceFactory>(this), arguments);
    }
    Sequence<String> getAvailableServiceNames() override {
        std::lock_guard<std::mutex> guard(mutex_);
        Sequence<String> names;
        // The names come in map order, which compares UTF-16 units: "Beta" is listed before
        // "alpha".
        for (const auto& entry : services_) names.push_back(entry.first);
        return names;
    }
    void registerService(const String& name, ServiceConstructor constructor) override {
        std::lock_guard<std::mutex> guard(mutex_);
        // Registering a name again replaces its constructor.
        services_[name] = std::move(constructor);
    }
    void revokeService(const String& name) override {
        std::lock_guard<std::mutex> guard(mutex_);
        // Revoking an unknown name does nothing, and instances already created are not touched.
        services_.erase(name);
    }

private:
    std::mutex mutex_;
    std::map<String, ServiceConstructor> services_;
};

} // namespace

Reference<XSingleServiceFactory> createSingleFactory(const Reference<XMultiServiceFactory>& serviceManager,
                                                     const String& implementationName,
                                                     ComponentInstantiation instantiate,
                                                     const Sequence<String>& serviceNames, void*) {
    // Checked here because the factory later calls the routine without a test.
    if (!instantiate) throw IllegalArgumentException(String::fromAscii("no instantiation routine"), nullptr, 2);
    return Reference<XSingleServiceFactory>(
        new SingleServiceFactory(serviceManager, implementationName, instantiate, serviceNames));
}

Reference<XMultiServiceFactory> createServiceManager() { return Reference<XMultiServiceFactory>(new ServiceManager); }

Reference<XSingleServiceFactory> loadComponentFactory(const std::string& path, const String& implementationName,
                                                      const Reference<XMultiServiceFactory>& serviceManager,
                                                      std::string* error) {
    // Every failure leaves through here with an empty reference. The caller may pass null for
    // error, and on success its string is left as it was.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return Reference<XSingleServiceFactory>();
    };
    // Components stay loaded for the life of the process: objects they made may outlive any caller.
    std::string reason;
    ModuleHandle module = loadModule(path, &reason);
    if (!module) return fail("cannot load the component library " + path + ": " + reason);
    auto entry = reinterpret_cast<ComponentGetFactory>(getModuleSymbol(module, "component_getFactory"));
    if (!entry) return fail("the component library " + path + " has no component_getFactory");
    // Units outside ASCII become '?', so only a plain ASCII implementation name reaches the
    // component unchanged.
    const std::string name = implementationName.toAsciiLossy();
    // The manager is lent as a raw pointer with no reference added for the component.
    void* raw = entry(name.c_str(), static_cast<void*>(serviceManager.get()), nullptr);
    if (!raw) return fail("the component does not serve " + name);
    // The entry hands out one reference of its own, which `owned` takes over.
    // It may point at the factory's XSingleServiceFactory or at any other of its
    // interfaces: all begin with their XInterface, so ask rather than cast.
    const Reference<XInterface> owned(static_cast<XInterface*>(raw), NoAcquire);
    // The query gives factory a reference of its own, so the one in owned can be dropped on
    // return, whether or not the query succeeded.
    Reference<XSingleServiceFactory> factory(owned.get(), Query);
    if (!factory.is()) return fail("the component's factory for " + name + " is no XSingleServiceFactory");
    return factory;
}

} // namespace ovra
