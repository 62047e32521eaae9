#pragma once

// The command line of tolqsh.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolqsh {

struct Options {
    std::optional<std::string> url;           // a positional argument that begins with "tolq:"
    std::optional<std::string> host;          // -h
    std::optional<std::string> port;          // -P, checked to be a port number
    std::optional<std::string> database;      // -D, or a positional argument that is no URL
    std::optional<std::string> protocol;      // --protocol: "tcp" or "socket"
    std::optional<std::string> user;
    std::optional<std::string> password;      // from an options file or MYSQL_PWD, never the command line
    bool promptPassword = false;              // -p: ask on the terminal
    std::optional<std::string> passwordFile;  // --password-file
    std::optional<std::string> socket;        // -S: the "LocalSocket" property
    std::optional<std::string> failover;      // --failover: the "FailoverHosts" property
    // Driver properties of the TLS and timeout options, in command-line order (a later one wins).
    std::vector<std::pair<std::string, std::string>> connectionProperties;
    std::optional<std::string> execute;       // -e: statements to run (several -e join with a blank)
    bool batch = false;
    bool skipColumnNames = false;
    bool csv = false;
    bool binaryAsHex = false;
    bool vertical = false;                    // -E: every result vertically
    bool showWarnings = false;                // --show-warnings, as \W
    bool autoVertical = false;                // --auto-vertical-output
    bool force = false;
    bool skipReconnect = false;
    // --pager[=CMD]: CMD, or "" for $PAGER; --skip-pager and --disable-pager undo it.
    std::optional<std::string> pager;
    std::optional<std::string> prompt;        // --prompt, as \R takes it
    std::optional<std::string> component;
    bool sandbox = false;
    bool help = false;
    bool version = false;
    // -h, -P, -D, --protocol or a database given on the command line (options
    // files only fill in what a URL leaves open, so they never conflict with one).
    bool endpointOnCommandLine = false;
    bool portOnCommandLine = false; // means TCP, as in the mariadb client; a port from a file does not
};

// An option read from an options file, as "--name=value" or "--name".
struct FileOption {
    std::string argument;
    bool skipUnknown = true; // [client] is shared by every client: options of others are skipped
};

// A command line that cannot be used; the message never repeats a password.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses argv[1..]. Short options take their value attached or as the next
// argument (-uNAME, -u NAME), long ones as --name=VALUE or --name VALUE;
// short flags may be grouped (-BN); "--" ends the options.
// Options from files come first; the command line overrides them.
Options parseOptions(const std::vector<std::string>& arguments, const std::vector<FileOption>& fromFiles = {});

std::string usageText();

} // namespace tolqsh
