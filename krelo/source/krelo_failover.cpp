/*
 * Turns a comma-separated list of fallback hosts into entries and opens a connection on the first
 * host that can be reached. The parsed entries are lined up behind the URL's own host, and the
 * connect loop walks that order. It moves on only when the client library reports the host as
 * unreachable; another error, such as a refused login, ends the walk at once. Port 0 links the
 * steps: the parser refuses it as a written port, so it can stand for "none given".
 */
#include "krelo_failover.hpp"

#include "krelo_tools.hpp"

#include <string>
#include <string_view>

namespace connectivity::krelo {

namespace {

// The client library's codes for a host it could not reach: CR_CONNECTION_ERROR
// (local socket), CR_CONN_HOST_ERROR (refused, unreachable, timed out),
// CR_UNKNOWN_HOST, and CR_SERVER_GONE_ERROR / CR_SERVER_LOST when the server
// vanished or fell silent during the handshake.
constexpr int unreachableCodes[] = {2002, 2003, 2005, 2006, 2013};

std::u16string_view trimmed(std::u16string_view text) {
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// A port text: 1 to 5 digits, 1 to 65535; 0 when it is not one.
std::int32_t portNumber(std::u16string_view text) {
    // Five digits reach at most 99999, so the sum below cannot overflow; "70000" passes this test
    // and is turned down at the end.
    if (text.empty() || text.size() > 5) return 0;
    std::int32_t port = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        port = port * 10 + (c - u'0');
    }
    return port <= 65535 ? port : 0;
}

ovra::String problemWith(std::size_t number, std::u16string_view entry, std::string_view what) {
    ovra::StringBuilder message;
    message.appendAscii("entry ").append(static_cast<std::int64_t>(number));
    if (!entry.empty()) message.appendAscii(" (\"").append(entry).appendAscii("\")");
    message.appendAscii(" ").appendAscii(what);
    return message.makeString();
}

} // namespace

// Returns nothing on success, otherwise the message for the first bad entry. The caller's hosts
// are replaced only once the whole text has passed. Empty text fails at entry 1, and a trailing
// comma fails too: "a,b," at entry 3.
std::optional<ovra::String> parseFailoverHosts(const ovra::String& text, std::vector<HostAndPort>& hosts) {
    std::vector<HostAndPort> parsed;
    std::u16string_view rest = text.view();
    for (std::size_t number = 1;; ++number) {
        const std::size_t comma = rest.find(u',');
        const std::u16string_view entry = trimmed(rest.substr(0, comma));
        if (entry.empty()) {
            return problemWith(number, entry, "is empty; the list is host[:port] entries separated by commas");
        }
        if (entry.front() == u'[') return problemWith(number, entry, "is a bracketed address, which is not supported");
        const std::size_t colon = entry.find(u':');
        HostAndPort host;
        host.host = ovra::String(entry.substr(0, colon));
        if (host.host.isEmpty()) return problemWith(number, entry, "has no host name");
        if (colon != std::u16string_view::npos) {
            const std::u16string_view port = entry.substr(colon + 1);
            if (port.find(u':') != std::u16string_view::npos) return problemWith(number, entry, "has more than one \":\"");
            // After a colon the port is required: "db:" passes an empty text here, gets 0 and is
            // refused.
            host.port = portNumber(port);
            if (host.port == 0) return problemWith(number, entry, "has a port that is not a number from 1 to 65535");
        }
        parsed.push_back(std::move(host));
        if (comma == std::u16string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    hosts = std::move(parsed);
    return std::nullopt;
}

// With a URL port of 3307, the entries "a,b:3310" are tried as the URL's host on 3307, a on 3307,
// then b on 3310.
std::vector<HostAndPort> hostsToTry(const HostAndPort& urlHost, const std::vector<HostAndPort>& failover) {
    std::vector<HostAndPort> hosts{urlHost};
    for (const HostAndPort& entry : failover) hosts.push_back({entry.host, entry.port != 0 ? entry.port : urlHost.port});
    return hosts;
}

bool isUnreachable(const sql::SQLException& error) {
    for (int code : unreachableCodes) {
        if (error.getErrorCode() == code) return true;
    }
    return false;
}

// Needs at least one host, as the first is read unchecked. The options are changed in place and
// keep the last attempt's host and port.
Reached connectToFirstReachable(sql::Driver& driver, sql::ConnectOptionsMap& options,
                                const std::vector<HostAndPort>& hosts, ovra::TextEncoding encoding) {
    std::string tried;  // "host:port (reason); ..." of the hosts that could not be reached
    for (std::size_t index = 0;; ++index) {
        const std::string host = toClientString(hosts[index].host, encoding);
        const std::string hostAndPort = host + ":" + std::to_string(hosts[index].port);
        options["hostName"] = sql::SQLString(host);
        options["port"] = hosts[index].port;
        // A socket setting is meant for the first host only; it is dropped before the second
        // attempt and stays gone for the rest.
        if (index == 1) options.erase("socket");
        try {
            return {std::unique_ptr<sql::Connection>(driver.connect(options)), index};
        } catch (const sql::SQLException& error) {
            const bool unreachable = isUnreachable(error);
            const std::string attempt = hostAndPort + " (" + error.what() + ")";
            if (unreachable && index + 1 < hosts.size()) {
                tried += (tried.empty() ? "" : "; ") + attempt;
                continue;
            }
            // With no earlier host to report, the client's own exception goes on unchanged.
            if (index == 0) throw;
            const std::string message =
                unreachable ? "Could not connect to any of the " + std::to_string(hosts.size()) +
                                  " hosts tried: " + tried + "; " + attempt
                            : std::string(error.what()) + " (at " + hostAndPort + "; hosts tried before: " + tried + ")";
            // Keeps the last failure's state and code, so isUnreachable judges the combined error
            // as it would the original.
            throw sql::SQLException(message, error.getSQLState(), error.getErrorCode());
        }
    }
}

} // namespace connectivity::krelo
