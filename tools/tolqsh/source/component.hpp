#pragma once

// Loading the driver component and opening the connection, through the host
// API only.

#include "output.hpp"

#include <tolq/tolq.hpp>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolqsh {

inline constexpr char DRIVER_IMPLEMENTATION_NAME[] = "com.vesk.orlin.comp.tolq.krelo.KreloDriver";

// The component path used without --component: ../lib/krelo.ovra beside the
// running program (build/bin -> build/lib), else where `cmake --install` puts
// it (bin -> lib/ovra); when neither exists, the one of the layout the program
// runs from (a build directory has its CMakeCache.txt above bin/).
std::string defaultComponentPath();

struct ConnectionRequest {
    std::string componentPath;
    std::string url;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> socket;
    std::optional<std::string> failoverHosts;
    std::vector<std::pair<std::string, std::string>> properties; // further driver properties, in order
};

// The component cannot be loaded, or has no usable driver.
class ComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The driver and one connection made by it. Closing the connection and
// disposing the driver happen in the destructor.
class DriverSession {
public:
    // Throws ComponentError, or the driver's own exceptions (tolq::SQLException, ...).
    explicit DriverSession(const ConnectionRequest& request);
    ~DriverSession();
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    const ovra::Reference<tolq::XConnection>& connection() const { return connection_; }
    const std::string& url() const { return request_.url; }
    // What the connection was made with (its password included, kept for reconnecting).
    const ConnectionRequest& request() const { return request_; }

    // Closes the connection (quietly: it may be lost already) and opens a new
    // one with `request`; the driver's exceptions are thrown, and the old
    // connection is gone either way.
    const ovra::Reference<tolq::XConnection>& reconnect(const ConnectionRequest& request);

    // Another connection like the session's, for another thread (Ctrl-C
    // sends KILL QUERY through one); the driver is thread-safe.
    ovra::Reference<tolq::XConnection> connectAgain() const;

private:
    ovra::Reference<ovra::XMultiServiceFactory> serviceManager_;
    ovra::Reference<tolq::XDriver> driver_;
    ovra::Reference<tolq::XConnection> connection_;
    void connect(const ConnectionRequest& request);
    void closeConnection() noexcept;

    mutable std::mutex requestMutex_; // request_ is read by connectAgain() on another thread
    ConnectionRequest request_;
};

} // namespace tolqsh
