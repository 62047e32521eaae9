// The component's entry, the driver's names, URLs and property descriptions:
// everything a host asks before the client library is ever loaded.

#include <componenttest.hpp>

#include <gtest/gtest.h>

#include <ovra/module.hpp>

namespace {

using namespace krelo::testing;

const char* const driverName = "com.vesk.orlin.comp.tolq.krelo.KreloDriver";

// The raw entry, for the calls the host's loader never makes (null manager, odd names).
ovra::ComponentGetFactory componentEntry() {
    // The handle is a function-local static, so the module is loaded on the first call only and
    // shared by the later ones. A load that returns a null handle is not tried again: each later
    // call finds the same null and throws.
    static ovra::ModuleHandle module = ovra::loadModule(componentPath());
    if (!module) throw std::runtime_error("cannot load " + componentPath());
    // The cast checks nothing. The exported symbol has to have the signature of
    // ComponentGetFactory, which the tests call with a name, a service manager and a third pointer
    // that they pass as null.
    auto entry = reinterpret_cast<ovra::ComponentGetFactory>(ovra::getModuleSymbol(module, "component_getFactory"));
    if (!entry) throw std::runtime_error("no component_getFactory in " + componentPath());
    return entry;
}

// NoAcquire makes the Reference take over the count the entry already made for its caller, so its
// destructor gives that count back. Acquiring once more here would leave one count too many, and
// the factory would never go.
ovra::Reference<ovra::XSingleServiceFactory> takeFactory(void* raw) {
    return ovra::Reference<ovra::XSingleServiceFactory>(static_cast<ovra::XSingleServiceFactory*>(raw), ovra::NoAcquire);
}

TEST(ComponentEntry, ServesOnlyTheDriversExactName) {
    void* manager = serviceManager().get();
    // Each name misses the exact one in a different way: one letter's case, the case of all, a
    // character added, one dropped, a leading blank, the service name instead of the
    // implementation name, and nothing at all. A comparison by prefix, without regard to case or
    // after trimming would let at least one through.
    for (const char* name : {"com.vesk.orlin.comp.tolq.krelo.kreloDriver", "COM.VESK.ORLIN.COMP.TOLQ.KRELO.KRELODRIVER",
                             "com.vesk.orlin.comp.tolq.krelo.KreloDriver2", "com.vesk.orlin.comp.tolq.krelo.KreloDrive",
                             " com.vesk.orlin.comp.tolq.krelo.KreloDriver", "com.vesk.orlin.tolq.Driver", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(componentEntry()(name, manager, nullptr), nullptr);
    }
    // The same manager with the exact name has to succeed; this shows that the refusals above come
    // from the name alone.
    EXPECT_TRUE(takeFactory(componentEntry()(driverName, manager, nullptr)).is());
}

TEST(ComponentEntry, NullServiceManagerGivesNoFactory) {
    // The name is the right one here, so the null manager alone decides the answer.
    EXPECT_EQ(componentEntry()(driverName, nullptr, nullptr), nullptr);
}

// Two calls of the entry must give two factories, and the instances must differ within one factory
// as well as across two. A cached factory or a shared driver object would fail here.
TEST(ComponentEntry, EveryFactoryAndEveryInstanceIsNew) {
    const auto first = takeFactory(componentEntry()(driverName, serviceManager().get(), nullptr));
    const auto second = takeFactory(componentEntry()(driverName, serviceManager().get(), nullptr));
    ASSERT_TRUE(first.is());
    ASSERT_TRUE(second.is());
    EXPECT_NE(first.get(), second.get());

    const ovra::Reference<ovra::XInterface> a = first->createInstance();
    const ovra::Reference<ovra::XInterface> b = first->createInstance();
    const ovra::Reference<ovra::XInterface> c = second->createInstance();
    // createInstance hands back a bare XInterface, so the driver interface has to be queried for.
    // This also keeps the identity checks below from passing on null instances.
    ASSERT_TRUE(ovra::Reference<tolq::XDriver>(a, ovra::Query).is());
    EXPECT_FALSE(ovra::sameObject(a.get(), b.get()));
    EXPECT_FALSE(ovra::sameObject(a.get(), c.get()));
}

TEST(ComponentEntry, FactoryOutlivesTheCallThatMadeIt) {
    // The loader takes over the one reference the entry hands out; a factory
    // without its own reference would be gone by now.
    ovra::Reference<ovra::XSingleServiceFactory> factory = loadDriverFactory();
    const ovra::Reference<ovra::XServiceInfo> info(factory, ovra::Query);
    ASSERT_TRUE(info.is());
    EXPECT_TRUE(info->getImplementationName().equalsAscii(driverName));
    EXPECT_TRUE(ovra::Reference<tolq::XDriver>(factory->createInstance(), ovra::Query).is());
}

TEST(DriverNames, ImplementationAndServiceNames) {
    const auto driver = createDriver();
    const ovra::Reference<ovra::XServiceInfo> info(driver, ovra::Query);
    ASSERT_TRUE(info.is());
    EXPECT_EQ(toUtf8(info->getImplementationName()), driverName);
    // Exactly one service name is expected. A second one would need its own check here and a row
    // in the table below.
    const ovra::Sequence<ovra::String> services = info->getSupportedServiceNames();
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(toUtf8(services[0]), "com.vesk.orlin.tolq.Driver");

    // supportsService must compare whole names and mind the case: a trailing blank, a small first
    // letter or the name of another service is refused, and so is an empty name.
    const struct {
        const char* name;
        bool supported;
    } cases[] = {
        {"com.vesk.orlin.tolq.Driver", true},
        {"com.vesk.orlin.tolq.driver", false},
        {"com.vesk.orlin.tolq.Driver ", false},
        {"com.vesk.orlin.tolq.Connection", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(info->supportsService(fromUtf8(c.name)), c.supported);
    }
}

TEST(DriverNames, VersionsAndComponentInterfaces) {
    const auto driver = createDriver();
    EXPECT_EQ(driver->getMajorVersion(), 1);
    EXPECT_EQ(driver->getMinorVersion(), 0);
    EXPECT_TRUE(ovra::Reference<ovra::XComponent>(driver, ovra::Query).is());
    EXPECT_TRUE(ovra::Reference<ovra::XTypeProvider>(driver, ovra::Query).is());
}

// The prefix includes its last colon, and its case counts. What follows is not judged at this
// point: nothing, a host, a host with port and schema, or a path without a host all pass, while
// "tolq:krelo" and "tolq:krelodbhost" fail for want of the colon.
TEST(DriverUrls, AcceptsExactlyTheKreloPrefix) {
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"tolq:krelo:", true},
        {"tolq:krelo:dbhost", true},
        {"tolq:krelo:dbhost:3307/sales", true},
        {"tolq:krelo:/sales", true},
        {"TOLQ:KRELO:dbhost", false},
        {"tolq:Krelo:dbhost", false},
        {"tolq:krelo", false},
        {"tolq:krel", false},
        {"tolq:krelodbhost", false},
        {" tolq:krelo:dbhost", false},
        {"tolq:mysql:dbhost", false},
        {"", false},
    };
    const auto driver = createDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(driver->acceptsURL(fromUtf8(c.url)), c.accepted);
    }
}

