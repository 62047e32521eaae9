// Support for tests of the component: the driver loaded from krelo.ovra the
// way the host loads it, connections to the throwaway test server, and SQL
// run as root beside the driver.
//
// Link the target krelo_componenttest. Programs that use the server are
// registered with krelo_add_test(... SERVER).
#pragma once

#include <testserver.hpp>

#include <ovra/factory.hpp>
#include <tolq/tolq.hpp>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

namespace krelo::testing {

// build/lib/krelo.ovra
const std::string& componentPath();

// The host's service manager with the host services registered; one per process.
const ovra::Reference<ovra::XMultiServiceFactory>& serviceManager();

// The driver's factory, loaded through the host's component loader. Fails the
// calling test (throws std::runtime_error) when the component cannot be loaded.
ovra::Reference<ovra::XSingleServiceFactory> loadDriverFactory(
    const std::string& path = componentPath(),
    const ovra::Reference<ovra::XMultiServiceFactory>& manager = serviceManager());

// A new driver from the factory of the component at `path`, made with `manager`.
ovra::Reference<tolq::XDriver> createDriver(const std::string& path = componentPath(),
                                            const ovra::Reference<ovra::XMultiServiceFactory>& manager = serviceManager());

// One driver shared by the tests of a process.
const ovra::Reference<tolq::XDriver>& testDriver();

ovra::PropertyValue property(const char* name, const ovra::Any& value);
ovra::PropertyValue property(const char* name, const std::string& utf8Value);

// "user" and "password" of the test server, followed by `extraProperties`.
ovra::Sequence<ovra::PropertyValue> credentials(std::initializer_list<ovra::PropertyValue> extraProperties = {});

// tolq:krelo:127.0.0.1:<port>/<schema>
std::string testServerUrl();

// A connection over TCP through `driver` (default: testDriver()).
ovra::Reference<tolq::XConnection> connectToTestServer(std::initializer_list<ovra::PropertyValue> extraProperties = {});
ovra::Reference<tolq::XConnection> connectToTestServer(const ovra::Reference<tolq::XDriver>& driver,
                                                       std::initializer_list<ovra::PropertyValue> extraProperties = {});
// A connection over the server's unix socket ("LocalSocket"), URL host localhost.
ovra::Reference<tolq::XConnection> connectViaSocket(const ovra::Reference<tolq::XDriver>& driver = testDriver());

// The Galera test cluster (testCluster(), testserver.hpp); nodes count from 1.
// tolq:krelo:127.0.0.1:<node's port>/<schema>
std::string clusterNodeUrl(int node);
// "user" and "password" of the cluster, followed by `extraProperties`.
ovra::Sequence<ovra::PropertyValue> clusterCredentials(std::initializer_list<ovra::PropertyValue> extraProperties = {});
// A connection to `node` over TCP through `driver`.
ovra::Reference<tolq::XConnection> connectToClusterNode(const ovra::Reference<tolq::XDriver>& driver, int node,
                                                        std::initializer_list<ovra::PropertyValue> extraProperties = {});

// runAsRoot(sql) (testserver.hpp) runs SQL as root without returning rows.
// Runs one query as root and returns its rows, each a list of column texts
// (NULL comes back as "NULL"). Throws std::runtime_error on failure.
std::vector<std::vector<std::string>> queryAsRoot(const std::string& sql);
// The single value of a query of one row and one column.
std::string queryValueAsRoot(const std::string& sql);

// How many server sessions have the id `id` (CONNECTION_ID()), as root sees them.
int sessionsWithId(const std::string& id);
// Whether the server session `id` is gone within `limit`.
bool sessionEndsWithin(const std::string& id, std::chrono::seconds limit);

// Text conversions for assertions.
std::string toUtf8(const ovra::String& text);
ovra::String fromUtf8(const std::string& text);

} // namespace krelo::testing
