// The service manager, single-service factories and loading a component.

#include "modules/moduleapi.hpp"
#include "testobjects.hpp"

#include <ovra/factory.hpp>
#include <ovra/module.hpp>

#include <gtest/gtest.h>

namespace {

using namespace ovra;
using ovra_test::Tracked;

// Keeps what it was constructed with.
class Configured : public WeakImplHelper<XInitialization, XServiceInfo> {
public:
    // The default lets makeConfigured construct it without arguments, while the service manager
    // test passes them here. Arguments given later through initialize() are kept apart, so a test
    // can tell which way they came.
    explicit Configured(Sequence<Any> constructorArguments = {}) : constructorArguments(std::move(constructorArguments)) {}
    // Appends instead of replacing, so the size also tells how often it was called.
    void initialize(const Sequence<Any>& arguments) override { initialized.push_back(arguments); }
    String getImplementationName() override { return u"ovra.test.Configured"; }
    bool supportsService(const String&) override { return false; }
    Sequence<String> getSupportedServiceNames() override { return {}; }

    Sequence<Any> constructorArguments;
    std::vector<Sequence<Any>> initialized;
};

// Follows one service through registration, creation with and without arguments, listing and
// revocation.
TEST(ServiceManager, CreatesRegisteredServicesWithTheirArguments) {
    Reference<XMultiServiceFactory> manager = createServiceManager();
    ASSERT_TRUE(manager.is());
    // The registry is another interface of the manager object itself, so what is registered here
    // is what the manager creates from.
    Reference<XServiceRegistry> registry(manager, Query);
    ASSERT_TRUE(registry.is());

    int constructed = 0;
    bool sawManager = false;
    // The function captures by reference, so the locals above must outlive its last call.
    // Capturing the manager by value would also make the manager hold a reference to itself
    // through its own registry.
    registry->registerService(u"ovra.test.Configured",
                              [&](const Reference<XMultiServiceFactory>& sm, const Sequence<Any>& arguments) {
                                  ++constructed;
                                  sawManager = sameObject(sm.get(), manager.get());
                                  // The inner reference owns the new object while it is asked for
                                  // XInterface. Going through the query gives the object's
                                  // identity pointer rather than that of one of its bases.
                                  return Reference<XInterface>(Reference<XServiceInfo>(new Configured(arguments)), Query);
                              });

    const Reference<XInterface> plain = manager->createInstance(u"ovra.test.Configured");
    ASSERT_TRUE(plain.is());
    EXPECT_TRUE(sawManager);
    const Sequence<Any> arguments{Any(std::int32_t(3306)), Any(String(u"localhost"))};
    const Reference<XInterface> withArguments = manager->createInstanceWithArguments(u"ovra.test.Configured", arguments);
    ASSERT_TRUE(withArguments.is());
    EXPECT_EQ(constructed, 2);
    // The manager runs the function for every request and does not hand out an earlier instance
    // again.
    EXPECT_FALSE(sameObject(plain.get(), withArguments.get()));

    Reference<XServiceInfo> info(withArguments, Query);
    // The cast is not checked at run time. It holds because the function registered above creates
    // nothing but Configured objects.
    const Configured* configured = static_cast<const Configured*>(info.get());
    ASSERT_EQ(configured->constructorArguments.size(), 2u);
    EXPECT_EQ(configured->constructorArguments[0].get<std::int32_t>(), 3306);
    EXPECT_TRUE(configured->constructorArguments[1].get<String>().equalsAscii("localhost"));

    const Sequence<String> names = manager->getAvailableServiceNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].equalsAscii("ovra.test.Configured"));

    // An unknown name gives an empty reference and no exception, with or without arguments. A
    // revoked name behaves the same way below.
    EXPECT_FALSE(manager->createInstance(u"ovra.test.Unknown").is());
    EXPECT_FALSE(manager->createInstanceWithArguments(u"ovra.test.Unknown", arguments).is());
    registry->revokeService(u"ovra.test.Configured");
    EXPECT_FALSE(manager->createInstance(u"ovra.test.Configured").is());
}

// An exception from a service's constructor function reaches the caller unchanged, and the failed
// creation leaves no reference to the manager behind.
TEST(ServiceManager, ConstructorExceptionsPassAndTheManagerIsFreed) {
    WeakReference<XMultiServiceFactory> weak;
    {
        Reference<XMultiServiceFactory> manager = createServiceManager();
        weak = WeakReference<XMultiServiceFactory>(manager);
        // The queried registry reference is a temporary that ends with this statement, so manager
        // is again the only one holding the object.
        Reference<XServiceRegistry>(manager, Query)
            ->registerService(u"ovra.test.Failing", [](const Reference<XMultiServiceFactory>&, const Sequence<Any>&)
                                                        -> Reference<XInterface> {
                throw IllegalArgumentException(u"no", nullptr, 0);
            });
        EXPECT_THROW(manager->createInstance(u"ovra.test.Failing"), IllegalArgumentException);
    }
    // The block released the one hard reference. Had the failed call kept another, the weak
    // reference would still find the manager.
    EXPECT_FALSE(weak.get().is());
}

