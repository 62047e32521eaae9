/*
 * Supplies the factories through which a service manager creates the parameter substitution and
 * the metadata result set by name. Registration hands over one callable per service, and no
 * service object is made until such a callable runs. createDefaultServiceManager makes a manager,
 * registers through its XServiceRegistry interface and returns that manager.
 */
#include <services/hostservices.hpp>

namespace hostservices {

using ovra::Any;
using ovra::Reference;
using ovra::Sequence;
using ovra::String;
using ovra::XInterface;

void registerHostServices(const Reference<ovra::XServiceRegistry>& registry) {
    // Checked before the first registration, so an empty registry fails with nothing registered.
    if (!registry.is())
        throw ovra::IllegalArgumentException(String::fromAscii("registerHostServices: no service registry"), nullptr,
                                             0);
    registry->registerService(
        String(PARAMETER_SUBSTITUTION_SERVICE),
        [](const Reference<ovra::XMultiServiceFactory>&, const Sequence<Any>& arguments) -> Reference<XInterface> {
            return createParameterSubstitution(arguments);
        });
    // Made without arguments; arguments given all the same go to initialize.
    registry->registerService(
        String(DATABASE_METADATA_RESULT_SET_SERVICE),
        [](const Reference<ovra::XMultiServiceFactory>&, const Sequence<Any>& arguments) -> Reference<XInterface> {
            Reference<tolq::XResultSet> resultSet = createDatabaseMetaDataResultSet();
            // If initialize throws, the exception leaves the factory and the local reference gives
            // up the new result set.
            if (!arguments.empty()) Reference<ovra::XInitialization>(resultSet, ovra::Query)->initialize(arguments);
            return resultSet;
        });
}

Reference<ovra::XMultiServiceFactory> createDefaultServiceManager() {
    Reference<ovra::XMultiServiceFactory> manager = ovra::createServiceManager();
    Reference<ovra::XServiceRegistry> registry(manager, ovra::Query);
    if (!registry.is())
        throw ovra::RuntimeException(
            String::fromAscii("createDefaultServiceManager: the service manager has no registry"), nullptr);
    registerHostServices(registry);
    return manager;
}

} // namespace hostservices
