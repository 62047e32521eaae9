/*
 * Turns options read from files and the command line into one Options value. Constant tables map
 * long names and short letters to member pointers or driver properties, so most of the parsing is
 * a lookup followed by a write through the entry found. parseOptions applies the file options
 * first, keeps a snapshot of that state and then walks the command line over it; the snapshot
 * later shows what the command line changed. The combination check has to run after that walk and
 * before file settings are dropped for a URL or a sandbox. Unusable input ends in a UsageError.
 */
#include "options.hpp"

#include "commands.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

namespace tolqsh {

namespace {

// Takes no parameter on purpose of its callers' situation: both --password=SECRET and -pSECRET
// have the secret at hand, and this way the message cannot contain it.
[[noreturn]] void refusePlainPassword() {
    throw UsageError("a password is never taken as an argument (it would show in the process list and the "
                     "shell history); use -p to be asked for it, or --password-file FILE");
}

// Options that take a value, by long name and short letter.
struct ValueOption {
    std::string_view longName;
    // 0 means that the option has no short letter; the lookups depend on that.
    char shortName;
    // options.*target is the field the option fills. The pointer also serves as the option's
    // identity in isEndpoint, checkValue and assign, so two entries with the same target would be
    // treated alike there.
    std::optional<std::string> Options::*target;
};

// Letters are case-sensitive and must stay unique across this table and flagOptions. This table is
// searched first, so a letter added here would hide the same letter there: -P is the port, while
// -p is not found here and reaches the password flag.
constexpr ValueOption valueOptions[] = {
    {"host", 'h', &Options::host},
    {"port", 'P', &Options::port},
    {"database", 'D', &Options::database},
    {"protocol", 0, &Options::protocol},
    {"user", 'u', &Options::user},
    {"password-file", 0, &Options::passwordFile},
    {"socket", 'S', &Options::socket},
    {"failover", 0, &Options::failover},
    {"execute", 'e', &Options::execute},
    {"component", 0, &Options::component},
    {"prompt", 0, &Options::prompt},
};

// A flag can only be switched on: parsing writes true through target and nothing writes false, so
// a flag set by an options file stays set whatever the command line holds.
struct FlagOption {
    std::string_view longName;
    char shortName;
    bool Options::*target;
};

// The password entry stands for asking only. Forms with a value are caught elsewhere:
// applyFileOption stores the value from a file, and parseOptions refuses one on the command line.
constexpr FlagOption flagOptions[] = {
    {"password", 'p', &Options::promptPassword},
    {"batch", 'B', &Options::batch},
    {"skip-column-names", 'N', &Options::skipColumnNames},
    {"csv", 0, &Options::csv},
    {"binary-as-hex", 0, &Options::binaryAsHex},
    {"vertical", 'E', &Options::vertical},
    {"show-warnings", 0, &Options::showWarnings},
    {"auto-vertical-output", 0, &Options::autoVertical},
    {"force", 'f', &Options::force},
    {"skip-reconnect", 0, &Options::skipReconnect},
    {"sandbox", 0, &Options::sandbox},
    {"help", '?', &Options::help},
    {"version", 'V', &Options::version},
};

// Decides which command-line options set endpointOnCommandLine, which checkCombination then holds
// against a URL or --sandbox. The socket is not among them, so -S may stand next to a URL.
bool isEndpoint(const ValueOption& option) {
    return option.target == &Options::host || option.target == &Options::port ||
           option.target == &Options::database || option.target == &Options::protocol;
}

// The value comes by reference because the protocol is lowercased in place: "TCP" is stored as
// "tcp". Options other than port and protocol pass unchecked.
void checkValue(const ValueOption& option, std::string& value) {
    if (option.target == &Options::port) {
        // The length limit keeps std::stoi from overflowing, as at most 99999 reaches it. 65535
        // passes, 65536 fails the range test, 123456 fails on its length, and "+80" or an empty
        // value fails here too.
        const bool digits = !value.empty() && value.size() <= 5 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(value) > 65535) throw UsageError("--port takes a port number, not '" + value + "'");
    } else if (option.target == &Options::protocol) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, and a plain char may be negative for a non-ASCII byte.
        for (char& ch : value) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (value != "tcp" && value != "socket") throw UsageError("--protocol takes tcp or socket");
    }
}
// Options that become a driver property, named as the mariadb client names
// them; a flag gives its fixed value (--ssl and --skip-ssl as the mariadb
// client treats them: TLS when the server offers it, and never).
struct PropertyOption {
    std::string_view longName;
    const char* property;
    const char* flagValue; // nullptr: the option takes a value
};

