// The command line, the password file, the history filter and the search
// for the server programs of --sandbox.

#include "connecting.hpp"
#include "credentials.hpp"
#include "input.hpp"
#include "options.hpp"
#include "optionsfiles.hpp"
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace tolqsh {
namespace {

// Makes one call with command-line arguments alone, so no options-file entries are handed over;
// tests that need both call parseOptions directly with a second list.
Options parse(std::vector<std::string> arguments) { return parseOptions(arguments); }

TEST(Options, ShortAndLongForms) {
    // Covers a value in the next argument (-u me), one attached to its letter (-S/run/s.sock) and
    // two flags in one word: -BN sets both batch and skipColumnNames. The positional argument
    // starting with "tolq:" lands in url, not in database.
    const Options a = parse({"-u", "me", "-S/run/s.sock", "-e", "SELECT 1", "-BN", "--force", "tolq:krelo:db/sales"});
    EXPECT_EQ(a.user, "me");
    EXPECT_EQ(a.socket, "/run/s.sock");
    EXPECT_EQ(a.execute, "SELECT 1");
    EXPECT_TRUE(a.batch);
    EXPECT_TRUE(a.skipColumnNames);
    EXPECT_TRUE(a.force);
    EXPECT_EQ(a.url, "tolq:krelo:db/sales");
    EXPECT_FALSE(a.promptPassword);

    // The long forms take their value after "=" or as the next argument. --execute and -e feed the
    // same field in the order given, here SELECT 2 before SELECT 3.
    const Options b = parse({"--user=me", "--socket", "/s", "--execute=SELECT 2", "--csv", "--component", "/c.ovra",
                             "--password-file", "/pw", "-e", "SELECT 3"});
    EXPECT_EQ(b.user, "me");
    EXPECT_EQ(b.socket, "/s");
    EXPECT_EQ(b.execute, "SELECT 2 SELECT 3") << "several -e join with a blank, as the mariadb client joins them";
    EXPECT_TRUE(b.csv);
    EXPECT_EQ(b.component, "/c.ovra");
    EXPECT_EQ(b.passwordFile, "/pw");
    EXPECT_EQ(parse({"--failover", "db2:3307,db3"}).failover, "db2:3307,db3");
    EXPECT_EQ(parse({"--failover=db2"}).failover, "db2");

    // --pager takes its command only after "=": the next argument stays a database.
    EXPECT_EQ(parse({"--pager=less -S"}).pager, "less -S");
    const Options paged = parse({"--pager", "sales"});
    // pager has three states: no value when paging is off, an empty string when the option came
    // without a command, and otherwise the command. Testing it for emptiness alone would mix up
    // the first two.
    EXPECT_EQ(paged.pager, "") << "--pager alone: $PAGER";
    EXPECT_EQ(paged.database, "sales");
    // A later --skip-pager or --disable-pager takes back the value set before it, leaving pager
    // without one; as flags they accept no "=" value.
    EXPECT_FALSE(parse({"--pager=less", "--skip-pager"}).pager);
    EXPECT_FALSE(parse({"--pager", "--disable-pager"}).pager);
    EXPECT_THROW(parse({"--skip-pager=less"}), UsageError);

    // After "--" nothing is read as an option, so a name with a leading dash can still reach
    // database. The bare -p asks for a prompt and does not consume the argument after it.
    const Options c = parse({"-p", "-uroot", "--", "-not-an-option"});
    EXPECT_TRUE(c.promptPassword);
    EXPECT_EQ(c.user, "root");
    EXPECT_EQ(c.database, "-not-an-option") << "a positional argument that is no URL names the database";

    EXPECT_TRUE(parse({"--sandbox"}).sandbox);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-?"}).help);
    EXPECT_TRUE(parse({"-V"}).version);
}

// The TLS and timeout options become driver properties in command-line order,
// so that a later one wins as it does in the driver.
TEST(Options, TlsAndTimeoutOptionsBecomeDriverProperties) {
    using Properties = std::vector<std::pair<std::string, std::string>>;
    // The comparison covers order and repeated names: nothing is merged, so SSLMode appears four
    // times, once for --ssl-mode and once for each of the three flags. The flags stand for fixed
    // modes: --ssl-verify-server-cert gives VERIFY_IDENTITY, --skip-ssl DISABLED and --ssl
    // PREFERRED. With the last one winning, this command line ends at PREFERRED.
    EXPECT_EQ(parse({"--ssl-mode=REQUIRED", "--ssl-ca", "/ca.pem", "--ssl-capath=/certs", "--ssl-cert", "/c.pem",
                     "--ssl-key=/k.pem", "--ssl-cipher", "AES256-SHA", "--tls-version=TLSv1.3",
                     "--connect-timeout", "5", "--ssl-verify-server-cert", "--skip-ssl", "--ssl"})
                  .connectionProperties,
              (Properties{{"SSLMode", "REQUIRED"},
                          {"SSLCA", "/ca.pem"},
                          {"SSLCAPath", "/certs"},
                          {"SSLCert", "/c.pem"},
                          {"SSLKey", "/k.pem"},
                          {"SSLCipher", "AES256-SHA"},
                          {"TLSVersion", "TLSv1.3"},
                          {"ConnectTimeout", "5"},
                          {"SSLMode", "VERIFY_IDENTITY"},
                          {"SSLMode", "DISABLED"},
                          {"SSLMode", "PREFERRED"}}));
    // Without such options the list stays empty, so no property is added for a TLS or timeout
    // option the user did not give.
    EXPECT_TRUE(parse({"-u", "me"}).connectionProperties.empty());

    // From the options files first, the command line after them; in [client] a
    // flag with a value is another client's and skipped, in [tolqsh] refused.
    using Properties = std::vector<std::pair<std::string, std::string>>;
    // Of the four file entries two survive. --ssl=1 is a flag with a value and --ssl-key lacks the
    // value it needs, so both are dropped without an error. VERIFY_CA from the command line comes
    // last and therefore overrides the file's VERIFY_IDENTITY.
    EXPECT_EQ(parseOptions({"--ssl-mode=VERIFY_CA"},
                           {{"--ssl-ca=/etc/ca.pem"}, {"--ssl-verify-server-cert"}, {"--ssl=1"}, {"--ssl-key"}})
                  .connectionProperties,
              (Properties{{"SSLCA", "/etc/ca.pem"}, {"SSLMode", "VERIFY_IDENTITY"}, {"SSLMode", "VERIFY_CA"}}));
    // The false in the second field marks an entry that must be right. The same kinds of mistake
    // that were skipped above now throw.
    EXPECT_THROW(parseOptions({}, {{"--ssl=1", false}}), UsageError);
    EXPECT_THROW(parseOptions({}, {{"--ssl-ca", false}}), UsageError);
}

TEST(Options, RejectsBadCommandLines) {
    // The groups are unknown options, options whose value is missing, a second database, two
    // sources for the password, --sandbox together with connection settings, and flags given a
    // value. A new option that takes a value or excludes another belongs here too.
    const std::vector<std::vector<std::string>> cases = {
        {"--nope"}, {"-x"},       {"-u"},          {"--user"},
        {"a", "b"}, {"-p", "--password-file", "f"}, {"--sandbox", "tolq:krelo:x"},
        {"--sandbox", "-u", "me"}, {"--batch=1"}, {"--sandbox", "--failover", "db2"}, {"--failover"},
        {"--ssl=1"}, {"--ssl-verify-server-cert=0"}, {"--ssl-ca"},
    };
    for (const auto& arguments : cases) {
        EXPECT_THROW(parseOptions(arguments), UsageError) << arguments.front();
    }
}

// mariadb's -pSECRET and --password=SECRET are refused without repeating the secret.
TEST(Options, NeverTakesOrRepeatsAPassword) {
    // The secret arrives in four shapes: attached to -p, after --password=, behind another flag in
    // one word (-Bp...), and after a shortened option name. Each has to be refused, and the
    // message may not contain the value.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"-pS3cretValue"}, {"--password=S3cretValue"}, {"-BpS3cretValue"}, {"--pass=S3cretValue"}}) {
        try {
            parseOptions(arguments);
            // ADD_FAILURE records the failure without throwing, so the catch below cannot swallow
            // it. An exception of another type leaves the test and fails it as well.
            ADD_FAILURE() << "accepted " << arguments.front();
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()).find("S3cretValue"), std::string::npos) << error.what();
        }
    }
    // A second positional argument (a password typed after -p by habit) is not echoed either.
    try {
        // As -p takes no argument, the secret becomes a positional argument and the URL after it
        // one too many. The resulting error must not quote either in a way that shows the secret.
        parseOptions({"-p", "S3cretValue", "tolq:krelo:x"});
        ADD_FAILURE();
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()).find("S3cretValue"), std::string::npos) << error.what();
    }
}

