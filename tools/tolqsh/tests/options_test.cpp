// The command line, the password file, the history filter and the search
// for the server programs of --sandbox.

#include "credentials.hpp"
#include "input.hpp"
#include "options.hpp"
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace tolqsh {
namespace {

Options parse(std::vector<std::string> arguments) { return parseOptions(arguments); }

TEST(Options, ShortAndLongForms) {
    const Options a = parse({"-u", "me", "-S/run/s.sock", "-e", "SELECT 1", "-BN", "--force", "tolq:krelo:db/sales"});
    EXPECT_EQ(a.user, "me");
    EXPECT_EQ(a.socket, "/run/s.sock");
    EXPECT_EQ(a.execute, "SELECT 1");
    EXPECT_TRUE(a.batch);
    EXPECT_TRUE(a.skipColumnNames);
    EXPECT_TRUE(a.force);
    EXPECT_EQ(a.url, "tolq:krelo:db/sales");
    EXPECT_FALSE(a.promptPassword);

    const Options b = parse({"--user=me", "--socket", "/s", "--execute=SELECT 2", "--csv", "--component", "/c.ovra",
                             "--password-file", "/pw", "-e", "SELECT 3"});
    EXPECT_EQ(b.user, "me");
    EXPECT_EQ(b.socket, "/s");
    EXPECT_EQ(b.execute, "SELECT 2 SELECT 3") << "several -e join with a blank, as the mariadb client joins them";
    EXPECT_TRUE(b.csv);
    EXPECT_EQ(b.component, "/c.ovra");
    EXPECT_EQ(b.passwordFile, "/pw");

    const Options c = parse({"-p", "-uroot", "--", "-not-an-option"});
    EXPECT_TRUE(c.promptPassword);
    EXPECT_EQ(c.user, "root");
    EXPECT_EQ(c.url, "-not-an-option");

    EXPECT_TRUE(parse({"--sandbox"}).sandbox);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-?"}).help);
    EXPECT_TRUE(parse({"-V"}).version);
}

TEST(Options, RejectsBadCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {"--nope"}, {"-x"},       {"-u"},          {"--user"},
        {"a", "b"}, {"-p", "--password-file", "f"}, {"--sandbox", "tolq:krelo:x"},
        {"--sandbox", "-u", "me"}, {"--batch=1"},
    };
    for (const auto& arguments : cases) {
        EXPECT_THROW(parseOptions(arguments), UsageError) << arguments.front();
    }
}

// mariadb's -pSECRET and --password=SECRET are refused without repeating the secret.
TEST(Options, NeverTakesOrRepeatsAPassword) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"-pS3cretValue"}, {"--password=S3cretValue"}, {"-BpS3cretValue"}, {"--pass=S3cretValue"}}) {
        try {
            parseOptions(arguments);
            ADD_FAILURE() << "accepted " << arguments.front();
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()).find("S3cretValue"), std::string::npos) << error.what();
        }
    }
    // A second positional argument (a password typed after -p by habit) is not echoed either.
    try {
        parseOptions({"-p", "S3cretValue", "tolq:krelo:x"});
        ADD_FAILURE();
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()).find("S3cretValue"), std::string::npos) << error.what();
    }
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolqsh-test.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(PasswordFile, ReadsTheFirstLineOnly) {
    const TempDir dir;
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
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(readPasswordFile(file), c.password);
    }
    EXPECT_THROW(readPasswordFile((dir.path() / "missing").string()), CredentialError);
}

TEST(History, KeepsSecretsOut) {
    EXPECT_TRUE(keepsOutOfHistory("CREATE USER a IDENTIFIED BY 'x'"));
    EXPECT_TRUE(keepsOutOfHistory("set password = password('x')"));
    EXPECT_TRUE(keepsOutOfHistory("ALTER USER a identified via ed25519"));
    EXPECT_FALSE(keepsOutOfHistory("SELECT * FROM t"));
}

TEST(ServerPrograms, FindsThemOrSaysWhatToInstall) {
    const TempDir empty;
    const TempDir full;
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
    EXPECT_THROW(findServerPrograms({full.path().string()}), SandboxError) << "the installer is missing";
    const std::string installer = makeProgram("mysql_install_db");
    const ServerPrograms found = findServerPrograms({empty.path().string(), full.path().string()});
    EXPECT_EQ(found.server, server);
    EXPECT_EQ(found.installer, installer);
}

} // namespace
} // namespace tolqsh
