/*
 * Locates the driver component, loads it through the host runtime and holds one driver with one
 * open connection. Default paths are worked out from the running executable, for a build tree and
 * for an installation. The constructor goes from file check to service manager, factory and
 * driver, then to connect(), which passes the request on as a URL and a property sequence. A
 * request is stored only once its connection exists; connectAgain() copies it under requestMutex_
 * because it may run on another thread.
 */
#include "component.hpp"

#include "credentials.hpp"
#include "text.hpp"

#include <ovra/factory.hpp>
#include <services/hostservices.hpp>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TOLQSH_COMPONENT_INSTALL_DIR
// Relative to the directory above the program's own, and joined to its neighbours by literal
// concatenation, so an override must be a string literal too.
#define TOLQSH_COMPONENT_INSTALL_DIR "lib/ovra"
#endif

namespace tolqsh {

namespace {

std::string programDirectory() {
    char path[PATH_MAX];
    // readlink() adds no terminating zero, so the string is built from the returned length:
    // /opt/t/bin/tolqsh gives /opt/t/bin.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The directory above bin/: the build directory or the installation prefix.
std::string programParent() {
    const std::string parent = programDirectory() + "/..";
    char resolved[PATH_MAX];
    return ::realpath(parent.c_str(), resolved) ? std::string(resolved) : parent;
}

// Where the component lies beside the program in a build tree and in an installation.
std::string builtComponentPath() { return programDirectory() + "/../lib/krelo.ovra"; }
std::string installedComponentPath() { return programDirectory() + "/../" TOLQSH_COMPONENT_INSTALL_DIR "/krelo.ovra"; }

// A build directory has its CMakeCache.txt above bin/; an installation has none.
bool runsFromBuildTree() { return exists(programParent() + "/CMakeCache.txt"); }

// What to tell the user about a missing component, by where it was looked for.
std::string missingComponentMessage(const std::string& path) {
    std::string message = "no driver component at " + path;
    // Paths are compared as text, so a hint appears only for the default spellings. With the
    // install directory set to lib both defaults are the same string, and CMakeCache.txt then
    // decides which hint is given.
    if (path == builtComponentPath() && runsFromBuildTree()) {
        message += " (build it with: cmake --build " + programParent() + " --target krelo;"
                   " or name one with --component PATH)";
    } else if (path == installedComponentPath()) {
        message += " (an installed tolqsh finds its driver component in " + programParent() +
                   "/" TOLQSH_COMPONENT_INSTALL_DIR "; reinstall it, or name one with --component PATH)";
    }
    return message;
}

ovra::PropertyValue property(const char* name, const std::string& value) {
    ovra::PropertyValue entry;
    entry.Name = ovra::String::fromAscii(name);
    entry.Value = ovra::Any(fromUtf8(value));
    return entry;
}

// An unset option adds no entry, while one set to an empty string is still passed on. The further
// properties come last and are not checked against the names used above.
ovra::Sequence<ovra::PropertyValue> propertiesOf(const ConnectionRequest& request) {
    ovra::Sequence<ovra::PropertyValue> info;
    if (request.user) info.push_back(property("user", *request.user));
    if (request.password) info.push_back(property("password", *request.password));
    if (request.socket) info.push_back(property("LocalSocket", *request.socket));
    if (request.failoverHosts) info.push_back(property("FailoverHosts", *request.failoverHosts));
    for (const auto& [name, value] : request.properties) info.push_back(property(name.c_str(), value));
    return info;
}

} // namespace

std::string defaultComponentPath() {
    // The build tree (build/bin, build/lib), then an installation (bin, lib/ovra);
    // when neither has it, the one this program runs from.
    const std::string built = builtComponentPath();
    const std::string installed = installedComponentPath();
    if (exists(built)) return built;
    if (exists(installed)) return installed;
    // Neither file was found; the path is still returned so that the DriverSession constructor can
    // name it in its error.
    return runsFromBuildTree() ? built : installed;
}

DriverSession::DriverSession(const ConnectionRequest& request) {
    // Checked before loading, so that a missing file gets the message with hints and not the
    // loader's text in why.
    if (!exists(request.componentPath)) throw ComponentError(missingComponentMessage(request.componentPath));
    serviceManager_ = hostservices::createDefaultServiceManager();
    std::string why;
    const ovra::Reference<ovra::XSingleServiceFactory> factory = ovra::loadComponentFactory(
        request.componentPath, ovra::String::fromAscii(DRIVER_IMPLEMENTATION_NAME), serviceManager_, &why);
    if (!factory) throw ComponentError(why);
    driver_ = ovra::Reference<tolq::XDriver>(factory->createInstance(), ovra::Query);
    if (!driver_) {
        throw ComponentError("the component " + request.componentPath + " made no object with the XDriver interface");
    }
    connect(request);
}

void DriverSession::connect(const ConnectionRequest& request) {
    const ovra::String url = fromUtf8(request.url);
    if (!driver_->acceptsURL(url)) {
        // The URL is not repeated: a mistyped command line may have put a secret there.
        throw ComponentError("the driver does not accept that URL; URLs look like tolq:krelo:host[:port][/schema]");
    }
    connection_ = driver_->connect(url, propertiesOf(request));
    if (!connection_) throw ComponentError("the driver made no connection for that URL");
    // reconnect(session.request()) passes request_ itself; without this test wipe() would erase
    // the password before the assignment. A failed connect does not get here, so request_ then
    // still describes the previous connection.
    if (&request != &request_) {
        const std::lock_guard<std::mutex> lock(requestMutex_);
        if (request_.password) wipe(*request_.password);
        request_ = request;
    }
}

// Works on its own copy so that the lock is not held while the driver connects, and wipes the
// copy's password on success and failure alike. The session's connection_ is not touched.
ovra::Reference<tolq::XConnection> DriverSession::connectAgain() const {
    ConnectionRequest request;
    {
        const std::lock_guard<std::mutex> lock(requestMutex_);
        request = request_;
    }
    ovra::Reference<tolq::XConnection> connection;
    try {
        connection = driver_->connect(fromUtf8(request.url), propertiesOf(request));
    } catch (...) {
        if (request.password) wipe(*request.password);
        throw;
    }
    if (request.password) wipe(*request.password);
    if (!connection) throw ComponentError("the driver made no connection for that URL");
    return connection;
}

const ovra::Reference<tolq::XConnection>& DriverSession::reconnect(const ConnectionRequest& request) {
    closeConnection();
    connect(request);
    return connection_;
}

void DriverSession::closeConnection() noexcept {
    try {
        if (connection_ && !connection_->isClosed()) connection_->close();
    } catch (...) {
        // A lost connection may fail to close; nothing is left to tell the user.
    }
    // Outside the try block, so the reference is dropped even when isClosed() or close() throws.
    connection_.clear();
}

DriverSession::~DriverSession() {
    // The connection is closed before the driver that made it is disposed.
    closeConnection();
    if (request_.password) wipe(*request_.password);
    try {
        const ovra::Reference<ovra::XComponent> component(driver_, ovra::Query);
        if (component) component->dispose();
    } catch (...) {
    }
}

} // namespace tolqsh
