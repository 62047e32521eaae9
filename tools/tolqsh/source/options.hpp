#pragma once

// The command line of tolqsh.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolqsh {

struct Options {
    std::optional<std::string> url;
    std::optional<std::string> user;
    bool promptPassword = false;              // -p: ask on the terminal
    std::optional<std::string> passwordFile;  // --password-file
    std::optional<std::string> socket;        // -S: the "LocalSocket" property
    std::optional<std::string> execute;       // -e: statements to run (several -e join with a blank)
    bool batch = false;
    bool skipColumnNames = false;
    bool csv = false;
    bool binaryAsHex = false;
    bool force = false;
    std::optional<std::string> component;
    bool sandbox = false;
    bool help = false;
    bool version = false;
};

// A command line that cannot be used; the message never repeats a password.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses argv[1..]. Short options take their value attached or as the next
// argument (-uNAME, -u NAME), long ones as --name=VALUE or --name VALUE;
// short flags may be grouped (-BN); "--" ends the options.
Options parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace tolqsh