// These counters are global because the plain functions below have nowhere else to keep state.
// Tests therefore reset a counter before relying on its value.
std::atomic<int> simpleInstances{0};
std::atomic<int> simpleDestroyed{0};

Reference<XInterface> makeConfigured(const Reference<XMultiServiceFactory>&) {
    ++simpleInstances;
    return Reference<XInterface>(Reference<XServiceInfo>(new Configured), Query);
}

// Each Tracked object gets the shared counter, which shows after the factory calls how many
// instances have been destroyed.
Reference<XInterface> makeTracked(const Reference<XMultiServiceFactory>&) {
    return Reference<XInterface>(Reference<XServiceInfo>(new Tracked(simpleDestroyed)), Query);
}

TEST(SingleFactory, CreatesANewInstanceEachTime) {
    const Reference<XMultiServiceFactory> manager = createServiceManager();
    const Reference<XSingleServiceFactory> factory =
        createSingleFactory(manager, u"ovra.test.ConfiguredImpl", makeConfigured, {u"ovra.test.Configured", u"ovra.test.Other"});
    ASSERT_TRUE(factory.is());
    // Reset after the factory is made, so the 2 expected below counts just the two
    // createInstance() calls.
    simpleInstances = 0;
    const Reference<XInterface> a = factory->createInstance();
    const Reference<XInterface> b = factory->createInstance();
    ASSERT_TRUE(a.is());
    ASSERT_TRUE(b.is());
    EXPECT_FALSE(sameObject(a.get(), b.get()));
    EXPECT_EQ(simpleInstances.load(), 2);

    // Arguments go to XInitialization::initialize of the new instance.
    const Reference<XInterface> c = factory->createInstanceWithArguments({Any(true)});
    Reference<XServiceInfo> cInfo(c, Query);
    const Configured* configured = static_cast<const Configured*>(cInfo.get());
    // Exactly one initialize() call with the caller's arguments. The creation function takes no
    // arguments, so they can reach the object only after it is constructed.
    ASSERT_EQ(configured->initialized.size(), 1u);
    EXPECT_TRUE(configured->initialized[0][0].get<bool>());

    Reference<XServiceInfo> info(factory, Query);
    ASSERT_TRUE(info.is());
    EXPECT_TRUE(info->getImplementationName().equalsAscii("ovra.test.ConfiguredImpl"));
    EXPECT_TRUE(info->supportsService(u"ovra.test.Other"));
    // The factory answers from its list of service names, and its implementation name is not among
    // them. The list had two entries, hence the size of 2 below.
    EXPECT_FALSE(info->supportsService(u"ovra.test.ConfiguredImpl"));
    EXPECT_EQ(info->getSupportedServiceNames().size(), 2u);

    // A missing creation function is refused when the factory is made, not later at the first
    // createInstance().
    EXPECT_THROW(createSingleFactory(manager, u"x", nullptr, {}), IllegalArgumentException);
}

TEST(SingleFactory, InstancesAndTheFactoryAreFreed) {
    WeakReference<XSingleServiceFactory> weak;
    simpleDestroyed = 0;
    {
        // A factory can be made without a manager and without service names.
        const Reference<XSingleServiceFactory> factory = createSingleFactory(nullptr, u"t", makeTracked, {});
        weak = WeakReference<XSingleServiceFactory>(factory);
        // The returned reference is dropped at the end of the statement, so the instance is
        // destroyed right away. After the next line the count is 2, which shows that the factory
        // keeps no instance.
        factory->createInstance();
        factory->createInstanceWithArguments({});
        EXPECT_EQ(simpleDestroyed.load(), 2);
    }
    EXPECT_FALSE(weak.get().is());
}

// Opens the component library itself to reach its exported counters, beside the load that
// loadComponentFactory does for the same path.
struct ComponentModule {
    ModuleHandle handle = loadModule(OVRA_TEST_COMPONENT);
    // Gives -1 when the symbol is not found. Real counts start at 0, so the caller can tell a
    // missing counter from one that has not moved.
    int counter(const char* name) const {
        const auto f = reinterpret_cast<ovra_test::CounterFunction>(getModuleSymbol(handle, name));
        return f ? f() : -1;
    }
};

