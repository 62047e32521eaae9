// tolqsh against the throwaway test server: its batch output next to the
// mariadb client's, error lines and exit statuses, the backslash commands,
// \bind, and what it never prints.

#include "process.hpp"
#include "text.hpp"

#include "testserver.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace tolqsh::testing {
namespace {

using krelo::testing::testServer;
using krelo::testing::ServerSettings;

// ctest runs every case as a process of its own, in parallel: each process
// has a schema of its own.
std::string schema() { return "tolqsh_shell_" + std::to_string(::getpid()); }

// Expected texts name the schema as "tolqsh_shell".
std::string sch(std::string text) {
    const std::string name = schema();
    // The search goes on behind the inserted name, which itself starts with tolqsh_shell and would
    // otherwise be found again without end. What follows a match stays as it is: in process 123,
    // tolqsh_shell_twin becomes tolqsh_shell_123_twin.
    for (std::size_t at = text.find("tolqsh_shell"); at != std::string::npos; at = text.find("tolqsh_shell", at + name.size())) {
        // 12 is the length of "tolqsh_shell".
        text.replace(at, 12, name);
    }
    return text;
}

// The statements' data: every kind of value the batch format has to get right.
constexpr char SCHEMA_SQL[] = R"(
DROP DATABASE IF EXISTS tolqsh_shell;
CREATE DATABASE tolqsh_shell DEFAULT CHARACTER SET utf8mb4;
USE tolqsh_shell;
CREATE TABLE items (
  id INT PRIMARY KEY, price DECIMAL(10,2), ratio DOUBLE, born DATE, at_time TIME(3),
  stamp DATETIME(6), note TEXT, flag TINYINT(1), big BIGINT UNSIGNED);
INSERT INTO items VALUES
  (1, 9.99, 0.5, '2024-02-29', '-12:30:00.500', '2024-01-02 03:04:05.123456', 'plain', 1, 18446744073709551615),
  (2, -0.01, 1e-7, '1000-01-01', '838:59:59', '9999-12-31 23:59:59.999999', 'tab\there\nnew line\\back', 0, 0),
  (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (4, 0, -2.5e10, '1970-01-01', '00:00:00', '1970-01-01 00:00:01', 'Zoë Ångström 日本語 Ωμέγα', 1, 42),
  (5, 123456.78, 3.14159, '2000-06-15', '23:59:59.999', '2000-06-15 12:00:00', CONCAT('nul', CHAR(0), 'byte'), 0, 7),
  (6, 1, 1, '2001-01-01', '01:00:00', '2001-01-01 00:00:00', '', 1, 1);
CREATE TABLE authors (id INT PRIMARY KEY, name VARCHAR(50) NOT NULL, country CHAR(2) DEFAULT 'SE');
CREATE TABLE books (
  id INT PRIMARY KEY, author_id INT NOT NULL, title VARCHAR(100) NOT NULL, isbn CHAR(13),
  UNIQUE KEY books_isbn (isbn), KEY books_title (title),
  CONSTRAINT books_author FOREIGN KEY (author_id) REFERENCES authors (id) ON DELETE CASCADE);
CREATE VIEW book_titles AS SELECT title FROM books;
CREATE TABLE bits (id INT PRIMARY KEY, b1 BIT(1), b4 BIT(4), b8 BIT(8), b17 BIT(17), b64 BIT(64));
INSERT INTO bits VALUES (1, 1, b'101', 255, b'10000000000000001', 0xFFFFFFFFFFFFFFFF), (2, 0, 0, 0, 0, 0),
  (3, NULL, NULL, NULL, NULL, NULL), (4, 0, b'1000', 10, 65536, 0x0100000000000000);
CREATE TABLE a_b (x INT);
CREATE TABLE axb (y INT);
DROP DATABASE IF EXISTS tolqsh_shell_twin;
CREATE DATABASE tolqsh_shell_twin;
CREATE TABLE tolqsh_shell_twin.authors (id INT PRIMARY KEY);
CREATE TABLE tolqsh_shell_twin.books (id INT PRIMARY KEY, author_id INT NOT NULL,
  CONSTRAINT books_author FOREIGN KEY (author_id) REFERENCES tolqsh_shell_twin.authors (id) ON DELETE CASCADE);
)";

// The schemas, the temporary directory and the password file are made once per process and shared
// by the tests that run in it. The helpers start either tolqsh or the mariadb client on the same
// schema, in batch or at a terminal, so that a test can hold one program's output against the
// other's.
class ShellTest : public ::testing::Test {
public:
    // In SetUp, not SetUpTestSuite: a failure there fails the test (ctest
    // would count a failed suite set-up as a skip).
    void SetUp() override {
        // A directory name that is already set means that the set-up was done by an earlier test
        // of this process. It is set only after the SQL has run and mkdtemp has succeeded, so a
        // set-up that stopped before that is tried again by the next test.
        if (!directory().empty()) return;
        krelo::testing::runAsRoot(sch(SCHEMA_SQL));
        std::string dir = (std::filesystem::temp_directory_path() / "tolqsh-shell-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        directory() = dir;
        passwordFile() = dir + "/password";
        // The temporary stream is closed at the end of this statement, so the password is on disk
        // before a program reads it. Mode 0600 keeps tolqsh from adding its warning about a file
        // others can read, which would upset the tests that expect an empty error output.
        std::ofstream(passwordFile()) << testServer().password << "\n";
        ::chmod(passwordFile().c_str(), 0600);
    }
    static void TearDownTestSuite() {
        if (directory().empty()) return;
        std::filesystem::remove_all(directory());
        // Dropping the schemas is best effort: a server error is printed with the schema's name,
        // so that it can be removed by hand, and does not become an exception out of the
        // tear-down.
        try {
            krelo::testing::runAsRoot(sch("DROP DATABASE IF EXISTS tolqsh_shell; DROP DATABASE IF EXISTS tolqsh_shell_twin;"));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "could not drop %s: %s\n", schema().c_str(), error.what());
        }
    }

    // Returned by reference, so SetUp assigns through the same call that the tests read with. The
    // value is made on first use and lives until the process ends, across the fixture objects that
    // gtest makes for each test.
    static std::string& directory() {
        static std::string value;
        return value;
    }
    static std::string& passwordFile() {
        static std::string value;
        return value;
    }
    static std::string url() { return "tolq:krelo:localhost/" + schema(); }
    // The default prompt as it shows with this schema in use. The tests wait for it to know that
    // the shell is ready for the next line.
    static std::string prompt() { return "tolqsh [" + schema() + "]> "; }

    // tolqsh at a terminal of its own (160 columns), with HOME a fresh directory `home`.
    static TerminalProcess terminalShell(const std::string& home, const std::vector<std::string>& options = {},
                                         std::map<std::string, std::string> environment = {}) {
        // HOME has to exist before the shell starts, because the history file is written there. A
        // directory that is already present is no error, so two sessions may use the same home one
        // after the other.
        std::filesystem::create_directories(home);
        std::vector<std::string> argv = {tolqshProgram(), "-u", testServer().user, "--password-file", passwordFile(),
                                         "-S", testServer().socket, url()};
        // The options come after the URL here, while shell() puts them before it; tolqsh is run
        // with both orders.
        argv.insert(argv.end(), options.begin(), options.end());
        // insert leaves keys that are already present alone, so a HOME or TERM passed in by the
        // caller wins over these two. With TERM=dumb the programs have a terminal without cursor
        // movement, which keeps the screen output close to plain text.
        environment.insert({{"HOME", home}, {"TERM", "dumb"}});
        // TerminalProcess can be neither copied nor moved. Returning a freshly made one is still
        // possible because it is constructed directly in the caller's variable; a named local
        // could not be returned.
        return TerminalProcess(argv, environment);
    }
    // The mariadb client the same way, and its prompt.
    static TerminalProcess terminalClient(const std::string& home, const std::vector<std::string>& options = {}) {
        std::filesystem::create_directories(home);
        // --no-defaults has to be the first option and keeps the machine's option files from
        // changing the expected output. -A stops the client from reading table and column names at
        // the start.
        std::vector<std::string> argv = {"mariadb", "--no-defaults", "-A", "-S", testServer().socket, "-uroot",
                                         "--default-character-set=utf8mb4", "-D", schema()};
        argv.insert(argv.end(), options.begin(), options.end());
        return TerminalProcess(argv, {{"HOME", home}, {"TERM", "dumb"}});
    }
    static std::string clientPrompt() { return "MariaDB [" + schema() + "]> "; }

    // tolqsh as the test user over the server's socket.
    static ProcessResult shell(std::vector<std::string> arguments, const std::string& input = {}) {
        // The password goes in through the file, so it appears neither on the command line nor at
        // a prompt. run() gives the program no terminal, hence what comes back is batch output
        // unless the arguments ask for another format.
        std::vector<std::string> argv = {tolqshProgram(), "-u", testServer().user, "--password-file", passwordFile(),
                                         "-S", testServer().socket};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back(url());
        return run(argv, input);
    }

    // The mariadb client on the same schema.
    static ProcessResult client(std::vector<std::string> arguments, const std::string& input = {}) {
        // The client connects as root and tolqsh as the test user, so statements compared through
        // the two helpers must not have answers that depend on who asks.
        std::vector<std::string> argv = {"mariadb", "--no-defaults", "-S", testServer().socket, "-uroot",
                                         "--default-character-set=utf8mb4", "-D", schema()};
        // The caller's arguments come last, so an option given twice takes the caller's value: a
        // second -D replaces the schema set above.
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run(argv, input);
    }