// The descriptions do not depend on the URL or on the properties passed in: the second URL names
// dbhost and 3307, yet the values stay localhost and 3306, and "user" does not turn up in the
// answer. A caller has to read the values as defaults.
TEST(DriverPropertyInfo, HostnameAndPortForAcceptedUrls) {
    const auto driver = createDriver();
    for (const char* url : {"tolq:krelo:", "tolq:krelo:dbhost:3307/sales"}) {
        SCOPED_TRACE(url);
        const ovra::Sequence<tolq::DriverPropertyInfo> info =
            driver->getPropertyInfo(fromUtf8(url), {property("user", std::string("ignored"))});
        ASSERT_EQ(info.size(), 2u);
        EXPECT_EQ(toUtf8(info[0].Name), "Hostname");
        EXPECT_EQ(toUtf8(info[0].Description), "Name of host");
        EXPECT_TRUE(info[0].IsRequired);
        EXPECT_EQ(toUtf8(info[0].Value), "localhost");
        EXPECT_TRUE(info[0].Choices.empty());
        EXPECT_EQ(toUtf8(info[1].Name), "Port");
        EXPECT_EQ(toUtf8(info[1].Description), "Port");
        EXPECT_TRUE(info[1].IsRequired);
        EXPECT_EQ(toUtf8(info[1].Value), "3306");
        EXPECT_TRUE(info[1].Choices.empty());
    }
    // For a URL that acceptsURL refuses, the answer is an empty sequence and not an exception.
    EXPECT_TRUE(driver->getPropertyInfo(fromUtf8("tolq:mysql:dbhost"), {}).empty());
    EXPECT_TRUE(driver->getPropertyInfo(fromUtf8("tolq:krelo"), {}).empty());
}

} // namespace
