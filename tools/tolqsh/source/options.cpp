#include "options.hpp"

#include "commands.hpp"

#include <string_view>

namespace tolqsh {

namespace {

[[noreturn]] void refusePlainPassword() {
    throw UsageError("a password is never taken as an argument (it would show in the process list and the "
                     "shell history); use -p to be asked for it, or --password-file FILE");
}

// Options that take a value, by long name and short letter.
struct ValueOption {
    std::string_view longName;
    char shortName;
    std::optional<std::string> Options::*target;
};

constexpr ValueOption valueOptions[] = {
    {"user", 'u', &Options::user},
    {"password-file", 0, &Options::passwordFile},
    {"socket", 'S', &Options::socket},
    {"execute", 'e', &Options::execute},
    {"component", 0, &Options::component},
};

struct FlagOption {
    std::string_view longName;
    char shortName;
    bool Options::*target;
};

constexpr FlagOption flagOptions[] = {
    {"password", 'p', &Options::promptPassword},
    {"batch", 'B', &Options::batch},
    {"skip-column-names", 'N', &Options::skipColumnNames},
    {"csv", 0, &Options::csv},
    {"binary-as-hex", 0, &Options::binaryAsHex},
    {"force", 'f', &Options::force},
    {"sandbox", 0, &Options::sandbox},
    {"help", '?', &Options::help},
    {"version", 'V', &Options::version},
};

void assign(Options& options, const ValueOption& option, std::string value) {
    std::optional<std::string>& slot = options.*(option.target);
    // The mariadb client joins several -e with a blank: "-e 'SELECT 1' -e 'SELECT 2'" is one statement.
    if (option.target == &Options::execute && slot) slot = *slot + " " + value;
    else slot = std::move(value);
}

const ValueOption* findValueOption(std::string_view longName, char shortName) {
    for (const ValueOption& option : valueOptions) {
        if ((!longName.empty() && option.longName == longName) || (shortName != 0 && option.shortName == shortName)) {
            return &option;
        }
    }
    return nullptr;
}

const FlagOption* findFlagOption(std::string_view longName, char shortName) {
    for (const FlagOption& option : flagOptions) {
        if ((!longName.empty() && option.longName == longName) || (shortName != 0 && option.shortName == shortName)) {
            return &option;
        }
    }
    return nullptr;
}

void checkCombination(const Options& options) {
    if (options.promptPassword && options.passwordFile) {
        throw UsageError("-p and --password-file exclude each other");
    }
    if (options.sandbox && (options.url || options.user || options.promptPassword || options.passwordFile ||
                            options.socket)) {
        throw UsageError("--sandbox connects to its own server; it takes no URL, user, password or socket");
    }
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const auto nextValue = [&](std::string_view name) -> std::string {
            if (index + 1 >= arguments.size()) throw UsageError("option " + std::string(name) + " needs a value");
            return arguments[++index];
        };

        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (options.url) throw UsageError("only one URL may be given");
            options.url = argument;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            if (const ValueOption* option = findValueOption(name, 0)) {
                assign(options, *option,
                       equals == std::string::npos ? nextValue("--" + name) : argument.substr(equals + 1));
                continue;
            }
            if (const FlagOption* option = findFlagOption(name, 0)) {
                if (equals != std::string::npos) {
                    if (option->target == &Options::promptPassword) refusePlainPassword();
                    throw UsageError("option --" + name + " takes no value");
                }
                options.*(option->target) = true;
                continue;
            }
            throw UsageError("unknown option --" + name);
        }
        // A group of short options: flags, then at most one option with a value.
        for (std::size_t pos = 1; pos < argument.size(); ++pos) {
            const char letter = argument[pos];
            if (const ValueOption* option = findValueOption({}, letter)) {
                std::string value = pos + 1 < argument.size() ? argument.substr(pos + 1)
                                                              : nextValue(std::string("-") + letter);
                assign(options, *option, std::move(value));
                break;
            }
            if (const FlagOption* option = findFlagOption({}, letter)) {
                // mariadb's -pSECRET form: refused without repeating what followed.
                if (letter == 'p' && pos + 1 < argument.size()) refusePlainPassword();
                options.*(option->target) = true;
                continue;
            }
            throw UsageError(std::string("unknown option -") + letter);
        }
    }
    checkCombination(options);
    return options;
}

std::string usageText() {
    return R"(Usage: tolqsh [options] [URL]

An SQL shell on the krelo driver component. URL: tolq:krelo:host[:port][/schema]
(default tolq:krelo:, that is localhost:3306 without a schema).

Options:
  -u, --user NAME          user name ("user" property)
  -p, --password           ask for the password on the terminal, without echo
      --password-file FILE read the password from the first line of FILE
  -S, --socket PATH        unix socket of the server ("LocalSocket" property)
  -e, --execute SQL        run these statements (and backslash commands), then exit
  -B, --batch              tab-separated output, as mariadb --batch (the default
                           when standard output is not a terminal)
  -N, --skip-column-names  no header line
      --csv                RFC 4180 CSV output
      --binary-as-hex      binary strings and BIT values as 0x and hexadecimal digits
  -f, --force              go on after a failed statement
      --component PATH     the driver component (default: ../lib/krelo.ovra beside
                           the tolqsh program, else the installed ../lib/ovra/krelo.ovra)
      --sandbox            start a throwaway MariaDB server with a sample schema,
                           connect to it, remove it all on exit
  -?, --help               this text
  -V, --version            the version

)" + std::string(commandSummary()) + R"(
Exit status: 0 success, 1 a statement failed, 2 the command line or the
connection failed.
)";
}

} // namespace tolqsh
