#pragma once

// The host services the driver creates by name, and a service manager that
// offers them.

#include <services/metadataresultset.hpp>
#include <services/parametersubstitution.hpp>

#include <ovra/factory.hpp>

namespace hostservices {

// A new service manager (ovra::createServiceManager) with both host services
// registered.
OVRA_PUBLIC ovra::Reference<ovra::XMultiServiceFactory> createDefaultServiceManager();

// Registers both host services with an existing service manager; an empty
// registry is an ovra::IllegalArgumentException.
OVRA_PUBLIC void registerHostServices(const ovra::Reference<ovra::XServiceRegistry>& registry);

} // namespace hostservices