// What the connecting options make of the driver URL and socket.
TEST(Connecting, UrlAndSocketAsTheClientWouldConnect) {
    // An empty socket in the expected column means a TCP connection. Plain localhost uses the
    // socket; a port or --protocol=tcp switches to TCP, while --protocol=SOCKET drops the port
    // again. Another host ignores -S. A positional database beats -D whichever comes first, and a
    // URL is passed on as it stands, with a socket only if -S names one.
    const struct {
        std::vector<std::string> arguments;
        std::string url;
        std::optional<std::string> socket;
    } cases[] = {
        {{}, "tolq:krelo:localhost", DEFAULT_SOCKET},
        {{"sales"}, "tolq:krelo:localhost/sales", DEFAULT_SOCKET},
        {{"-D", "other", "sales"}, "tolq:krelo:localhost/sales", DEFAULT_SOCKET},
        {{"sales", "-D", "other"}, "tolq:krelo:localhost/sales", DEFAULT_SOCKET},
        {{"-S", "/s.sock", "-D", "sales"}, "tolq:krelo:localhost/sales", "/s.sock"},
        {{"-P", "3307"}, "tolq:krelo:localhost:3307", std::nullopt},
        {{"--protocol=tcp"}, "tolq:krelo:localhost", std::nullopt},
        {{"--protocol=SOCKET", "-P", "3307", "-S", "/s"}, "tolq:krelo:localhost", "/s"},
        {{"-h", "db.example", "-S", "/s"}, "tolq:krelo:db.example", std::nullopt},
        {{"-hdb", "-P3307", "-Dsales"}, "tolq:krelo:db:3307/sales", std::nullopt},
        {{"tolq:krelo:db:3307/sales"}, "tolq:krelo:db:3307/sales", std::nullopt},
        {{"-S", "/s", "tolq:krelo:localhost/x"}, "tolq:krelo:localhost/x", "/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ConnectionRequest request = connectionFor(parseOptions(c.arguments));
        EXPECT_EQ(request.url, c.url);
        EXPECT_EQ(request.socket, c.socket);
        // None of the cases names a user, so each must fall back to the login name.
        EXPECT_EQ(request.user, loginName());
    }
    // A port from an options file is a default, not a request for TCP.
    const ConnectionRequest fromFile = connectionFor(parseOptions({"-u", "me"}, {{"--port=3307"}, {"--user=other"}}));
    // The same port given as -P 3307 yields localhost:3307 in the table above; from a file it
    // leaves the URL without a port. The user shows the other precedence: -u me beats user=other
    // in the file.
    EXPECT_EQ(fromFile.url, "tolq:krelo:localhost");
    EXPECT_EQ(fromFile.user, "me");
    // Options files say nothing about a connection that has a URL.
    const Options withUrl = parseOptions({"tolq:krelo:db"}, {{"--host=h"}, {"--socket=/f"}, {"--database=d"}});
    // The socket from the file is dropped, whereas -S on the command line next to a URL is
    // honoured in the table above.
    EXPECT_EQ(connectionFor(withUrl).socket, std::nullopt);
    EXPECT_EQ(connectionFor(withUrl).url, "tolq:krelo:db");

    // A URL already holds host, port and database, so giving one of these separately is an error
    // in either order. A port has to be a number within the 16-bit range, which 70000 exceeds.
    for (const std::vector<std::string>& refused : std::vector<std::vector<std::string>>{
             {"-h", "db", "tolq:krelo:x"}, {"-D", "s", "tolq:krelo:x"}, {"tolq:krelo:x", "-P", "1"},
             {"--protocol=pipe"}, {"-P", "http"}, {"-P", "70000"}, {"a", "b"}, {"--sandbox", "-h", "x"}}) {
        EXPECT_THROW(parseOptions(refused), UsageError) << ::testing::PrintToString(refused);
    }
    // Colon and slash separate host, port and database in the URL that is put together, so a host
    // or database name containing one is refused instead of being read as a different address.
    EXPECT_THROW(connectionFor(parseOptions({"-h", "::1"})), UsageError);
    EXPECT_THROW(connectionFor(parseOptions({"a/b"})), UsageError);
}

// Owns a fresh directory, and the destructor deletes the whole tree. Paths taken from it are valid
// only while the object lives, so it has to outlive every use of its files.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolqsh-test.XXXXXX").string();
        // mkdtemp replaces the six X characters in place, which is why it gets a writable buffer
        // and why path_ is set only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The temporary stream is closed at the end of its statement, so the text is on disk before the
// mode changes. chmod sets the mode exactly, whatever the umask; the default of 0600 matters
// because a file others can write to is ignored by the reader.
void writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode = 0600) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

