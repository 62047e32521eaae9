/*
 * Turns the command line and options-file settings into a ConnectionRequest. A given URL is used
 * as it stands, and host, port and database are then ignored. Otherwise connectionFor() chooses
 * between TCP and the unix socket, rejects names that the URL would split, and assembles the URL.
 */
#include "connecting.hpp"

#include <pwd.h>
#include <unistd.h>

namespace tolqsh {

std::string loginName() {
    // The order libmariadb asks in.
    if (const char* name = ::getlogin(); name != nullptr && *name != '\0') return name;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

ConnectionRequest connectionFor(const Options& options) {
    ConnectionRequest request;
    request.user = options.user ? *options.user : loginName();
    request.failoverHosts = options.failover;
    request.properties = options.connectionProperties;
    if (options.url) {
        request.url = *options.url;
        request.socket = options.socket;
        return request;
    }
    const std::string host = options.host.value_or("localhost");
    const bool local = host == "localhost";
    // An explicit protocol decides first. Without one, localhost stays on the socket even when a
    // port is set, unless that port came from the command line.
    const bool tcp = options.protocol ? *options.protocol == "tcp" : !local || options.portOnCommandLine;
    const std::string database = options.database.value_or("");
    // The URL is cut at ':' and '/': such names cannot pass through it.
    if (host.find_first_of(":/") != std::string::npos || host.empty()) {
        throw UsageError("the host '" + host + "' cannot be reached through the driver's URL (no ':' or '/')");
    }
    if (database.find('/') != std::string::npos) {
        throw UsageError("the database name '" + database + "' cannot pass through the driver's URL (no '/')");
    }
    request.url = "tolq:krelo:" + (tcp ? host : std::string("localhost"));
    // Over TCP, host db1, port 3307 and database shop give tolq:krelo:db1:3307/shop; over the
    // socket the port is dropped.
    if (options.port && tcp) request.url += ":" + *options.port;
    if (!database.empty()) request.url += "/" + database;
    if (!tcp) request.socket = options.socket.value_or(DEFAULT_SOCKET);
    return request;
}

} // namespace tolqsh