// Runs the same check for two implementation names of one library, watching the library's own
// counters for when the factory is destroyed.
TEST(ComponentLoading, FactoryFromTheComponentIsFreedWhenTheCallerDropsIt) {
    for (const char* implementation : {ovra_test::componentName, ovra_test::otherInterfaceComponentName}) {
        SCOPED_TRACE(implementation);
        const ComponentModule module;
        ASSERT_NE(module.handle, nullptr);
        // The counters can carry values from earlier passes or tests, so the checks compare with
        // these starting values and not with fixed numbers.
        const int destroyedBefore = module.counter("ovra_test_factories_destroyed");
        const int managersBefore = module.counter("ovra_test_managers_seen");
        ASSERT_GE(destroyedBefore, 0);
        const Reference<XMultiServiceFactory> manager = createServiceManager();
        {
            std::string error;
            const Reference<XSingleServiceFactory> factory =
                loadComponentFactory(OVRA_TEST_COMPONENT, String::fromAscii(implementation), manager, &error);
            ASSERT_TRUE(factory.is()) << error;
            // Loading the factory passed the manager to the component exactly once.
            EXPECT_EQ(module.counter("ovra_test_managers_seen"), managersBefore + 1);

            const Reference<XInterface> instance = factory->createInstance();
            Reference<XServiceInfo> info(instance, Query);
            ASSERT_TRUE(info.is());
            EXPECT_TRUE(info->getImplementationName().equalsAscii(ovra_test::componentName));
            // The factory must still be alive here, as the test holds it. Together with the check
            // after the block this pins its destruction to the moment the caller lets go.
            EXPECT_EQ(module.counter("ovra_test_factories_destroyed"), destroyedBefore);
        }
        // Exactly one more than before: no change would mean a reference was left over from
        // loading.
        EXPECT_EQ(module.counter("ovra_test_factories_destroyed"), destroyedBefore + 1);
    }
}

TEST(ComponentLoading, FactoryMadeByTheRuntimeInsideAComponentIsFreedToo) {
    WeakReference<XSingleServiceFactory> weak;
    {
        // The manager is a temporary that the test does not keep, and the optional error string is
        // left out.
        const Reference<XSingleServiceFactory> factory = loadComponentFactory(
            OVRA_TEST_COMPONENT, String::fromAscii(ovra_test::simpleComponentName), createServiceManager());
        ASSERT_TRUE(factory.is());
        weak = WeakReference<XSingleServiceFactory>(factory);
        EXPECT_TRUE(factory->createInstance().is());
        EXPECT_TRUE(Reference<XServiceInfo>(factory, Query)->supportsService(String::fromAscii(ovra_test::simpleComponentName)));
    }
    // This component offers no counter for its factory, so a weak reference shows that the last
    // hard reference went with the block.
    EXPECT_FALSE(weak.get().is());
}

// Each case fails at a different stage: opening the library, finding its entry function, or asking
// that function for an implementation.
TEST(ComponentLoading, MissingPiecesGiveAnEmptyFactoryAndSayWhy) {
    struct Case {
        const char* what;
        std::string path;
        const char* implementation;
        std::string error; // the whole message
    };
    // Built from the path of the real library, so the directory exists and only the file is
    // missing.
    const std::string missing = std::string(OVRA_TEST_COMPONENT) + ".missing";
    // The part after the library path in the three loading failures is the wording of the system's
    // dynamic loader, so these checks depend on the platform's C library.
    const Case cases[] = {
        {"unknown implementation", OVRA_TEST_COMPONENT, "ovra.test.NoSuchComponent",
         "the component does not serve ovra.test.NoSuchComponent"},
        {"missing library", missing, ovra_test::componentName,
         "cannot load the component library " + missing + ": cannot open shared object file: No such file or directory"},
        {"no library at all", OVRA_TEST_NOT_A_LIBRARY, ovra_test::componentName,
         "cannot load the component library " OVRA_TEST_NOT_A_LIBRARY ": invalid ELF header"},
        {"library with an unresolved symbol", OVRA_TEST_UNRESOLVED, ovra_test::componentName,
         "cannot load the component library " OVRA_TEST_UNRESOLVED
         ": undefined symbol: _Z33ovra_test_function_nobody_definesv"},
        {"library without component_getFactory", OVRA_TEST_THROWER, ovra_test::componentName,
         "the component library " OVRA_TEST_THROWER " has no component_getFactory"},
    };
    const Reference<XMultiServiceFactory> manager = createServiceManager();
    for (const Case& c : cases) {
        // A new string for each case, so a message left from the previous one cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(loadComponentFactory(c.path, String::fromAscii(c.implementation), manager, &error).is()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // The same failure without an error string must still give an empty factory, so the loader
        // may not write through the missing pointer.
        EXPECT_FALSE(loadComponentFactory(c.path, String::fromAscii(c.implementation), manager).is()) << c.what;
    }
}

} // namespace
