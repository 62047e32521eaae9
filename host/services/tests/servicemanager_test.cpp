/*
 * Tests the host's service manager from the caller's side: services are created by name, with or
 * without arguments, and used through queried interfaces. An unknown name must give an empty
 * reference, while refused arguments must surface as exceptions. One test follows an object's
 * lifetime through a destruction counter, and the last registers the services with a separately
 * created manager.
 */
#include <services/hostservices.hpp>

#include <ovra/implbase.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ovra::Any;
using ovra::Reference;
using ovra::Sequence;
using ovra::String;
using ovra::XInterface;

// Stands in for the connection: counts its destruction.
class Probe : public ovra::WeakImplHelper<> {
public:
    explicit Probe(int& destroyed) : destroyed_(destroyed) {}
    ~Probe() override { ++destroyed_; }

private:
    // Owned by the test; it must outlive the probe, whose destructor writes to it.
    int& destroyed_;
};

Sequence<Any> activeConnection(const Reference<XInterface>& connection) {
    return {Any(ovra::NamedValue{String(hostservices::ACTIVE_CONNECTION_ARGUMENT), Any(connection)})};
}

TEST(DefaultServiceManager, CreatesBothServicesByName) {
    Reference<ovra::XMultiServiceFactory> manager = hostservices::createDefaultServiceManager();
    ASSERT_TRUE(manager.is());
    const Sequence<String> names = manager->getAvailableServiceNames();
    for (const char16_t* name :
         {hostservices::PARAMETER_SUBSTITUTION_SERVICE, hostservices::DATABASE_METADATA_RESULT_SET_SERVICE}) {
        EXPECT_NE(std::find(names.begin(), names.end(), String(name)), names.end());
        Reference<ovra::XServiceInfo> info(manager->createInstance(String(name)), ovra::Query);
        ASSERT_TRUE(info.is());
        EXPECT_TRUE(info->supportsService(String(name)));
    }
    EXPECT_FALSE(manager->createInstance(String(u"org.brevon.comp.helper.Unknown")).is());
}

TEST(DefaultServiceManager, SubstitutionWithConnectionDoesNotKeepItAlive) {
    Reference<ovra::XMultiServiceFactory> manager = hostservices::createDefaultServiceManager();
    // Declared before the references, so it is destroyed after them.
    int destroyed = 0;
    Reference<XInterface> connection(static_cast<ovra::OWeakObject*>(new Probe(destroyed)));
    Reference<ovra::XStringSubstitution> substitution(
        manager->createInstanceWithArguments(String(hostservices::PARAMETER_SUBSTITUTION_SERVICE),
                                             activeConnection(connection)),
        ovra::Query);
    ASSERT_TRUE(substitution.is());
    // The argument list was a temporary and is gone by now, so this drops the last strong
    // reference unless the service kept one; the counter would then still be 0.
    connection.clear();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(substitution->substituteVariables(String(u"SELECT :a"), true), String(u"SELECT ?"));
}

TEST(DefaultServiceManager, SubstitutionArgumentErrorsPass) {
    Reference<ovra::XMultiServiceFactory> manager = hostservices::createDefaultServiceManager();
    // The manager must let the service's exception through rather than turn it into an empty
    // reference.
    EXPECT_THROW(manager->createInstanceWithArguments(String(hostservices::PARAMETER_SUBSTITUTION_SERVICE),
                                                      {Any(String(u"ActiveConnection"))}),
                 ovra::IllegalArgumentException);
}

TEST(DefaultServiceManager, ResultSetWithArgumentsIsInitialised) {
    Reference<ovra::XMultiServiceFactory> manager = hostservices::createDefaultServiceManager();
    // Element 0 of each row is an empty Any and the first column sits at index 1, so getString(1)
    // on the second row reads "VIEW".
    const Sequence<Sequence<Any>> rows{{Any(), Any(String(u"TABLE"))}, {Any(), Any(String(u"VIEW"))}};
    Reference<tolq::XResultSet> set(
        manager->createInstanceWithArguments(String(hostservices::DATABASE_METADATA_RESULT_SET_SERVICE),
                                             {Any(hostservices::MetaDataKind::TABLE_TYPES), Any(rows)}),
        ovra::Query);
    ASSERT_TRUE(set.is());
    ASSERT_TRUE(set->last());
    EXPECT_EQ(set->getRow(), 2);
    EXPECT_EQ(Reference<tolq::XRow>(set, ovra::Query)->getString(1), String(u"VIEW"));
    // The same rows with the number 6 as first argument must make creation itself throw.
    EXPECT_THROW(manager->createInstanceWithArguments(String(hostservices::DATABASE_METADATA_RESULT_SET_SERVICE),
                                                      {Any(std::int32_t{6}), Any(rows)}),
                 tolq::SQLException);
}

TEST(DefaultServiceManager, RegistersWithAnotherManager) {
    Reference<ovra::XMultiServiceFactory> manager = ovra::createServiceManager();
    // The registry and the factory are two interfaces of one object, so what is registered through
    // one can be created through the other.
    hostservices::registerHostServices(Reference<ovra::XServiceRegistry>(manager, ovra::Query));
    EXPECT_TRUE(manager->createInstance(String(hostservices::DATABASE_METADATA_RESULT_SET_SERVICE)).is());
    EXPECT_THROW(hostservices::registerHostServices(nullptr), ovra::IllegalArgumentException);
}

} // namespace
