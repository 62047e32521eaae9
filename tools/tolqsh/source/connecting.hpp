#pragma once

// The connection the command line and the options files ask for, as the
// mariadb client reads them: the driver URL, the user and the socket.

#include "component.hpp"
#include "options.hpp"

#include <string>

namespace tolqsh {

// The mariadb client's compiled-in socket on Debian.
inline constexpr char DEFAULT_SOCKET[] = "/run/mysqld/mysqld.sock";

// The login name, the user the mariadb client connects as without -u.
std::string loginName();

// A URL given is used as it is (with -S, if given on the command line).
// Otherwise the URL is built from -h, -P and -D; localhost goes over the
// unix socket (-S, else the default) unless -P on the command line or
// --protocol=tcp asks for TCP; another host always over TCP. UsageError for
// what the URL cannot carry. The password and component are not filled in.
ConnectionRequest connectionFor(const Options& options);

} // namespace tolqsh