// Several names write the same property, and addProperty appends instead of replacing: --ssl
// --ssl-mode=REQUIRED leaves PREFERRED and then REQUIRED in the list, so the order of the entries
// carries meaning.
constexpr PropertyOption propertyOptions[] = {
    {"ssl", "SSLMode", "PREFERRED"},
    {"skip-ssl", "SSLMode", "DISABLED"},
    {"ssl-verify-server-cert", "SSLMode", "VERIFY_IDENTITY"},
    {"ssl-mode", "SSLMode", nullptr},
    {"ssl-ca", "SSLCA", nullptr},
    {"ssl-capath", "SSLCAPath", nullptr},
    {"ssl-cert", "SSLCert", nullptr},
    {"ssl-key", "SSLKey", nullptr},
    {"ssl-cipher", "SSLCipher", nullptr},
    {"tls-version", "TLSVersion", nullptr},
    {"connect-timeout", "ConnectTimeout", nullptr},
};

// The result points into the constant table, so it stays valid and the caller owns nothing;
// nullptr means that the name is no property option.
const PropertyOption* findPropertyOption(std::string_view longName) {
    const auto found = std::ranges::find(propertyOptions, longName, &PropertyOption::longName);
    return found == std::end(propertyOptions) ? nullptr : &*found;
}

// A flag's value is its own; an option's value is the one given.
void addProperty(Options& options, const PropertyOption& option, std::string value) {
    options.connectionProperties.emplace_back(option.property, option.flagValue ? option.flagValue : std::move(value));
}

// File options and command-line options both end here, so a port from a file gets the same check
// as a typed one. The check comes before the write: if it throws, the slot keeps its earlier
// value.
void assign(Options& options, const ValueOption& option, std::string value) {
    checkValue(option, value);
    std::optional<std::string>& slot = options.*(option.target);
    // The mariadb client joins several -e with a blank: "-e 'SELECT 1' -e 'SELECT 2'" is one statement.
    if (option.target == &Options::execute && slot) slot = *slot + " " + value;
    else slot = std::move(value);
}

