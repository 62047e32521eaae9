#pragma once

// Connect-time failover: the "FailoverHosts" list (host[:port],...), the
// order in which a connection tries its hosts (the URL's first), which
// failures move on to the next host (the host could not be reached), and the
// error that names every host tried when none could be.

#include <ovra/string.hpp>
#include <ovra/textencoding.hpp>

#include <cppconn/connection.h>
#include <cppconn/driver.h>
#include <cppconn/exception.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace connectivity::krelo {

// One host to connect to; in a parsed "FailoverHosts" list, port 0 stands
// for the port of the URL.
struct HostAndPort {
    ovra::String host;
    std::int32_t port = 0;
};

// Parses the "FailoverHosts" text into `hosts`. Entries are separated by ","
// and may have blanks around them. On a malformed list (an empty entry, a
// host missing, a port that is not a number from 1 to 65535, a second ":",
// a bracketed address) returns what is wrong with it and leaves `hosts` as it
// was.
std::optional<ovra::String> parseFailoverHosts(const ovra::String& text, std::vector<HostAndPort>& hosts);

// The hosts a connection tries, in order: the URL's, then the failover hosts.
std::vector<HostAndPort> hostsToTry(const HostAndPort& urlHost, const std::vector<HostAndPort>& failover);

// Whether a Connector/C++ connect error means that the host could not be
// reached (refused, unreachable, unknown, timed out, or gone during the
// handshake); only then is the next host tried.
bool isUnreachable(const sql::SQLException& error);

struct Reached {
    std::unique_ptr<sql::Connection> connection;
    std::size_t index = 0;  // into the hosts tried
};

// Connects to the first host of `hosts` that can be reached, with `options`
// for everything but "hostName" and "port"; a "socket" in `options` serves
// the first host only (the others are TCP hosts). A failure other than an
// unreachable host ends the attempt at that host. When a single host was
// tried, its Connector/C++ error leaves unchanged; when several were, the
// sql::SQLException thrown names each with its reason and carries the last
// one's SQLSTATE and code.
Reached connectToFirstReachable(sql::Driver& driver, sql::ConnectOptionsMap& options,
                                const std::vector<HostAndPort>& hosts, ovra::TextEncoding encoding);

} // namespace connectivity::krelo