    // How many sessions of the server run statement `sql` right now, as "N\n".
    static std::string runningCount(const std::string& sql) {
        // The counting query is itself in the process list, but its INFO is the longer counting
        // text and so does not equal `sql`. The text is put between single quotes as it is, so it
        // must hold none. -N drops the column label, which leaves just the number and a newline.
        return client({"-N", "-e", "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                   "WHERE COMMAND = 'Query' AND INFO = '" + sql + "'"})
            .out;
    }
};

// Polls `done` every 20 ms until it holds; false after `timeout`.
template <typename Condition>
bool waitUntil(Condition done, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // The condition is asked before the clock, so one that already holds gives true even with
        // a timeout of zero. A slow condition, such as one that starts a client program each time,
        // can overrun the deadline by the length of one call.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The client echoes a failing statement before its error in batch mode; the
// error line itself is what tolqsh matches.
std::string errorLines(const std::string& clientErrors) {
    std::istringstream in(clientErrors);
    std::string lines;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("ERROR")) lines += line + "\n";
    }
    return lines;
}

// The expected text is not written down here but taken from the mariadb client in the same run, on
// the same data. Each case runs twice, with and without column names, and the whole output must be
// equal.
TEST_F(ShellTest, BatchOutputIsTheMariadbClients) {
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"numbers", "SELECT 1, -2, 3.5, 1e300, 0.1 + 0.2, 1/3, -9223372036854775808, CAST(18446744073709551615 AS UNSIGNED)"},
        {"decimal", "SELECT id, price, price * 3 AS tripled, CAST(-0.5 AS DECIMAL(5,2)) FROM items ORDER BY id"},
        {"floating point", "SELECT id, ratio, ratio / 3 FROM items ORDER BY id"},
        {"dates and times", "SELECT id, born, at_time, stamp, YEAR(born), DATE_ADD(born, INTERVAL 1 DAY) FROM items ORDER BY id"},
        {"null", "SELECT NULL, id, note, price FROM items WHERE id = 3"},
        {"texts", "SELECT id, note, LENGTH(note), UPPER(note) FROM items ORDER BY id"},
        {"escapes in literals", "SELECT 'a\\tb', 'l1\\nl2', 'back\\\\slash', CONCAT('x', CHAR(0), 'y'), 'é日本語ü'"},
        {"labels are not escaped", "SELECT 1 AS `tab\there`, 2 AS `ü label`, 3 AS `back\\slash`"},
        {"integers and flags", "SELECT id, flag, big, big + 0, -CAST(flag AS SIGNED) FROM items WHERE big IS NOT NULL ORDER BY id"},
        {"empty result", "SELECT * FROM items WHERE id < 0"},
        {"several statements", "SELECT 1 AS a; SELECT 'x' AS b, 2; SELECT * FROM items WHERE 1 = 0; SELECT COUNT(*) FROM items"},
        {"statements without rows", "CREATE TEMPORARY TABLE tmp (a INT); INSERT INTO tmp VALUES (1), (2); "
                                    "UPDATE tmp SET a = a + 10; SELECT * FROM tmp ORDER BY a; DROP TEMPORARY TABLE tmp"},
        {"show and describe", "SHOW COLUMNS FROM items; DESCRIBE authors"},
        {"binary values", "SELECT x'00ff41', CAST('ü' AS BINARY), _binary'a\\tb', CAST(NULL AS BINARY)"},
        {"data changes with rows", "CREATE TEMPORARY TABLE tmp (a INT, b VARBINARY(8)); "
                                   "INSERT INTO tmp VALUES (1, x'00ff'), (2, NULL) RETURNING a, b; "
                                   "PREPARE s FROM 'SELECT a FROM tmp ORDER BY a'; EXECUTE s; "
                                   "DELETE FROM tmp WHERE a = 1 RETURNING a; REPLACE INTO tmp VALUES (3, 'r') RETURNING b; "
                                   "SELECT * FROM tmp ORDER BY a"},
        {"multiline statement", "SELECT id,\n  note\nFROM items\nWHERE id IN (1, 4)\nORDER BY id;"},
        {"bit values", "SELECT * FROM bits ORDER BY id; SELECT b'1', b'101010101', b1 + 0, b17 + 0 FROM bits WHERE id = 1"},
        {"rows whatever the first word", "SET STATEMENT max_statement_time = 10 FOR SELECT 1 AS a; XA RECOVER; "
                                         "(SELECT 2 AS b); /* note */ SELECT 3; SET @x = 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool skipColumnNames : {false, true}) {
            std::vector<std::string> arguments = {"--batch", "-e", c.sql};
            // -N goes to the front, because -e must stay directly before its statement.
            if (skipColumnNames) arguments.insert(arguments.begin(), "-N");
            const ProcessResult expected = client(arguments);
            // A case the client itself cannot run would prove nothing when compared, so this stops
            // the test instead of going on.
            ASSERT_EQ(expected.exitCode, 0) << expected.err;
            const ProcessResult actual = shell(arguments);
            EXPECT_EQ(actual.exitCode, 0) << actual.err;
            // The client's error output is not compared; tolqsh must simply have none, which also
            // rules out stray warnings.
            EXPECT_EQ(actual.err, "");
            EXPECT_EQ(actual.out, expected.out) << (skipColumnNames ? "with -N" : "with column names");
        }
    }
}