// Callers search by one key and leave the other empty or 0. The test for 0 is essential: without
// it a search for ("csv", 0) would match "protocol", the first entry whose letter is 0.
const ValueOption* findValueOption(std::string_view longName, char shortName) {
    for (const ValueOption& option : valueOptions) {
        if ((!longName.empty() && option.longName == longName) || (shortName != 0 && option.shortName == shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// Needs the same guards as findValueOption; without them ("force", 0) would stop at "csv", the
// first flag with no letter.
const FlagOption* findFlagOption(std::string_view longName, char shortName) {
    for (const FlagOption& option : flagOptions) {
        if ((!longName.empty() && option.longName == longName) || (shortName != 0 && option.shortName == shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// --pager takes its command only as --pager=CMD, as the mariadb client: a
// following argument is never taken for it. Returns whether `name` was one of them.
bool applyPagerOption(Options& options, std::string_view name, const std::optional<std::string>& value) {
    // A bare --pager stores an empty string, which still counts as set, whereas reset() below
    // leaves the option unset. The last one applied wins, so --skip-pager on the command line
    // cancels a pager from a file.
    if (name == "pager") {
        options.pager = value.value_or("");
        return true;
    }
    if (name == "skip-pager" || name == "disable-pager") {
        if (value) throw UsageError("option --" + std::string(name) + " takes no value");
        options.pager.reset();
        return true;
    }
    return false;
}

void checkCombination(const Options& options, const Options& ofFiles) {
    if (options.promptPassword && options.passwordFile) {
        throw UsageError("-p and --password-file exclude each other");
    }
    // What the options files say concerns other servers; only the command line can clash with --sandbox.
    const bool connectingOptions = options.url || options.user != ofFiles.user ||
                                   options.promptPassword != ofFiles.promptPassword || options.passwordFile ||
                                   options.socket != ofFiles.socket || options.failover != ofFiles.failover ||
                                   options.endpointOnCommandLine;
    if (options.sandbox && connectingOptions) {
        throw UsageError("--sandbox connects to its own server; it takes no URL, host, port, database, user, "
                         "password, socket or failover hosts");
    }
    if (options.url && options.endpointOnCommandLine) {
        // Neither may silently win: the URL names host, port and schema already.
        throw UsageError("a URL and -h, -P, -D, --protocol or a database name exclude each other; "
                         "give the URL alone, or the options without it");
    }
}

// A file option: an unknown one is skipped (or refused in tolqsh's own
// group); "password=SECRET" is the password itself, bare "password" asks.
void applyFileOption(Options& options, const FileOption& option) {
    const std::string& argument = option.argument;
    const std::size_t equals = argument.find('=');
    // The argument must begin with "--", as FileReader builds it. In "--port=3306" equals is 6, so
    // 4 characters from position 2 give "port"; without '=' the whole rest is the name.
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const std::optional<std::string> value =
        equals == std::string::npos ? std::nullopt : std::optional<std::string>(argument.substr(equals + 1));
    // Has to come before the table lookups, because the password entry in flagOptions could only
    // turn on the prompt.
    if (name == "password") {
        if (value) options.password = *value;
        else options.promptPassword = true;
        return;
    }
    if (applyPagerOption(options, name, value)) return;
    if (const ValueOption* found = findValueOption(name, 0)) {
        // skipUnknown is not consulted here: the name is known, so a missing value is an error in
        // the shared groups too.
        if (!value) throw UsageError("option " + name + " in an options file needs a value");
        assign(options, *found, *value);
        return;
    }
    if (const PropertyOption* found = findPropertyOption(name)) {
        // The two sides are equal when an option that takes a value has one, or a flag has none.
        // Otherwise the form is wrong: "ssl=1" is passed over in [client] and refused in [tolqsh].
        if (!found->flagValue == value.has_value()) {
            addProperty(options, *found, value.value_or(""));
        } else if (!option.skipUnknown) {
            throw UsageError("option " + name + " in an options file " + (value ? "takes no value" : "needs a value"));
        }
        return;
    }
    // help and version fall through to the last test, so in a file they count as unknown names:
    // skipped in a shared group, an error in [tolqsh].
    if (const FlagOption* found = findFlagOption(name, 0); found && found->target != &Options::help &&
                                                          found->target != &Options::version) {
        options.*(found->target) = true;
        return;
    }
    if (!option.skipUnknown) throw UsageError("unknown option " + name + " in the [tolqsh] group of an options file");
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments, const std::vector<FileOption>& fromFiles) {
    Options options;
    // Applied in the order given, so a host from a later file replaces one from an earlier file.
    for (const FileOption& option : fromFiles) applyFileOption(options, option);
    // The snapshot must be taken between the two sources. Taken after the argument loop, it would
    // equal options and the comparisons with it would find nothing.
    const Options ofFiles = options;
    bool positionalSeen = false;
    const auto assignFromCommandLine = [&](const ValueOption& option, std::string value) {
        // Both marks are set before the early return below, so a -D that loses to a positional
        // name still counts as an endpoint. After a URL that return is not taken, and
        // checkCombination refuses the pair.
        if (isEndpoint(option)) options.endpointOnCommandLine = true;
        if (option.target == &Options::port) options.portOnCommandLine = true;
        // As in the mariadb client, a positional database wins over -D, wherever it stands.
        if (option.target == &Options::database && positionalSeen && !options.url) return;
        assign(options, option, std::move(value));
    };
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // Advances index, so the loop does not parse the value as an argument of its own. The next
        // argument is taken as it stands, even with a leading dash: "-u -x" gives the user name
        // "-x".
        const auto nextValue = [&](std::string_view name) -> std::string {
            if (index + 1 >= arguments.size()) throw UsageError("option " + std::string(name) + " needs a value");
            return arguments[++index];
        };

        // An empty argument and a lone "-" count as positional. After "--" every argument lands
        // here, so a database name may begin with a dash.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (positionalSeen) throw UsageError("only one URL or database name may be given");
            positionalSeen = true;
            // A URL does not set endpointOnCommandLine; if it did, checkCombination would find it
            // in conflict with itself.
            if (argument.starts_with("tolq:")) {
                options.url = argument;
            } else {
                options.database = argument;
                options.endpointOnCommandLine = true;
            }
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            if (applyPagerOption(options, name,
                                 equals == std::string::npos ? std::nullopt
                                                             : std::optional<std::string>(argument.substr(equals + 1)))) {
                continue;
            }
            if (const ValueOption* option = findValueOption(name, 0)) {
                // An '=' with nothing after it gives an empty value, not a missing one: "--user="
                // sets an empty user name and leaves the next argument alone.
                assignFromCommandLine(*option,
                                      equals == std::string::npos ? nextValue("--" + name) : argument.substr(equals + 1));
                continue;
            }
            if (const PropertyOption* property = findPropertyOption(name)) {
                if (property->flagValue && equals != std::string::npos) {
                    throw UsageError("option --" + name + " takes no value");
                }
                // For a flag equals is npos here, and npos + 1 wraps to 0, so substr yields the
                // whole argument. That does no harm, since addProperty uses flagValue instead.
                addProperty(options, *property,
                            property->flagValue || equals != std::string::npos ? argument.substr(equals + 1)
                                                                                : nextValue("--" + name));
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
                assignFromCommandLine(*option, std::move(value));
                break;
            }
            // Because text after p is taken for a password, p has to be last in its group: -Bp
            // works, -pB is refused.
            if (const FlagOption* option = findFlagOption({}, letter)) {
                // mariadb's -pSECRET form: refused without repeating what followed.
                if (letter == 'p' && pos + 1 < argument.size()) refusePlainPassword();
                options.*(option->target) = true;
                continue;
            }
            throw UsageError(std::string("unknown option -") + letter);
        }
    }
    // Must come before the clearing below, which would remove the values it compares.
    checkCombination(options, ofFiles);
    if (options.url || options.sandbox) {
        // A URL names the server itself: what the options files say of host,
        // port, schema and socket is for connections without one.
        options.host = options.port = options.database = options.protocol = std::nullopt;
        // A socket that differs from the files' one was given with -S and is kept for use with a
        // URL.
        if (options.socket == ofFiles.socket) options.socket = std::nullopt;
    }
    // The user and password left here come from the files and belong to other servers; a user that
    // differs from the files' was refused by checkCombination.
    if (options.sandbox) options.user = options.password = std::nullopt;
    return options;
}

// The text is written by hand and not derived from the option tables, so a new table entry needs
// its own line here. Only the command list is generated, by commandSummary(), between the two raw
// strings.
std::string usageText() {
    return R"(Usage: tolqsh [options] [DATABASE | URL]

An SQL shell on the krelo driver component. Without a URL it connects as the
mariadb client does: to localhost over the server's unix socket, or over TCP
with -P, --protocol=tcp or another host. URL: tolq:krelo:host[:port][/schema]
(a URL excludes -h, -P, -D, --protocol and a database name).

These come first, as in the mariadb client:
      --print-defaults     print the options read from the options files, then exit
      --no-defaults        read no options file
      --defaults-file FILE read only this options file
      --defaults-extra-file FILE  read this file after the global ones
The options files: /etc/my.cnf, /etc/mysql/my.cnf, ~/.my.cnf, groups [client],
[client-server] and [tolqsh]. MYSQL_PWD: the password, when no other is given.

Options:
  -h, --host NAME          the server's host (default localhost)
  -P, --port NUMBER        its TCP port (default 3306); given here, it means TCP
  -D, --database NAME      the schema to use (a DATABASE argument wins over it)
      --protocol tcp|socket  how to reach the server
  -u, --user NAME          user name (default: the login name)
  -p, --password           ask for the password on the terminal, without echo
      --password-file FILE read the password from the first line of FILE
  -S, --socket PATH        unix socket of the server ("LocalSocket" property)
      --failover HOST[:PORT][,...]
                           hosts tried in order when the server cannot be reached
                           (refused, unreachable, timed out); a host without a
                           port takes the server's ("FailoverHosts" property)
      --ssl                encrypt when the server offers TLS (the default)
      --skip-ssl           never encrypt
      --ssl-mode=MODE      DISABLED, PREFERRED, REQUIRED, VERIFY_CA or
                           VERIFY_IDENTITY ("SSLMode" property)
      --ssl-verify-server-cert  check the server's certificate and its name
                           (--ssl-mode=VERIFY_IDENTITY)
      --ssl-ca FILE        CA to check the server's certificate against ("SSLCA")
      --ssl-capath DIR     folder of hashed CA files ("SSLCAPath")
      --ssl-cert FILE      client certificate ("SSLCert")
      --ssl-key FILE       its key ("SSLKey")
      --ssl-cipher LIST    allowed ciphers ("SSLCipher")
      --tls-version LIST   allowed protocol versions, e.g. TLSv1.2,TLSv1.3 ("TLSVersion")
      --connect-timeout=SECONDS  how long connecting may wait ("ConnectTimeout")
  -e, --execute SQL        run these statements (and backslash commands), then exit
  -B, --batch              tab-separated output, as mariadb --batch (the default
                           when standard output is not a terminal)
  -N, --skip-column-names  no header line
      --csv                RFC 4180 CSV output
      --binary-as-hex      binary strings and BIT values as 0x and hexadecimal digits
  -E, --vertical           every result vertically, as \G shows one
      --show-warnings      the warnings after each statement, as \W shows them
      --auto-vertical-output  a table wider than the terminal vertically
      --pager[=COMMAND]    at a terminal, show results through COMMAND (without one,
                           $PAGER); never in a script
      --skip-pager         results straight to the terminal (also --disable-pager)
      --prompt PATTERN     the prompt, as \R sets it (default "tolqsh [\d]> ")
  -f, --force              go on after a failed statement
      --skip-reconnect     at a terminal, do not connect again when the connection is lost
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