// Keeps only the argument text, so that a test can compare the order and spelling of the options
// with a plain list.
std::vector<std::string> argumentsOf(const std::vector<FileOption>& options) {
    std::vector<std::string> arguments;
    for (const FileOption& option : options) arguments.push_back(option.argument);
    return arguments;
}

TEST(OptionsFiles, GroupsIncludesAndValues) {
    const TempDir dir;
    std::filesystem::create_directories(dir.path() / "conf.d");
    // One file exercises the reader's rules: groups other than the client's are skipped (port=1
    // under [mysqld]), quotes and trailing comments are removed, underscores in names become
    // dashes, and a name without a value becomes a flag. Included files are read at the point
    // where they are named.
    writeFile(dir.path() / "my.cnf", "# comment\n[client-server]\nsocket = /run/a.sock\n"
                                     "!include " + (dir.path() / "extra.cnf").string() + "\n"
                                     "!includedir " + (dir.path() / "conf.d").string() + "\n"
                                     "[mysqld]\nport=1\n[client]\nuser=\"quoted name\"\nskip_column_names\n"
                                     "default-character-set = utf8mb4  # trailing comment\n");
    writeFile(dir.path() / "extra.cnf", "[tolqsh]\nbatch\n");
    writeFile(dir.path() / "conf.d" / "b.cnf", "[client]\nhost=b\n");
    // Written after b.cnf, yet expected before it: the directory is read in name order and only
    // for .cnf files.
    writeFile(dir.path() / "conf.d" / "a.cnf", "[client]\nhost=a\n");
    writeFile(dir.path() / "conf.d" / "ignored.txt", "[client]\nhost=never\n");
    std::vector<std::string> warnings;
    const std::vector<FileOption> options =
        readOptionsFile((dir.path() / "my.cnf").string(), true, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(argumentsOf(options),
              (std::vector<std::string>{"--socket=/run/a.sock", "--batch", "--host=a", "--host=b", "--user=quoted name",
                                        "--skip-column-names", "--default-character-set=utf8mb4"}));
    EXPECT_TRUE(warnings.empty());
    // [client] options of other clients are skipped; tolqsh's own group must be right.
    const Options parsed = parseOptions({}, options);
    // Both hosts reach the parser, --host=a and then --host=b, and the later one wins.
    EXPECT_EQ(parsed.host, "b");
    EXPECT_TRUE(parsed.batch);
    EXPECT_TRUE(parsed.skipColumnNames);
    EXPECT_THROW(parseOptions({}, {{"--no-such-thing", false}}), UsageError);

    // The second argument says whether the file must exist: true makes a missing file an error,
    // false turns it into an empty list.
    EXPECT_THROW(readOptionsFile((dir.path() / "missing.cnf").string(), true, {}), UsageError);
    EXPECT_TRUE(readOptionsFile((dir.path() / "missing.cnf").string(), false, {}).empty());
    // The file includes itself, so the reader has to notice the nesting and throw rather than
    // recurse without end.
    writeFile(dir.path() / "loop.cnf", "!include " + (dir.path() / "loop.cnf").string() + "\n");
    EXPECT_THROW(readOptionsFile((dir.path() / "loop.cnf").string(), true, {}), UsageError);
}

TEST(OptionsFiles, PasswordsAreUsedNeverPrintedAndWritableFilesIgnored) {
    const TempDir dir;
    writeFile(dir.path() / ".my.cnf", "[client]\nuser=me\npassword=S3cretValue\n");
    const DefaultsSelection home;
    // System-wide files may add options of their own, so the checks below search for fragments and
    // do not compare the whole output.
    const std::vector<FileOption> options = readDefaults(home, dir.path().string(), {});
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(parseOptions({}, options).password, "S3cretValue");
    const std::string printed = printedDefaults(options);
    EXPECT_EQ(printed.find("S3cretValue"), std::string::npos) << printed;
    // The mask has five stars for a password of eleven characters, so its length does not show
    // either.
    EXPECT_NE(printed.find("--user=me --password=***** \n"), std::string::npos) << printed;

    ::chmod((dir.path() / ".my.cnf").c_str(), 0666);
    std::vector<std::string> warnings;
    // The file is now writable by everyone. Although it is marked as required, the result is an
    // empty list with one warning, not an exception.
    const std::vector<FileOption> ignored =
        readOptionsFile((dir.path() / ".my.cnf").string(), true, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_TRUE(ignored.empty());
    EXPECT_EQ(warnings, std::vector<std::string>{"Warning: World-writable config file '" +
                                                 (dir.path() / ".my.cnf").string() + "' is ignored"});
}

TEST(OptionsFiles, TheLeadingOptionsChooseTheFiles) {
    // takeDefaultsSelection removes what it recognises from the vector and stops at the first
    // other argument, here -u. That is why the callers need named vectors, and why the last
    // --no-defaults is left for parseOptions.
    std::vector<std::string> arguments = {"--no-defaults", "--print-defaults", "-u", "x", "--no-defaults"};
    const DefaultsSelection selection = takeDefaultsSelection(arguments);
    EXPECT_TRUE(selection.noDefaults);
    EXPECT_TRUE(selection.printDefaults);
    EXPECT_EQ(arguments, (std::vector<std::string>{"-u", "x", "--no-defaults"})) << "only the leading ones count";
    EXPECT_TRUE(defaultsFiles(selection, "/home/me").empty());

    // The extra file comes after the system files and before the one in the home directory. As
    // later options win, the home file can still override it.
    std::vector<std::string> extra = {"--defaults-extra-file=/x.cnf"};
    EXPECT_EQ(defaultsFiles(takeDefaultsSelection(extra), "/home/me"),
              (std::vector<std::string>{"/etc/my.cnf", "/etc/mysql/my.cnf", "/x.cnf", "/home/me/.my.cnf"}));
    // --defaults-file replaces the entire list, including the home directory's file.
    std::vector<std::string> only = {"--defaults-file=/only.cnf"};
    EXPECT_EQ(defaultsFiles(takeDefaultsSelection(only), "/home/me"), std::vector<std::string>{"/only.cnf"});
}

TEST(PasswordFile, ReadsTheFirstLineOnly) {
    const TempDir dir;
    // Only the line end is cut off, be it "\n" or "\r\n"; a blank before it belongs to the
    // password. An empty file or an empty first line gives an empty password, whereas a missing
    // file throws.
    const struct {
        std::string content;
        std::string password;
    } cases[] = {
        {"s3cret\nsecond line\n", "s3cret"},
        {"with blank \r\n", "with blank "},
        {"no newline", "no newline"},
        {"", ""},
        {"\nnext", ""},
    };
    for (const auto& c : cases) {
        const std::string file = (dir.path() / "pw").string();
        // The same path serves every case, so the old content is truncated, and binary mode keeps
        // "\r\n" as written.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(readPasswordFile(file), c.password);
    }
    EXPECT_THROW(readPasswordFile((dir.path() / "missing").string()), CredentialError);
}

TEST(History, KeepsSecretsOut) {
    // The match ignores case and covers several statements: IDENTIFIED BY, IDENTIFIED VIA and SET
    // PASSWORD.
    EXPECT_TRUE(keepsOutOfHistory("CREATE USER a IDENTIFIED BY 'x'"));
    EXPECT_TRUE(keepsOutOfHistory("set password = password('x')"));
    EXPECT_TRUE(keepsOutOfHistory("ALTER USER a identified via ed25519"));
    EXPECT_FALSE(keepsOutOfHistory("SELECT * FROM t"));
}

TEST(ServerPrograms, FindsThemOrSaysWhatToInstall) {
    const TempDir empty;
    const TempDir full;
    // Writes an executable stub into the full directory and returns its path, which the test later
    // compares with what the search found.
    const auto makeProgram = [&](const char* name) {
        const std::string path = (full.path() / name).string();
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), 0755);
        return path;
    };
    try {
        findServerPrograms({empty.path().string()});
        ADD_FAILURE() << "found programs in an empty directory";
    } catch (const SandboxError& error) {
        EXPECT_NE(std::string(error.what()).find("apt-get install mariadb-server"), std::string::npos) << error.what();
    }
    const std::string server = makeProgram("mariadbd");
    // One program of the two is not enough; the search succeeds only once both exist.
    EXPECT_THROW(findServerPrograms({full.path().string()}), SandboxError) << "the installer is missing";
    const std::string installer = makeProgram("mysql_install_db");
    // The empty directory comes first, so the search must go on to the next one instead of giving
    // up.
    const ServerPrograms found = findServerPrograms({empty.path().string(), full.path().string()});
    EXPECT_EQ(found.server, server);
    EXPECT_EQ(found.installer, installer);
}

} // namespace
} // namespace tolqsh