// Command lines whose output the client and tolqsh must share byte for byte.
TEST_F(ShellTest, OptionsActAsTheClients) {
    // In the first case the semicolon after the first -e makes two statements of the joined text.
    // The second mixes bit and binary values with a text and a number, to show which columns
    // --binary-as-hex changes; row 3, with NULL throughout, is left out.
    const std::vector<std::vector<std::string>> cases = {
        {"-e", "SELECT 1 AS a;", "-e", "SELECT 2 AS b"},
        {"--binary-as-hex", "-e", "SELECT b1, b4, b8, b17, b64, x'00ff', _binary'', 'text', 7 FROM bits WHERE id <> 3"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        const ProcessResult expected = client(arguments);
        ASSERT_EQ(expected.exitCode, 0) << expected.err;
        const ProcessResult actual = shell(arguments);
        EXPECT_EQ(actual.exitCode, 0) << actual.err;
        EXPECT_EQ(actual.out, expected.out);
    }
    // Joined with a blank, two -e without a semicolon are one statement, which fails.
    const ProcessResult expected = client({"-e", "SELECT 1", "-e", "SELECT 2"});
    const ProcessResult actual = shell({"-e", "SELECT 1", "-e", "SELECT 2"});
    EXPECT_EQ(actual.exitCode, 1);
    // The joined text is "SELECT 1 SELECT 2", a syntax error on the server. The statement echo is
    // stripped from the client's side before the lines are compared.
    EXPECT_EQ(actual.err, errorLines(expected.err));
}

TEST_F(ShellTest, BatchIsTheDefaultWithoutATerminal) {
    const ProcessResult result = shell({"-e", "SELECT id, note FROM items WHERE id = 2"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The stored note holds a real tab, newline and backslash, since the server has already read
    // the escapes in SCHEMA_SQL. The batch format writes them as \t, \n and \\, so the row stays
    // on one line and its only raw tab separates the columns.
    EXPECT_EQ(result.out, "id\tnote\n2\ttab\\there\\nnew line\\\\back\n");
}

TEST_F(ShellTest, CsvOutput) {
    const ProcessResult result = shell({"--csv", "-e", "SELECT id, note, price FROM items WHERE id IN (2, 3, 6) ORDER BY id"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Rows 2, 3 and 6 are the three kinds that matter: a text that needs quotes, NULL, and an
    // empty text. NULL is an empty field and the empty text is "", so the two can be told apart.
    // Records end in CR LF, while the newline inside the quoted value stays a bare LF.
    EXPECT_EQ(result.out, "id,note,price\r\n"
                          "2,\"tab\there\nnew line\\back\",-0.01\r\n"
                          "3,,\r\n"
                          "6,\"\",1.00\r\n");
}

TEST_F(ShellTest, ScriptErrorsNameTheirLineAndStopTheScript) {
    const std::string script = "SELECT 1;\n\nSELECT *\nFROM nope;\nSELECT 'after';\n";
    const ProcessResult expected = client({}, script);
    const ProcessResult actual = shell({}, script);
    EXPECT_EQ(actual.exitCode, 1);
    EXPECT_EQ(actual.out, "1\n1\n") << "the statement after the failure does not run";
    EXPECT_EQ(actual.err, errorLines(expected.err));
    // The fixed text stands beside the comparison with the client, because two empty error outputs
    // would be equal as well.
    EXPECT_EQ(actual.err, sch("ERROR 1146 (42S02) at line 3: Table 'tolqsh_shell.nope' doesn't exist\n"));
}

TEST_F(ShellTest, ForceGoesOnAndStillFails) {
    const ProcessResult result = shell({"--force"}, "SELECT * FROM nope;\nSELECT 'after';\nSELECT 1 FROM nope2;\n");
    EXPECT_EQ(result.exitCode, 1);
    // Label and value are both "after". The row shows that the statement between the two failures
    // ran.
    EXPECT_EQ(result.out, "after\nafter\n");
    EXPECT_EQ(result.err, sch("ERROR 1146 (42S02) at line 1: Table 'tolqsh_shell.nope' doesn't exist\n"
                              "ERROR 1146 (42S02) at line 3: Table 'tolqsh_shell.nope2' doesn't exist\n"));
}

TEST_F(ShellTest, ExecuteErrorsAreThoseOfTheClient) {
    const char* sql = "SELECT 1;\nSELEC 2";
    const ProcessResult expected = client({"-e", sql});
    const ProcessResult actual = shell({"-e", sql});
    EXPECT_EQ(actual.exitCode, 1);
    EXPECT_EQ(actual.out, "1\n1\n");
    EXPECT_EQ(actual.err, errorLines(expected.err));
    EXPECT_TRUE(actual.err.starts_with("ERROR 1064 (42000) at line 2: You have an error in your SQL syntax")) << actual.err;
}

TEST_F(ShellTest, DriverAndShellErrorsKeepTheirCodes) {
    const struct {
        const char* name;
        const char* input;
        const char* errorStart;
    } cases[] = {
        // The driver's index error has no SQLSTATE.
        {"more values than markers", "\\bind 1 2\nSELECT ?", "ERROR at line 2: \\bind gave 2 values for a statement with 1 parameter marker\n"},
        {"fewer values than markers", "\\bind 1\nSELECT ?, '?', ?", "ERROR at line 2: \\bind gave 1 value for a statement with 2 parameter markers\n"},
        {"unknown command", "\\xyz", "ERROR at line 1: unknown command '\\xyz'"},
        {"bad bind value", "\\bind 'open", "ERROR at line 1: \\bind: value 1: the quote is not closed"},
        {"missing table", "\\d nope", "ERROR at line 1: Table 'tolqsh_shell.nope' doesn't exist"},
        {"missing argument", "\\d", "ERROR at line 1: \\d: needs a table name"},
        {"bad timing argument", "\\timing maybe", "ERROR at line 1: \\timing: takes on or off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = shell({"-e", c.input});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        // The expected texts are only the beginnings of the messages. sch() puts in this process's
        // schema name where one occurs and leaves the other texts unchanged.
        EXPECT_TRUE(result.err.starts_with(sch(c.errorStart))) << result.err;
        // Exactly one newline means one error line: nothing else is reported after the first
        // failure.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

TEST_F(ShellTest, ExitStatuses) {
    // Three statuses are told apart: 0 when the input ran through or was ended by \q, 1 when a
    // statement failed, and 2 when the shell got no further than its arguments or its connection.
    EXPECT_EQ(shell({"-e", "SELECT 1"}).exitCode, 0);
    EXPECT_EQ(shell({"-e", "SELECT 1; \\q\nSELECT * FROM nope"}).exitCode, 0) << "\\q stops before the failure";
    EXPECT_EQ(shell({"-e", "SELECT * FROM nope"}).exitCode, 1);
    // These three fail on what the command line says: an option that does not exist, a component
    // file that is missing, and a URL of a foreign kind.
    EXPECT_EQ(run({tolqshProgram(), "--no-such-option"}).exitCode, 2);
    EXPECT_EQ(run({tolqshProgram(), "--component", directory() + "/missing.ovra", "-e", "SELECT 1"}).exitCode, 2);
    EXPECT_EQ(run({tolqshProgram(), "-e", "SELECT 1", "jdbc:mysql://x"}).exitCode, 2);

    // Built by hand rather than through shell(), which would add the URL of the schema that does
    // exist.
    const ProcessResult unknownSchema = run({tolqshProgram(), "-u", testServer().user, "--password-file",
                                             passwordFile(), "-S", testServer().socket, "-e", "SELECT 1",
                                             "tolq:krelo:localhost/tolqsh_no_such_schema"});
    EXPECT_EQ(unknownSchema.exitCode, 2);
    // The error comes from connecting, before a line of input is involved, so it has no "at line"
    // part.
    EXPECT_TRUE(unknownSchema.err.starts_with("ERROR 1049 (42000): Unknown database")) << unknownSchema.err;
    EXPECT_EQ(unknownSchema.out, "");
}

// A script's lines are read without a prompt, so reading them asks the
// server nothing: blank and comment lines add no statement to the session.
TEST_F(ShellTest, ScriptLinesCostTheServerNothing) {
    // QUESTIONS is the server's count of the statements this session has sent. Reading it at the
    // end of the script makes extra traffic visible: one hidden query per line read would raise it
    // by 200 in the padded run.
    const std::string questions =
        "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'QUESTIONS';\n";
    std::string padding;
    // Even rounds add a comment line and odd rounds a blank one, 100 of each.
    for (int i = 0; i < 200; ++i) padding += i % 2 ? "\n" : "-- a comment line\n";
    const ProcessResult plain = shell({}, "SELECT 1;\n" + questions);
    const ProcessResult padded = shell({}, "SELECT 1;\n" + padding + questions);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(padded.exitCode, 0) << padded.err;
    // Both sessions connect the same way and send the same two statements, so the counts can
    // differ only through the lines in between.
    EXPECT_EQ(padded.out, plain.out) << "the statements the session sent, with and without 200 idle lines";
}

TEST_F(ShellTest, TheQuitCommandEndsTheInput) {
    // The second SELECT is already in the input when \q is read; its missing output shows that the
    // rest is dropped, with status 0.
    const ProcessResult result = shell({}, "SELECT 1;\n\\q\nSELECT 2;\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "1\n1\n");
}

TEST_F(ShellTest, ListsTables) {
    const ProcessResult all = shell({"-e", "\\dt"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_TRUE(all.out.starts_with("Schema\tName\tType\n")) << all.out;
    // Each line is looked up on its own, so their order is left open here; the count below makes
    // sure that there are no others.
    for (const char* line : {"tolqsh_shell\ta_b\tTABLE\n", "tolqsh_shell\taxb\tTABLE\n", "tolqsh_shell\tauthors\tTABLE\n",
                             "tolqsh_shell\tbits\tTABLE\n", "tolqsh_shell\tbooks\tTABLE\n", "tolqsh_shell\titems\tTABLE\n",
                             "tolqsh_shell\tbook_titles\tVIEW\n"}) {
        EXPECT_NE(all.out.find(sch(line)), std::string::npos) << line << " in\n" << all.out;
    }
    // Eight lines are the header, six tables and one view. The tables of the twin schema would
    // raise the count if the listing reached beyond the current schema.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 8) << all.out;

    const ProcessResult pattern = shell({"-e", "\\dt book%"});
    // "book%" matches both books and book_titles. The exact text also fixes the order, with the
    // table before the view.
    EXPECT_EQ(pattern.out, sch("Schema\tName\tType\ntolqsh_shell\tbooks\tTABLE\ntolqsh_shell\tbook_titles\tVIEW\n"));
    const ProcessResult qualified = shell({"-e", sch("\\dt tolqsh_shell.auth%")});
    // A name with a dot is split into schema and pattern: only the part behind the dot is matched
    // against table names, and authors is the one that begins with auth.
    EXPECT_EQ(qualified.out, sch("Schema\tName\tType\ntolqsh_shell\tauthors\tTABLE\n"));
}

TEST_F(ShellTest, DescribesATable) {
    const ProcessResult result = shell({"-e", "\\d books"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Three results follow one another, each with its own header: columns, primary key and
    // indexes. A column without a default shows an empty field when it is NOT NULL and NULL when
    // it may be null. Unique indexes come first, by name within each group. books_author is not
    // declared as a key in the schema; the server adds that index for the foreign key.
    EXPECT_EQ(result.out, "Column\tType\tSize\tNullable\tDefault\n"
                          "id\tINT\t10\tNO\t\n"
                          "author_id\tINT\t10\tNO\t\n"
                          "title\tVARCHAR\t100\tNO\t\n"
                          "isbn\tCHAR\t13\tYES\tNULL\n"
                          "Primary key\tColumn\tPosition\n"
                          "PRIMARY\tid\t1\n"
                          "Index\tUnique\tColumn\tPosition\n"
                          "books_isbn\tyes\tisbn\t1\n"
                          "PRIMARY\tyes\tid\t1\n"
                          "books_author\tno\tauthor_id\t1\n"
                          "books_title\tno\ttitle\t1\n");

    const ProcessResult defaults = shell({"-e", sch("\\d tolqsh_shell.authors")});
    // MariaDB reports a string default as its SQL literal.
    EXPECT_NE(defaults.out.find("country\tCHAR\t2\tYES\t'SE'\n"), std::string::npos) << defaults.out;
}

// The table name goes to a LIKE pattern: a_b must not show the columns of axb.
TEST_F(ShellTest, DescribesExactlyTheNamedTable) {
    const ProcessResult result = shell({"-e", "\\d a_b"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // In a LIKE pattern the underscore matches any one character, so an unescaped a_b would bring
    // in column y of axb as well. The table has neither primary key nor index, and those two
    // results are left out together with their headers.
    EXPECT_EQ(result.out, "Column\tType\tSize\tNullable\tDefault\nx\tINT\t10\tYES\tNULL\n");
}

// The twin schema has a key of the same name and rules, which Connector/C++
// reports a second time (it matches constraints by name across schemas).
TEST_F(ShellTest, ListsForeignKeysBothWays) {
    const std::string header =
        "Direction\tForeign key\tTable\tColumn\tReferenced table\tReferenced column\tPosition\tOn update\tOn delete\n";
    // The row starts with its tab, so that the direction can be put in front: the same key is
    // "imported" seen from books and "exported" seen from authors. No ON UPDATE rule was declared,
    // which shows as RESTRICT.
    const std::string key =
        sch("\tbooks_author\ttolqsh_shell.books\tauthor_id\ttolqsh_shell.authors\tid\t1\tRESTRICT\tCASCADE\n");
    // Comparing the whole output rules out a second copy of the row, which the key of the same
    // name in the twin schema could cause.
    EXPECT_EQ(shell({"-e", "\\dk books"}).out, header + "imported" + key);
    EXPECT_EQ(shell({"-e", "\\dk authors"}).out, header + "exported" + key);
    EXPECT_EQ(shell({"-e", "\\dk items"}).out, "") << "no keys: an empty result, as in batch mode";
}

TEST_F(ShellTest, ShowsTheTypeInformationAsItComes) {
    const ProcessResult result = shell({"-e", "\\types"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string header;
    std::getline(lines, header);
    EXPECT_TRUE(header.starts_with("TYPE_NAME\tDATA_TYPE\tPRECISION\t")) << header;
    // 17 tabs separate 18 columns.
    EXPECT_EQ(std::count(header.begin(), header.end(), '\t'), 17) << "every column";
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // This must hold before the first and last row are looked at: front() and back() of an empty
    // vector are undefined.
    ASSERT_EQ(rows.size(), 34u);
    // The first and the last row together pin the order in which the types arrive.
    EXPECT_TRUE(rows.front().starts_with("BIT\t-7\t1\t")) << rows.front();
    EXPECT_TRUE(rows.back().starts_with("TIMESTAMP\t93\t")) << rows.back();
}

TEST_F(ShellTest, ShowsConnectionInformation) {
    const ProcessResult result = shell({"-e", "\\info"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("Property\tValue\nProduct\t")) << result.out;
    // The explicit std::string on the plain literals is needed because a braced list in a
    // range-for must hold elements of one type. The user shows @localhost because shell() connects
    // over the socket.
    for (const std::string& line : {"URL\t" + url() + "\n", "User\t" + testServer().user + "@localhost\n",
                                   std::string("Identifier quote\t\"\n"), std::string("Isolation level\tREPEATABLE READ\n"),
                                   std::string("Auto-commit\ton\n")}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << " in\n" << result.out;
    }
    EXPECT_NE(result.out.find("Product version\t10."), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nDriver version\t"), std::string::npos) << result.out;
}

// The SSL line of \info over TCP, as the TLS options make the session.
TEST_F(ShellTest, TlsOptionsAndTheCipherInInfo) {
    // Two servers are used: the usual one, which offers TLS, and "plain", which does not. The same
    // options can so be seen to succeed on one and be refused on the other.
    const ServerSettings& tls = testServer();
    const ServerSettings& plain = testServer("plain");
    const std::string plainPasswordFile = directory() + "/plain-password";
    std::ofstream(plainPasswordFile) << plain.password << "\n";
    ::chmod(plainPasswordFile.c_str(), 0600);
    const auto overTcp = [&](const ServerSettings& server, const std::string& password,
                             std::vector<std::string> options) {
        std::vector<std::string> argv = {tolqshProgram(), "-u", server.user, "--password-file", password, "-B",
                                         "-e", "\\info"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("tolq:krelo:127.0.0.1:" + std::to_string(server.port) + "/" + server.schema);
        return run(argv);
    };
    // Without an option the session is encrypted when the server offers TLS, and --skip-ssl turns
    // that off. Plain --ssl is a wish: on the server without TLS it still connects, unencrypted,
    // where --ssl-mode=REQUIRED fails in the list further down. Verifying the certificate needs
    // the test server's own CA file.
    const struct {
        const char* name;
        const ServerSettings& server;
        std::string password;
        std::vector<std::string> options;
        bool encrypted;
    } connected[] = {
        {"default", tls, passwordFile(), {}, true},
        {"required", tls, passwordFile(), {"--ssl-mode=REQUIRED"}, true},
        {"verified", tls, passwordFile(), {"--ssl-verify-server-cert", "--ssl-ca", tls.tlsDir + "/ca.pem"}, true},
        {"skipped", tls, passwordFile(), {"--skip-ssl"}, false},
        {"plain server", plain, plainPasswordFile, {"--ssl", "--connect-timeout=5"}, false},
    };
    for (const auto& c : connected) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = overTcp(c.server, c.password, c.options);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The newline in front makes sure that the match is the start of a row and not text within
        // another one.
        const auto ssl = result.out.find("\nSSL\t");
        ASSERT_NE(ssl, std::string::npos) << result.out;
        // ssl is the position of the newline before the row, so the row begins one behind it and
        // ends before the next newline. With ssl at 40, "SSL", a tab and "Not in use" fill 41 to
        // 54, the next newline is at 55, and the length is 55 - 40 - 1 = 14.
        const std::string line = result.out.substr(ssl + 1, result.out.find('\n', ssl + 1) - ssl - 1);
        if (c.encrypted) {
            // The fixed part is 21 characters long, so more than 25 requires a cipher name of at
            // least five. Which cipher it is depends on the libraries and is left open.
            EXPECT_TRUE(line.starts_with("SSL\tCipher in use is ") && line.size() > 25) << line;
        } else {
            EXPECT_EQ(line, "SSL\tNot in use");
        }
    }
    // All four run against the server without TLS. The first two demand encryption it cannot give;
    // the last two hold values that the connection properties do not accept, and the message names
    // the property rather than the option.
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* error;
    } refused[] = {
        {"required", {"--ssl-mode=REQUIRED"}, "ERROR 2026 (HY000): TLS/SSL error: "},
        {"verified", {"--ssl-verify-server-cert"}, "ERROR 2026 (HY000): TLS/SSL error: "},
        {"unknown mode", {"--ssl-mode=SOMETIMES"}, "ERROR 0 (HY024): Connection property \"SSLMode\": "},
        {"bad timeout", {"--connect-timeout=soon"}, "ERROR 0 (HY024): Connection property \"ConnectTimeout\": "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = overTcp(plain, plainPasswordFile, c.options);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.starts_with(c.error)) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.find(plain.password), std::string::npos);
    }
}

TEST_F(ShellTest, BindRunsTheNextStatementPrepared) {
    // Within quotes a doubled quote stands for one, and blanks separate values only outside
    // quotes. Bare NULL is the SQL null, which the third column proves with IS NULL giving 1. The
    // fourth value looks like the end of a string followed by a DROP and has to come back as plain
    // text.
    const ProcessResult select = shell(
        {"-e", "\\bind 'O''Brien' 'two words' NULL 'x''); DROP TABLE books; --' 42\n"
               "SELECT ? AS a, ? AS b, ? IS NULL AS c, ? AS d, ? AS e;\nSELECT COUNT(*) FROM books"});
    EXPECT_EQ(select.exitCode, 0) << select.err;
    // The count of 0 says that books still exists, since it is an empty table. It also shows that
    // the second statement, which has no markers, was not given the five values again.
    EXPECT_EQ(select.out, "a\tb\tc\td\te\nO'Brien\ttwo words\t1\tx'); DROP TABLE books; --\t42\nCOUNT(*)\n0\n")
        << "the values are parameters, never SQL, and hold only for one statement";

    // Stored through the prepared statement, read back through a plain one.
    const ProcessResult stored = shell(
        {"-e", "CREATE TEMPORARY TABLE q (s VARCHAR(100));\n\\bind 'it''s ''quoted'''\nINSERT INTO q VALUES (?);\n"
               "\\bind NULL\nINSERT INTO q VALUES (?);\nSELECT s, LENGTH(s) FROM q"});
    EXPECT_EQ(stored.exitCode, 0) << stored.err;
    // The stored text is it's 'quoted': five characters up to and including the blank, and eight
    // for the quoted word with its quotes, which makes 13. The doubled quotes of the input would
    // give a larger length.
    EXPECT_EQ(stored.out, "s\tLENGTH(s)\nit's 'quoted'\t13\nNULL\tNULL\n");
}

TEST_F(ShellTest, TimingGoesToStandardErrorInBatchMode) {
    const ProcessResult result = shell({"-e", "\\timing on\nSELECT 1;\n\\timing off\nSELECT 2"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "1\n1\n2\n2\n");
    EXPECT_TRUE(result.err.starts_with("Time: ")) << result.err;
    // One line in all: the SELECT between on and off is timed, while the \timing commands and the
    // SELECT after off are not.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// At a terminal: the aligned table with counts and times, errors without a
// line number, and the history file, private and without secrets.
TEST_F(ShellTest, InteractiveSessionOnATerminal) {
    const std::string home = directory() + "/home";
    TerminalProcess terminal = terminalShell(home);
    ASSERT_TRUE(terminal.waitForOutput(prompt(), std::chrono::seconds(60))) << terminal.output();
    // The first \r is Enter in the middle of the statement, which brings the continuation prompt;
    // the statement runs at the semicolon on the second line.
    terminal.type("SELECT id, note\r  FROM items WHERE id IN (1, 4) ORDER BY id;\r");
    ASSERT_TRUE(terminal.waitForOutput("2 rows in set (", std::chrono::seconds(30))) << terminal.output();
    EXPECT_NE(terminal.output().find("    -> "), std::string::npos) << "continuation prompt";
    // Widths are counted in screen columns, not in bytes or characters. The three Japanese
    // characters take two columns each, so the longer note is 3 + 1 + 8 + 1 + 6 + 1 + 5 = 25 wide
    // and the rule has 27 dashes with a blank on either side. Lines end in \r\n because the
    // terminal turns each newline into that pair.
    EXPECT_NE(terminal.output().find("+----+---------------------------+\r\n"
                                     "| id | note                      |\r\n"
                                     "+----+---------------------------+\r\n"
                                     "|  1 | plain                     |\r\n"
                                     "|  4 | Zoë Ångström 日本語 Ωμέγα |\r\n"
                                     "+----+---------------------------+\r\n"),
              std::string::npos)
        << terminal.output();
    // Later searches start here, so that output already on the screen cannot satisfy them.
    const std::size_t mark = terminal.output().size();
    terminal.type("SELECT * FROM nope;\r");
    ASSERT_TRUE(terminal.waitForOutput(sch("ERROR 1146 (42S02): Table 'tolqsh_shell.nope' doesn't exist"),
                                       std::chrono::seconds(30), mark))
        << terminal.output();
    // Only a harmless SELECT, but its text holds IDENTIFIED BY. That is enough for the line to be
    // kept out of the history file, which is checked at the end.
    terminal.type("SELECT 'IDENTIFIED BY secretish' AS x;\r");
    ASSERT_TRUE(terminal.waitForOutput("1 row in set", std::chrono::seconds(30), mark)) << terminal.output();
    terminal.type("\\q\r");
    const ProcessResult result = terminal.wait(std::chrono::seconds(30));
    // At a terminal the status follows the last command, so the failed SELECT further up does not
    // count. In a script the same failure gives 1.
    EXPECT_EQ(result.exitCode, 0) << "a session ends well when its last command did";
    EXPECT_NE(result.out.find("Bye\r\n"), std::string::npos);

    const std::string history = home + "/.tolqsh_history";
    struct stat info {};
    ASSERT_EQ(::stat(history.c_str(), &info), 0) << "no history file";
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream file(history);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // libedit writes blanks as \040; the two lines of the statement are one entry.
    EXPECT_NE(saved.find("SELECT\\040id,\\040note\\040FROM\\040items"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("secretish"), std::string::npos) << saved;
}

// The shell's own connection on the test's schema, ended from a second session.
void killShellConnection() {
    // KILL is built as text from the process list and run with EXECUTE IMMEDIATE, because the id
    // is known only at run time. Schema and user pick out the shell: the schema's name belongs to
    // this process, so tests running in parallel are not hit. The shell must have that schema in
    // use when this is called. LIMIT 1 is there because SELECT INTO takes a single row.
    krelo::testing::runAsRoot(sch("SELECT CONCAT('KILL ', ID) INTO @k FROM information_schema.PROCESSLIST "
                                  "WHERE DB = 'tolqsh_shell' AND USER = '" + testServer().user + "' LIMIT 1; "
                                  "EXECUTE IMMEDIATE @k;"));
}

// At a terminal a lost connection is made again once, as the mariadb client
// does it, and the statement that never reached the server runs again: with
// its \bind values, in the schema chosen by USE.
TEST_F(ShellTest, ReconnectsOnceAtATerminal) {
    // Started on the schema mysql and moved by USE afterwards. A reconnect that went back to the
    // command line's schema would so be noticed.
    TerminalProcess terminal({tolqshProgram(), "-u", testServer().user, "--password-file", passwordFile(), "-S",
                              testServer().socket, "mysql"},
                             {{"HOME", directory()}, {"TERM", "dumb"}});
    ASSERT_TRUE(terminal.waitForOutput("]> ", std::chrono::seconds(60))) << terminal.output();
    terminal.type(sch("USE tolqsh_shell;\r"));
    ASSERT_TRUE(terminal.waitForOutput(sch("tolqsh [tolqsh_shell]> "), std::chrono::seconds(30))) << terminal.output();
    // The value is given before the connection is cut, and the statement that uses it is typed
    // after. It has to be kept in the shell, since nothing prepared on the old session survives.
    terminal.type("\\bind 41\r");
    killShellConnection();
    std::size_t mark = terminal.output().size();
    terminal.type("SELECT ? + 1 AS answer, DATABASE() AS db;\r");
    ASSERT_TRUE(terminal.waitForOutput("1 row in set", std::chrono::seconds(30), mark)) << terminal.output();
    // From here on the order of events is checked within this one stretch of the screen: the lost
    // connection, the new one, its schema and the answer.
    const std::string shown = terminal.output().substr(mark);
    // (A terminal hears a bell after the error.)
    EXPECT_NE(shown.find("ERROR 2006 (HY000): Server has gone away\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("No connection. Trying to reconnect...\r\nConnection id:    "), std::string::npos) << shown;
    EXPECT_NE(shown.find(sch("\r\nCurrent database: tolqsh_shell\r\n\r\n")), std::string::npos) << shown;
    // 42 is the bound 41 plus 1, and the second column is the schema chosen by USE: both were
    // carried over to the new session.
    EXPECT_NE(shown.find(sch("| 42.000000 | tolqsh_shell |")), std::string::npos) << shown;

    // \r and \connect: a new connection on request, to another schema when named.
    mark = terminal.output().size();
    // The doubled backslash makes the command \r, while the single \r at the end is the Enter key.
    terminal.type("\\r mysql\r");
    ASSERT_TRUE(terminal.waitForOutput("Current database: mysql\r\n", std::chrono::seconds(30), mark))
        << terminal.output();
    // The mark has to move on, because the same line about mysql is already on the screen from the
    // command before.
    mark = terminal.output().size();
    // The named command works without a semicolon. It goes to mysql, the schema in use since the
    // last \r, and not to the one USE chose earlier.
    terminal.type("connect\r");
    ASSERT_TRUE(terminal.waitForOutput("Current database: mysql\r\n", std::chrono::seconds(30), mark))
        << "the named form, to the schema in use: " << terminal.output();
    terminal.type("\\q\r");
    EXPECT_EQ(terminal.wait(std::chrono::seconds(30)).exitCode, 0) << "the last statement succeeded";
}

TEST_F(ShellTest, SkipReconnectLeavesTheConnectionLost) {
    TerminalProcess terminal({tolqshProgram(), "--skip-reconnect", "-u", testServer().user, "--password-file",
                              passwordFile(), "-S", testServer().socket, schema()},
                             {{"HOME", directory()}, {"TERM", "dumb"}});
    ASSERT_TRUE(terminal.waitForOutput("]> ", std::chrono::seconds(60))) << terminal.output();
    killShellConnection();
    const std::size_t mark = terminal.output().size();
    // The second statement is typed only once the first has failed: typed
    // earlier, the terminal may echo it before the first one's error.
    terminal.type("SELECT 1;\r");
    // The echo of the statement is part of the expected text, which ties the error to that
    // statement.
    ASSERT_TRUE(terminal.waitForOutput("SELECT 1;\r\nERROR 2006 (HY000): Server has gone away\r\n",
                                       std::chrono::seconds(30), mark))
        << terminal.output();
    terminal.type("SELECT 2;\r");
    ASSERT_TRUE(terminal.waitForOutput("SELECT 2;\r\nERROR 2006 (HY000): Server has gone away\r\n",
                                       std::chrono::seconds(30), mark))
        << terminal.output();
    // Covers both failed statements, so neither of them may have set off an attempt to reconnect.
    const std::string lost = terminal.output().substr(mark);
    EXPECT_EQ(lost.find("reconnect"), std::string::npos) << lost;
    // The option stops only the automatic reconnect. \r asks for one and still gets it, in the
    // schema that was in use.
    terminal.type("\\r\r");
    ASSERT_TRUE(terminal.waitForOutput(sch("Current database: tolqsh_shell\r\n"), std::chrono::seconds(30), mark))
        << terminal.output();
    terminal.type("SELECT 'back' AS state;\r");
    // The value is padded to five columns, the width of the label "state".
    ASSERT_TRUE(terminal.waitForOutput("| back  |", std::chrono::seconds(30), mark)) << terminal.output();
    terminal.type("\\q\r");
    EXPECT_EQ(terminal.wait(std::chrono::seconds(30)).exitCode, 0) << "the last statement succeeded";
}

// -p asks on the terminal; what is typed there is not echoed.
TEST_F(ShellTest, PasswordPromptDoesNotEcho) {
    // -p stands without a value and no password file is named, so the terminal is the only source
    // of the password.
    TerminalProcess terminal({tolqshProgram(), "-u", testServer().user, "-p", "-S", testServer().socket, url()},
                             {{"HOME", directory()}, {"TERM", "dumb"}});
    ASSERT_TRUE(terminal.waitForOutput("Enter password: ", std::chrono::seconds(30))) << terminal.output();
    terminal.type(testServer().password + "\r");
    ASSERT_TRUE(terminal.waitForOutput("]> ", std::chrono::seconds(60))) << terminal.output();
    terminal.type("SELECT 'in' AS state;\r");
    ASSERT_TRUE(terminal.waitForOutput("1 row in set", std::chrono::seconds(30))) << terminal.output();
    terminal.type("\\q\r");
    const ProcessResult result = terminal.wait(std::chrono::seconds(30));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("| in    |"), std::string::npos) << result.out;
    // The result holds all screen output since the start, the moment of typing included, so an
    // echo at that or a later point would be found.
    EXPECT_EQ(result.out.find(testServer().password), std::string::npos) << "the password was echoed";
}

// A dump without --hex-blob writes binary values as string literals holding
// bytes that are not UTF-8: restored through tolqsh they must stay the same
// bytes, as through the mariadb client.
TEST_F(ShellTest, DumpWithEveryByteValueRestoresUnchanged) {
    // The dump is taken from the first schema and restored into the second by tolqsh and into the
    // third by the client. All three names begin with this process's schema name, which keeps
    // parallel runs apart.
    const std::string source = schema() + "_bytes";
    const std::string viaShell = schema() + "_restored";
    const std::string viaClient = schema() + "_client";
    // seq_0_to_255 is a table of MariaDB's Sequence engine with one column, seq. CHAR(seq) turns
    // each number into one byte, and the empty separator joins them in order to a string of all
    // 256 byte values.
    const std::string everyByte = "GROUP_CONCAT(CHAR(seq) ORDER BY seq SEPARATOR '')";
    // Row 1 holds every byte value in one string. Rows 2 to 257 take one byte each, followed in vb
    // by 0x5C27, a backslash and a quote, so that the characters that need escaping come right
    // after every possible byte. Row 300 adds an empty value and a NULL.
    krelo::testing::runAsRoot(
        "DROP DATABASE IF EXISTS " + source + "; CREATE DATABASE " + source + "; USE " + source + ";"
        "CREATE TABLE bytes (id INT PRIMARY KEY, bl BLOB, vb VARBINARY(300), tx TEXT CHARACTER SET latin1);"
        "INSERT INTO bytes SELECT 1, " + everyByte + ", " + everyByte + ", " + everyByte + " FROM seq_0_to_255;"
        "INSERT INTO bytes SELECT 2 + seq, CHAR(seq), CONCAT(CHAR(seq), 0x5C27), CHAR(255 - seq) FROM seq_0_to_255;"
        "INSERT INTO bytes VALUES (300, x'DEADBEEF', x'', NULL);"
        "DROP DATABASE IF EXISTS " + viaShell + "; CREATE DATABASE " + viaShell + ";"
        "DROP DATABASE IF EXISTS " + viaClient + "; CREATE DATABASE " + viaClient + ";");
    const ProcessResult dump =
        run({"mariadb-dump", "--no-defaults", "-S", testServer().socket, "-uroot", source, "bytes"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // The precondition of the whole test: with a dump of valid UTF-8 the restore would have
    // nothing difficult to carry.
    ASSERT_FALSE(isValidUtf8(dump.out)) << "the dump should hold raw bytes";

    const ProcessResult restored = run({tolqshProgram(), "-u", testServer().user, "--password-file", passwordFile(),
                                        "-S", testServer().socket, "tolq:krelo:localhost/" + viaShell},
                                       dump.out);
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(restored.err, "");
    // client() has already given -D with the usual schema; this later one replaces it.
    const ProcessResult byClient = client({"-D", viaClient}, dump.out);
    EXPECT_EQ(byClient.exitCode, 0) << byClient.err;

    const auto checksum = [&](const std::string& name) {
        const ProcessResult result = client({"-N", "-e", "CHECKSUM TABLE " + name + ".bytes"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The line is the table's name, a tab and the number. The names differ between the three
        // schemas, so only the part behind the tab can be compared.
        return result.out.substr(result.out.find('\t') + 1);
    };
    const std::string original = checksum(source);
    // CHECKSUM TABLE gives NULL for a table that does not exist, and without this line NULL on
    // every side would pass as equal.
    EXPECT_NE(original, "NULL\n");
    EXPECT_EQ(checksum(viaShell), original);
    EXPECT_EQ(checksum(viaClient), original);
    const ProcessResult sample = shell({"-e", "SELECT HEX(bl) FROM " + viaShell + ".bytes WHERE id = 300; "
                                              "SELECT HEX(_binary '\xff\xfe')"});
    // The label of the second result is the expression as the server received it: the literal with
    // raw bytes was sent as X'FFFE'. The value shows that it still means the same two bytes.
    EXPECT_EQ(sample.out, "HEX(bl)\nDEADBEEF\nHEX(_binary X'FFFE')\nFFFE\n");
    // The suite's tear-down knows only the main schema and its twin, so these three are dropped
    // here.
    krelo::testing::runAsRoot("DROP DATABASE " + source + "; DROP DATABASE " + viaShell + "; DROP DATABASE " +
                              viaClient + ";");
}

// Bytes that are not UTF-8 where no literal can carry them: the statement is
// refused, naming its input line, and nothing of it reaches the server.
TEST_F(ShellTest, BytesOutsideLiteralsAreRefusedUnsent) {
    // --force lets the script go on after the refusal, so that SHOW TABLES can prove that no table
    // was made. Its empty result adds nothing to the output, which is why only the first SELECT is
    // seen there.
    const ProcessResult result =
        shell({"--force"}, "SELECT 1;\nCREATE TABLE bad (a INT) COMMENT\n  'ok' /* \xff */;\nSHOW TABLES LIKE 'bad';\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "1\n1\n") << "no table was made";
    EXPECT_EQ(result.err, "ERROR at line 2: the statement was not sent: input line 3 holds bytes that are not UTF-8 "
                          "in a comment (only string literals can carry them)\n");
}

// Connecting as the mariadb client does, each case checked by who and where
// the session is and whether it came over TCP.
TEST_F(ShellTest, ConnectsAsTheClientWould) {
    // A home of its own, because the .my.cnf written into it would change how the tests that use
    // the shared directory as HOME connect.
    const std::string home = directory() + "/connect-home";
    std::filesystem::create_directories(home);
    const std::string port = std::to_string(testServer().port);
    const std::string socket = testServer().socket;
    const std::string user = testServer().user;
    const std::string password = testServer().password;
    // Mode 0600 matters for the options files: one that everybody may write is ignored, as the end
    // of this test shows.
    const auto writeConfig = [&](const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
        ::chmod(path.c_str(), 0600);
    };
    // Only [client] and [tolqsh] may be read: the database named under [mysql] would make the
    // connection fail or show in the answer. no-auto-rehash is an option without a value.
    writeConfig(home + "/.my.cnf", "[client]\nuser=" + user + "\npassword=" + password + "\nsocket=" + socket +
                                       "\nno-auto-rehash\n[mysql]\ndatabase=never\n[tolqsh]\ndatabase=" + schema() + "\n");
    const std::string tcpConfig = directory() + "/tcp.cnf";
    writeConfig(tcpConfig, "[client]\nhost=127.0.0.1\nport=" + port + "\nuser=" + user + "\npassword=" + password + "\n");

    // HOST in the process list is an address with a port for a TCP session and has no colon for
    // one over the socket, so the third column is 1 or 0 accordingly.
    const char* query = "SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1), DATABASE(), "
                        "(SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()) LIKE '%:%' AS tcp";
    const std::vector<std::string> withPassword = {"-u", user, "--password-file", passwordFile()};
    const auto concat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Where no database is chosen, the second column is NULL. The last case draws on both files:
    // host and port from the extra one give TCP, and the database comes from the [tolqsh] group of
    // ~/.my.cnf. In the --protocol=socket case -P is given as well, but the protocol decides.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string expected; // user, database, TCP
    } cases[] = {
        {"host, port and database", concat({"--no-defaults"}, concat(withPassword, {"-h", "127.0.0.1", "-P", port, "-D", schema()})),
         {}, user + "\t" + schema() + "\t1\n"},
        {"positional database over the socket", concat({"--no-defaults"}, concat(withPassword, {"-S", socket, schema()})),
         {}, user + "\t" + schema() + "\t0\n"},
        {"positional database wins over -D", concat({"--no-defaults"}, concat(withPassword, {"-S", socket, "-D", "mysql", schema()})),
         {}, user + "\t" + schema() + "\t0\n"},
        {"-P on the command line means TCP", concat({"--no-defaults"}, concat(withPassword, {"-S", socket, "-P", port})),
         {}, user + "\tNULL\t1\n"},
        {"--protocol=socket", concat({"--no-defaults"}, concat(withPassword, {"--protocol=socket", "-S", socket, "-P", port})),
         {}, user + "\tNULL\t0\n"},
        {"MYSQL_PWD", {"--no-defaults", "-u", user, "-S", socket, "-D", schema()}, {{"MYSQL_PWD", password}},
         user + "\t" + schema() + "\t0\n"},
        {"~/.my.cnf: [client] and [tolqsh], socket from the file", {}, {}, user + "\t" + schema() + "\t0\n"},
        {"options file and command line", {"mysql"}, {}, user + "\tmysql\t0\n"},
        {"--defaults-file", {"--defaults-file=" + tcpConfig}, {}, user + "\tNULL\t1\n"},
        {"--defaults-extra-file before ~/.my.cnf", {"--defaults-extra-file=" + tcpConfig}, {}, user + "\t" + schema() + "\t1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> environment = c.environment;
        // Every case sees the home with the .my.cnf in it. Those with --no-defaults must not take
        // anything from it, or the ones that expect NULL would show the database it names.
        environment["HOME"] = home;
        std::vector<std::string> argv = concat({tolqshProgram()}, c.arguments);
        // The leading options choose the files; -N and -e may come after them.
        argv = concat(argv, {"-N", "-e", query});
        const ProcessResult result = run(argv, {}, environment);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, c.expected);
    }

    // A URL already says where to connect, so anything that says it again is refused with status 2
    // before a connection is tried, rather than one of the two being picked.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string errorStart;
    } refused[] = {
        {"URL and -D", {"-D", schema(), url()}, "tolqsh: a URL and -h, -P, -D, --protocol or a database name exclude each other"},
        {"URL and database", {url(), schema()}, "tolqsh: only one URL or database name may be given"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = run(concat(concat({tolqshProgram()}, c.arguments), {"-e", "SELECT 1"}), {}, {{"HOME", home}});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.starts_with(c.errorStart)) << result.err;
        EXPECT_EQ(result.err.find(password), std::string::npos);
    }

    // Without -u both connect as the login name: the same user, or the same refusal.
    const char* who = "SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1)";
    const ProcessResult byClient = run({"mariadb", "--no-defaults", "-S", socket, "-N", "-e", who});
    const ProcessResult byShell = run({tolqshProgram(), "--no-defaults", "-S", socket, "-N", "-e", who});
    // Whether the login name is known to the server depends on the machine, so the two programs
    // are compared with each other and not with a fixed answer. The error texts may differ; the
    // answer and success or failure may not.
    EXPECT_EQ(byShell.out, byClient.out);
    EXPECT_EQ(byShell.exitCode == 0, byClient.exitCode == 0) << byShell.err;

    // The password of an options file is used, never printed; a file others may write is ignored.
    const ProcessResult printed = run({tolqshProgram(), "--print-defaults"}, {}, {{"HOME", home}});
    EXPECT_EQ(printed.exitCode, 0);
    // The options appear in the order of the file, with the password replaced by five asterisks
    // whatever its length.
    EXPECT_NE(printed.out.find("--user=" + user + " --password=***** --socket=" + socket), std::string::npos) << printed.out;
    EXPECT_EQ(printed.out.find(password), std::string::npos);
    ::chmod((home + "/.my.cnf").c_str(), 0666);
    const ProcessResult writable = run({tolqshProgram(), "--print-defaults"}, {}, {{"HOME", home}});
    EXPECT_NE(writable.err.find("Warning: World-writable config file '" + home + "/.my.cnf' is ignored\n"), std::string::npos)
        << writable.err;
    // The user name is set in that file, so its absence shows that the ignored file contributed
    // nothing.
    EXPECT_EQ(writable.out.find(user), std::string::npos) << writable.out;
    ::chmod(passwordFile().c_str(), 0644);
    // A password file that others can read is still used and only warned about, unlike the
    // writable options file. The mode is put back right after the run, because the other tests of
    // this process share the file.
    const ProcessResult readable = shell({"-e", "SELECT 1"});
    ::chmod(passwordFile().c_str(), 0600);
    EXPECT_EQ(readable.exitCode, 0);
    EXPECT_NE(readable.err.find("can be read by others"), std::string::npos) << readable.err;
}

std::string randomWord() {
    // Random each time and long enough that finding it in some output means it was copied there,
    // and not that the two happened to agree.
    std::random_device device;
    return "Pw" + std::to_string(device()) + "x" + std::to_string(device());
}

TEST_F(ShellTest, VerticalOutputIsTheMariadbClients) {
    const char* statements[] = {
        "SELECT 1 AS a, NULL AS longer_label, 'x\ty\nz' AS e, CONCAT('a', CHAR(0), 'b') AS f",
        "SELECT id, note, price FROM items ORDER BY id",
        "SELECT * FROM items WHERE id < 0; SELECT 2 AS `ü label`",
        "SELECT x'00ff41' AS bin, 'é日本語' AS `日本`",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        // -E makes the output vertical, and -N then takes the labels away; both forms are compared
        // for each text.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"-E", "-e", sql}, std::vector<std::string>{"-E", "-N", "-e", sql}}) {
            const ProcessResult expected = client(arguments);
            ASSERT_EQ(expected.exitCode, 0) << expected.err;
            const ProcessResult actual = shell(arguments);
            EXPECT_EQ(actual.exitCode, 0) << actual.err;
            EXPECT_EQ(actual.out, expected.out);
        }
        // \G in a script: that statement only.
        const std::string script = std::string(sql) + "\\G\nSELECT 7 AS seven;\n";
        // \G ends the statement directly before it, so in the text with two statements the first
        // one stays in columns. The SELECT 7 that follows must be back in the normal format.
        const ProcessResult expected = client({}, script);
        ASSERT_EQ(expected.exitCode, 0) << expected.err;
        EXPECT_EQ(shell({}, script).out, expected.out);
    }
}

// The statements' answers at a terminal up to the next prompt, elapsed times blanked.
std::vector<std::string> answersAtTerminal(TerminalProcess& terminal, const std::string& prompt,
                                           const std::vector<std::string>& statements) {
    // Elapsed times differ from run to run, so "(0.001 sec)" in a summary line becomes "(T sec)"
    // before the answers are compared.
    static const std::regex elapsed(R"(\(\d+\.\d+ sec\))");
    std::vector<std::string> answers;
    for (const std::string& statement : statements) {
        const std::string echo = statement + "\r\n";
        // Two steps: first the echo of the typed statement, then the next prompt, searched only
        // from the last echo on. Without that start the prompt at which the statement was typed
        // would count as the end of the answer.
        const bool answered = terminal.typeAndWaitFor(statement + "\r", echo) &&
                              terminal.waitForOutput(prompt, std::chrono::seconds(30), terminal.output().rfind(echo));
        if (!answered) {
            // A statement that got no answer still adds an entry, so the list keeps one entry for
            // each statement and the positions in the two programs' lists stay comparable. The
            // entry holds the screen text, which then shows in the failure message.
            answers.push_back("no answer: " + terminal.sinceTyped());
            continue;
        }
        // Keys typed before the terminal is in raw mode are echoed twice (by the
        // terminal and by the line editor): the answer follows the last echo.
        std::string screen = terminal.sinceTyped();
        // Everything from the next prompt on is cut off, so that what follows the echo is the
        // answer alone.
        screen.resize(screen.find(prompt, screen.find(echo)));
        answers.push_back(std::regex_replace(screen.substr(screen.rfind(echo) + echo.size()), elapsed, "(T sec)"));
    }
    return answers;
}

// The statements typed at a terminal into the mariadb client and into
// tolqsh, each with `options`: the same answers, byte for byte (times aside).
void expectAnswersOfTheClient(const std::vector<std::string>& statements, const std::vector<std::string>& options) {
    // Both programs get the same home and the same options. They are driven one after the other:
    // the client's answers are complete before tolqsh is started.
    const std::string home = ShellTest::directory() + "/home-compare";
    TerminalProcess client = ShellTest::terminalClient(home, options);
    ASSERT_TRUE(client.waitForOutput(ShellTest::clientPrompt(), std::chrono::seconds(60))) << client.output();
    const std::vector<std::string> expected = answersAtTerminal(client, ShellTest::clientPrompt(), statements);
    TerminalProcess shell = ShellTest::terminalShell(home, options);
    ASSERT_TRUE(shell.waitForOutput(ShellTest::prompt(), std::chrono::seconds(60))) << shell.output();
    const std::vector<std::string> actual = answersAtTerminal(shell, ShellTest::prompt(), statements);
    // The loop below uses one index for both lists, so their lengths must agree first.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < statements.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << statements[i];
}

// Summary lines with their warning counts, \W's warning lines and \G, at a
// terminal: what the mariadb client shows, byte for byte (times aside).
TEST_F(ShellTest, WarningsAndVerticalRowsAtATerminalAreTheMariadbClients) {
    // The statements build on each other within one session: the temporary table, the SQL mode,
    // and \W until \w turns it off. Setting the mode to ANSI_QUOTES alone drops the strict mode,
    // so storing 300 in a TINYINT gives a warning and not an error. The table is temporary, so
    // each program can make its own.
    const std::vector<std::string> statements = {
        "SET SESSION sql_mode = 'ANSI_QUOTES';",
        "CREATE TEMPORARY TABLE w (a TINYINT);",
        "INSERT INTO w VALUES (300);",
        "SELECT CAST('x' AS INT) AS c;",
        "SELECT CAST('x' AS INT) AS c, CAST('y' AS INT) AS d FROM items WHERE id < 3;",
        "DO CAST('x' AS INT);",
        "SELECT * FROM w WHERE a = 'q';",
        "\\W",
        "INSERT INTO w VALUES (-300);",
        "SELECT CAST('x' AS INT) AS c, CAST('y' AS INT) AS d;",
        "SELECT id, note FROM items WHERE id IN (2, 3) ORDER BY id\\G",
        "SELECT 1 AS a FROM items WHERE id < 0\\G",
        "\\w",
        "DO CAST('z' AS INT);",
    };
    expectAnswersOfTheClient(statements, {});
}

// --auto-vertical-output: what is wider than the terminal (160 columns) comes vertically.
TEST_F(ShellTest, AutoVerticalOutputIsTheMariadbClients) {
    // A row is one character wider than its columns, each of which takes its text plus three. A
    // value of 156 makes 1 + 156 + 3 = 160, just the terminal's width, and 157 makes 161, one too
    // many. The two-column case comes to 1 + 153 + 6 = 160 as well, because the label "one" is
    // wider than its value.
    expectAnswersOfTheClient({"SELECT id, price FROM items ORDER BY id;", "SELECT REPEAT('x', 150) AS wide, 1 AS one;",
                              "SELECT REPEAT('y', 156) AS w;", "SELECT REPEAT('z', 157) AS w;", "SELECT REPEAT('v', 200) AS v, NULL AS n;"},
                             {"--auto-vertical-output"});
}

TEST_F(ShellTest, ShowWarningsInScriptsIsTheMariadbClients) {
    const char* statements[] = {
        "SELECT CAST('x' AS INT) AS c",
        "DO CAST('x' AS INT); DO 1; SELECT CAST('y' AS INT) AS d, CAST('z' AS INT) AS e",
        "CREATE TEMPORARY TABLE w (a TINYINT); INSERT INTO w VALUES (300), (-300); SELECT a FROM w ORDER BY a",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        // The mode is set in front of every script so that both programs run without strict mode;
        // otherwise the out-of-range INSERT would be an error and the warnings to compare would
        // not arise.
        const std::string script = std::string("SET SESSION sql_mode = 'ANSI_QUOTES'; ") + sql;
        const ProcessResult expected = client({"--show-warnings", "-e", script});
        ASSERT_EQ(expected.exitCode, 0) << expected.err;
        const ProcessResult actual = shell({"--show-warnings", "-e", script});
        EXPECT_EQ(actual.exitCode, 0) << actual.err;
        EXPECT_EQ(actual.out, expected.out);
    }
}

// A script as mariadb-dump writes a trigger and a procedure: executable
// comments, DELIMITER ;; and back.
TEST_F(ShellTest, DelimiterScriptsRunAsTheMariadbClientRunsThem) {
    // The bodies of the trigger and the procedure contain semicolons, so the script changes the
    // delimiter around them. DELIMITER lines are for the client program and are not SQL. The
    // trigger's CREATE is spread over three executable comments, which have to reach the server as
    // one statement with their contents intact.
    const std::string script = R"(/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;
/*M!100616 SET @OLD_NOTE_VERBOSITY=@@NOTE_VERBOSITY, NOTE_VERBOSITY=0 */;
DROP TABLE IF EXISTS `dump_t`;
CREATE TABLE `dump_t` (`a` int(11) DEFAULT NULL, `b` int(11) DEFAULT NULL);
/*!50003 SET @saved_cs_client      = @@character_set_client */ ;
DELIMITER ;;
/*!50003 CREATE*/ /*!50017 DEFINER=CURRENT_USER*/ /*!50003 TRIGGER `dump_t_b` BEFORE INSERT ON `dump_t` FOR EACH ROW BEGIN
  SET NEW.b = NEW.a * 2;
END */;;
DELIMITER ;
/*!50003 SET character_set_client  = @saved_cs_client */ ;
/*!50003 DROP PROCEDURE IF EXISTS `dump_p` */;
DELIMITER ;;
CREATE DEFINER=CURRENT_USER PROCEDURE `dump_p`(IN x INT)
BEGIN
  INSERT INTO dump_t (a) VALUES (x);
  SELECT a, b FROM dump_t ORDER BY a;
END ;;
DELIMITER ;
CALL dump_p(21);
SELECT 'done' AS state;
)";
    const ProcessResult expected = client({}, script);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    const ProcessResult actual = shell({}, script);
    EXPECT_EQ(actual.exitCode, 0) << actual.err;
    // dump_p(21) inserts 21, the trigger sets b to 21 * 2 = 42, and the procedure then selects the
    // row. The result of the CALL is printed like that of a SELECT, and the statement after it
    // still runs.
    EXPECT_EQ(actual.out, "a\tb\n21\t42\nstate\ndone\n");
    EXPECT_EQ(actual.out, expected.out);
}

// What a person types at a terminal: the statement buffer, named commands
// without ";", continuation prompts, the prompt after USE, vertical rows.
TEST_F(ShellTest, StatementBufferAtATerminal) {
    // The second line fails on purpose. Read with source at a terminal, the file goes on to its
    // third line, and the error names the line and the file.
    const std::string sourced = directory() + "/sourced.sql";
    std::ofstream(sourced) << "SELECT 'from the file' AS f;\nSELECT * FROM nope;\nSELECT 'after' AS g;\n";
    TerminalProcess terminal = terminalShell(directory() + "/home-buffer");
    const std::string prompt = ShellTest::prompt();
    ASSERT_TRUE(terminal.waitForOutput(prompt, std::chrono::seconds(60))) << terminal.output();
    // A miss is recorded with the screen since the keys were typed, and the session goes on, so
    // one wrong answer does not hide the later ones.
    const auto enter = [&](const std::string& line, const std::string& expected) {
        EXPECT_TRUE(terminal.typeAndWaitFor(line + "\r", expected)) << "after " << line << ":\n" << terminal.sinceTyped();
    };
    enter("SELECT 'é日' AS typed;", "| é日   |"); // typed characters arrive whole
    enter("SELECT 'cleared' AS a \\c", prompt);
    // \g ends a statement as a semicolon does, and the rest of the line is the next one; waiting
    // for "two" means that both have run.
    enter("SELECT 'one' AS b \\g SELECT 'two' AS c;", "| two |");
    EXPECT_EQ(terminal.output().find("cleared |"), std::string::npos) << "\\c runs nothing";
    EXPECT_NE(terminal.output().find("| one |"), std::string::npos);
    // One statement over four lines, with a prompt that shows what is still open: nothing special,
    // then a quote, then a comment. The last line closes the comment and ends the statement.
    enter("SELECT", "    -> ");
    enter("'open", "    '> ");
    enter("' AS q /* comment", "   /*> ");
    enter("*/;", "1 row in set");
    enter("SELECT 1 AS vertical\\G", "*************************** 1. row ***************************\r\n"
                                     "vertical: 1\r\n"
                                     "1 row in set");
    // The named commands need no delimiter, here at the start of an empty statement.
    enter("help", "Commands (");
    enter("source " + sourced, "| after |");
    EXPECT_NE(terminal.output().find(sch("ERROR 1146 (42S02) at line 2 in file: '" + sourced +
                                         "': Table 'tolqsh_shell.nope' doesn't exist")),
              std::string::npos)
        << terminal.output();
    // The name equals what sch() made of tolqsh_shell_twin, and the new prompt must already show
    // it.
    enter("use " + schema() + "_twin", "Database changed\r\ntolqsh [" + schema() + "_twin]> ");
    enter("USE " + schema() + ";", "Database changed\r\n" + prompt);
    enter("\\W", "Show warnings enabled.");
    enter("SELECT CAST('x' AS INT) AS c;", "Warning (Code 1292): Truncated incorrect INTEGER value: 'x'");
    // The pattern runs to the end of the line, its trailing blank included. \d is the schema and
    // \l the delimiter, so the next prompt is the schema in brackets, a semicolon and a blank.
    enter("\\R [\\d]\\_\\l ", "PROMPT set to '[\\d]\\_\\l '\r\n[" + schema() + "] ; ");
    enter("\\R", "Returning to default PROMPT of tolqsh [\\d]> \r\n" + prompt);
    enter("delimiter //", prompt);
    // With // as the delimiter the semicolon is just text in the buffer and nothing runs; \c then
    // clears the line, so the next one starts afresh.
    enter("SELECT 'new delimiter' AS d; \\c", prompt);
    enter("SELECT 'new delimiter' AS d//", "| new delimiter |");
    enter("exit", "Bye");
    const ProcessResult result = terminal.wait(std::chrono::seconds(30));
    EXPECT_EQ(result.exitCode, 0);
}

// The pager as the mariadb client runs it: each result through the command,
// \n back to the terminal, a pager that is missing or quits at once costs
// that result only, and a script never pages.
TEST_F(ShellTest, PagerAtATerminalOnly) {
    const std::string paged = directory() + "/paged.txt";
    const std::string pager = directory() + "/pager.sh";
    // The script writes "started" before it copies its input. The file so tells whether the pager
    // ran at all, even with nothing to show, and >> keeps the earlier runs.
    std::ofstream(pager) << "#!/bin/sh\necho started >> '" << paged << "'\ncat >> '" << paged << "'\n";
    std::filesystem::permissions(pager, std::filesystem::perms::owner_all);
    // The file is read anew on each call. Before the pager has run there is no file, and the
    // result is an empty string.
    const auto pagedText = [&] {
        std::ifstream in(paged);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    {
        // --pager without a value takes the command from the environment variable PAGER.
        TerminalProcess terminal = terminalShell(directory() + "/home-pager", {"--pager"}, {{"PAGER", pager}});
        const std::string prompt = ShellTest::prompt();
        ASSERT_TRUE(terminal.waitForOutput(prompt, std::chrono::seconds(60))) << terminal.output();
        const auto enter = [&](const std::string& line, const std::string& expected) {
            EXPECT_TRUE(terminal.typeAndWaitFor(line + "\r", expected)) << "after " << line << ":\n"
                                                                         << terminal.sinceTyped();
        };
        enter("SELECT 'through the pager' AS p;", "1 row in set");
        EXPECT_NE(pagedText().find("| through the pager |\n+-------------------+\n"), std::string::npos)
            << pagedText();
        EXPECT_EQ(pagedText().find("row in set"), std::string::npos) << "the summary line is the terminal's";
        const std::string onePaged = pagedText();
        enter("SELECT 1 FROM DUAL WHERE 0;", "Empty set");
        // An empty result must not even start the pager: a start alone would have added another
        // "started" line.
        EXPECT_EQ(pagedText(), onePaged) << "no rows, no pager, as in the mariadb client";
        // The bars around the text matter, because the typed statement is on the screen too and
        // holds the same words without them.
        EXPECT_EQ(terminal.output().find("| through the pager |"), std::string::npos) << terminal.output();
        enter("\\n", "PAGER set to stdout\r\n" + prompt);
        enter("SELECT 'on the terminal' AS t;", "| on the terminal |");
        EXPECT_EQ(pagedText().find("on the terminal |"), std::string::npos) << pagedText();
        // The command is accepted without a look at whether it exists. It shows only with the next
        // result, which is lost, while the prompt comes back.
        enter("pager " + directory() + "/no-such-pager", "PAGER set to '" + directory() + "/no-such-pager'\r\n");
        enter("SELECT 'lost' AS l;", prompt);
        enter("\\P true", "PAGER set to 'true'\r\n");
        // "true" ends without reading its input, and a million characters are far more than a pipe
        // holds. The shell therefore writes into a pipe that nobody reads any more and has to
        // survive it.
        enter("SELECT REPEAT('x', 1000000) AS wide;", prompt);
        // --pager gave this session a default, so \P alone is accepted and keeps the command named
        // last.
        enter("\\P", "PAGER set to 'true'\r\n");
        enter("nopager", "PAGER set to stdout\r\n");
        enter("SELECT 'still here' AS s;", "| still here |");
        enter("\\q", "Bye");
        EXPECT_EQ(terminal.wait(std::chrono::seconds(30)).exitCode, 0);
    }
    {
        // No --pager this time, so the session starts without a default and \P alone falls back to
        // standard output.
        TerminalProcess terminal = terminalShell(directory() + "/home-pager", {}, {{"PAGER", ""}});
        ASSERT_TRUE(terminal.waitForOutput(prompt(), std::chrono::seconds(60))) << terminal.output();
        EXPECT_TRUE(terminal.typeAndWaitFor("\\P\r", "Default pager wasn't set, using stdout.\r\n" + prompt()))
            << terminal.sinceTyped();
        // As in the mariadb client, \P CMD does not make CMD the default of \P alone.
        EXPECT_TRUE(terminal.typeAndWaitFor("\\P cat\r", "PAGER set to 'cat'\r\n")) << terminal.sinceTyped();
        EXPECT_TRUE(terminal.typeAndWaitFor("\\P\r", "Default pager wasn't set, using stdout.\r\n" + prompt()))
            << terminal.sinceTyped();
        EXPECT_TRUE(terminal.typeAndWaitFor("SELECT 'unpaged' AS u;\r", "| unpaged |")) << terminal.sinceTyped();
        terminal.type("\\q\r");
        EXPECT_EQ(terminal.wait(std::chrono::seconds(30)).exitCode, 0);
    }
    const std::string before = pagedText();
    // A pager is asked for twice, by the option and by \P. \P takes the rest of its line as the
    // command, so a newline has to follow it before the next statement.
    const ProcessResult batch =
        shell({"--pager=" + pager, "-e", "SELECT 'batch' AS b; \\P " + pager + "\nSELECT 'more' AS m; \\n"});
    // In a script \P says nothing, while \n still prints its line, after both results.
    EXPECT_EQ(batch.out, "b\nbatch\nm\nmore\nPAGER set to stdout\n") << "as the mariadb client: " << batch.err;
    EXPECT_EQ(pagedText(), before) << "a script never pages";
}

// Ctrl-C as in the mariadb client: at the prompt and in a continuation line
// it abandons the statement; during a statement it kills the query on the
// server and the shell goes on. The history keeps what was entered.
TEST_F(ShellTest, CtrlCAtATerminal) {
    const std::string home = directory() + "/home-interrupt";
    TerminalProcess terminal = terminalShell(home);
    const std::string prompt = ShellTest::prompt();
    ASSERT_TRUE(terminal.waitForOutput(prompt, std::chrono::seconds(60))) << terminal.output();
    const auto type = [&](const std::string& keys, const std::string& expected) {
        EXPECT_TRUE(terminal.typeAndWaitFor(keys, expected)) << "after " << keys << ":\n" << terminal.sinceTyped();
    };
    // No Enter is typed, so the expected word is the line editor's echo and the statement is still
    // being edited when Ctrl-C arrives.
    type("SELECT 'typed' AS half", "half");
    type("\x03", "^C\r\n" + prompt);
    type("SELECT\r", "    -> ");
    // Ctrl-C drops the SELECT of the line before as well as the line being typed; the main prompt,
    // not the continuation prompt, must come back.
    type("'continued' AS c\x03", "^C\r\n" + prompt);
    // Had the buffer kept its first line, this text would follow a second SELECT and fail.
    type("SELECT 'after abandoned lines' AS x;\r", "| after abandoned lines |");
    EXPECT_EQ(terminal.output().find("| typed"), std::string::npos) << "an abandoned line never runs";
    EXPECT_EQ(terminal.output().find("| continued"), std::string::npos);

    // The schema's name in the alias makes the text unique to this process, so runningCount does
    // not count the same test run elsewhere.
    const std::string sleeper = "SELECT SLEEP(30) AS slept_" + schema();
    terminal.type(sleeper + ";\r");
    // Ctrl-C must come while the server runs the query: at the prompt it would only abandon a
    // line.
    ASSERT_TRUE(waitUntil([&] { return runningCount(sleeper) == "1\n"; }, std::chrono::seconds(20)))
        << "the query never ran: " << terminal.output();
    const std::size_t mark = terminal.output().size();
    terminal.type("\x03");
    // Unkilled, the query runs 30 s; the kill (a second connection's KILL
    // QUERY) gets 20 s, room for a slow, loaded machine.
    EXPECT_TRUE(waitUntil([&] { return runningCount(sleeper) == "0\n"; }, std::chrono::seconds(20)))
        << "the query was not killed";
    ASSERT_TRUE(terminal.waitForOutput("Ctrl-C -- query killed.\r\n"
                                       "ERROR 1317 (70100): Query execution was interrupted\r\n",
                                       std::chrono::seconds(30), mark))
        << terminal.output().substr(mark);
    type("SELECT 'still here' AS s;\r", "| still here |");
    type("\\q\r", "Bye");
    const ProcessResult result = terminal.wait(std::chrono::seconds(30));
    EXPECT_EQ(result.exitCode, 0);

    std::ifstream file(home + "/.tolqsh_history");
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Three kinds of entry: the first line of a statement abandoned in its continuation, the query
    // that was killed, and one that ran to its end.
    for (const char* entry : {"SELECT\n", "SLEEP(30)\\040AS\\040slept_", "SELECT\\040'still\\040here'\\040AS\\040s;"}) {
        EXPECT_NE(saved.find(entry), std::string::npos) << entry << " not in\n" << saved;
    }
}

// In a script, Ctrl-C during a statement kills it and the script stops with
// status 1, as with the mariadb client; while reading, the shell dies by the signal.
TEST_F(ShellTest, CtrlCInAScript) {
    Process busy({tolqshProgram(), "-u", testServer().user, "--password-file", passwordFile(), "-S",
                  testServer().socket, url()});
    const std::string sleeper = "SELECT SLEEP(30) AS script_" + schema();
    // All three statements are written at once. The last is therefore already waiting when the
    // second is interrupted, and its missing output shows that the script stopped.
    busy.write("SELECT 'before' AS b;\n" + sleeper + ";\nSELECT 'after' AS a;\n");
    ASSERT_TRUE(busy.waitForOutput("before\n", std::chrono::seconds(30)));
    // Only once the server runs it: a Ctrl-C between statements ends the script instead.
    ASSERT_TRUE(waitUntil([&] { return runningCount(sleeper) == "1\n"; }, std::chrono::seconds(20)))
        << "the query never ran";
    ::kill(busy.pid(), SIGINT);
    // The limit is shorter than the 30 seconds of the sleep, so the shell cannot get here by
    // waiting the query out.
    const ProcessResult killed = busy.wait(std::chrono::seconds(20));
    EXPECT_EQ(killed.exitCode, 1);
    // The notice goes to standard output, on a line of its own after an empty one, and the error
    // with its line number goes to standard error.
    EXPECT_EQ(killed.out, "b\nbefore\n\nCtrl-C -- query killed.\n");
    EXPECT_EQ(killed.err, "ERROR 1317 (70100) at line 2: Query execution was interrupted\n");

    Process idle({tolqshProgram(), "-u", testServer().user, "--password-file", passwordFile(), "-S",
                  testServer().socket, url()});
    idle.write("SELECT 'waiting' AS w;\n");
    ASSERT_TRUE(idle.waitForOutput("waiting\n", std::chrono::seconds(30)));
    // The answer is printed while the shell may still count the statement as running, and a signal
    // then would be taken as a request to kill it. Only a shell blocked in its read shows the
    // other behaviour.
    ASSERT_TRUE(waitUntilReading(idle.pid(), std::chrono::seconds(20))) << "the shell never went back to reading";
    ::kill(idle.pid(), SIGINT);
    const ProcessResult ended = idle.wait(std::chrono::seconds(20));
    EXPECT_EQ(ended.signal, SIGINT);
    // Standard input is no terminal, so nothing echoes the key; the ^C line is the shell's own.
    EXPECT_EQ(ended.out, "w\nwaiting\n^C\n");
}

// Tab completes keywords and the current schema's tables and columns, read
// once per schema: a table made later completes after \# (rehash).
TEST_F(ShellTest, TabCompletesNamesOfTheCurrentSchema) {
    TerminalProcess terminal = terminalShell(directory() + "/home-complete");
    ASSERT_TRUE(terminal.waitForOutput(prompt(), std::chrono::seconds(60))) << terminal.output();
    // The next keys only once the line editor waits for them: the prompt
    // may show before it has the terminal (a line is redrawn on Enter), and
    // keys typed then are echoed by the terminal, Tab as it is.
    const auto type = [&](const std::string& keys, const std::string& expected) {
        EXPECT_TRUE(terminal.typeAndWaitFor(keys, expected)) << "after " << keys << ":\n" << terminal.sinceTyped();
        EXPECT_TRUE(terminal.waitUntilEditing(std::chrono::seconds(30))) << "after " << keys;
    };
    // The keys of the next four calls make up one statement. Completion replaces the lower-case
    // start by the keyword in capitals and adds a blank, so the following word can be typed
    // straight on.
    type("sele\t", "SELECT ");
    type("COUNT(*) AS n FROM ite\t", "FROM items ");
    type("WHERE rati\t", "WHERE ratio ");
    type("> 0;\r", "1 row in set");
    type("CREATE TABLE zebra_later (a INT);\r", "Query OK");
    // The table is newer than the names read for completion, so Tab finds nothing to add and the
    // word stays as typed.
    type("SELECT * FROM zebra_l\t", "zebra_l");
    type("\x03", prompt());
    EXPECT_EQ(terminal.sinceTyped().find("zebra_later"), std::string::npos) << "names are read once per schema";
    type("\\#\r", prompt());
    // Typed again after \#, the same keys now complete to the full name, followed by a blank.
    type("SELECT * FROM zebra_l\t", "FROM zebra_later ");
    type(";\r", "Empty set");
    // Dropped again, because other tests of the same process use this schema and one of them
    // counts its tables.
    type("DROP TABLE zebra_later;\r", "Query OK");
    EXPECT_TRUE(terminal.typeAndWaitFor("\\q\r", "Bye")) << terminal.sinceTyped();
    EXPECT_EQ(terminal.wait(std::chrono::seconds(30)).exitCode, 0);
}

TEST_F(ShellTest, NeverShowsThePassword) {
    // One run with a successful statement and a failing one, so that both the output and an error
    // message are searched.
    const ProcessResult good = shell({"-e", "SELECT 1; SELECT * FROM nope"});
    EXPECT_EQ(good.out.find(testServer().password), std::string::npos);
    EXPECT_EQ(good.err.find(testServer().password), std::string::npos);

    const std::string wrong = randomWord();
    // The wrong password gets a file of its own; the shared one must keep working for the other
    // tests.
    const std::string wrongFile = directory() + "/wrong";
    std::ofstream(wrongFile) << wrong << "\n";
    ::chmod(wrongFile.c_str(), 0600);
    const ProcessResult failed = run({tolqshProgram(), "-u", testServer().user, "--password-file", wrongFile, "-S",
                                      testServer().socket, "-e", "SELECT 1", url()});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_TRUE(failed.err.starts_with("ERROR 1045 (28000): Access denied for user")) << failed.err;
    EXPECT_EQ(failed.err.find(wrong), std::string::npos) << failed.err;
    EXPECT_EQ(failed.out.find(wrong), std::string::npos) << failed.out;

    // Three ways of putting a password on the command line: attached to -p, as the value of
    // --password, and as a word after -p, where it is a second positional argument beside the URL.
    // All are refused with status 2, and the refusal must not repeat the word.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{tolqshProgram(), "-p" + wrong, url()},
          std::vector<std::string>{tolqshProgram(), "--password=" + wrong, url()},
          std::vector<std::string>{tolqshProgram(), "-p", wrong, url()}}) {
        const ProcessResult refused = run(argv);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.err.find(wrong), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out.find(wrong), std::string::npos) << refused.out;
    }
}

} // namespace
} // namespace tolqsh::testing
