// tolqsh: an SQL shell on the krelo driver component.

#include "component.hpp"
#include "connecting.hpp"
#include "credentials.hpp"
#include "input.hpp"
#include "interrupt.hpp"
#include "options.hpp"
#include "optionsfiles.hpp"
#include "sandbox.hpp"
#include "shell.hpp"
#include "splitter.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TOLQSH_VERSION
#define TOLQSH_VERSION "unknown"
#endif

namespace tolqsh {
namespace {

constexpr int EXIT_STATEMENT_FAILED = 1;
constexpr int EXIT_SETUP_FAILED = 2;

void complain(const std::string& message) { std::fprintf(stderr, "tolqsh: %s\n", message.c_str()); }

enum class Ending { Input, Interrupt };

// Feeds a line source through the splitter into the shell, until the end or
// a stop. Ctrl-C while a line is read abandons the statement being entered;
// a script ends there.
Ending runLines(LineSource& source, Shell& shell, bool interactive) {
    StatementSplitter splitter;
    const auto prompt = [&] {
        return splitter.pending() ? std::string(continuationPrompt(splitter.openContext())) : shell.prompt(splitter.delimiter());
    };
    while (true) {
        // A script's lines come without a prompt: making one asks the server for its schema.
        std::optional<std::string> line = source.next(interactive ? prompt() : std::string());
        if (!line && !source.interrupted()) break;
        if (!line) {
            if (!interactive) return Ending::Interrupt;
            splitter.clear();
            source.endOfStatement();
            continue;
        }
        splitter.feed(*line);
        // Its statement has the text now: a long line is not kept while it runs.
        line.reset();
        std::vector<Piece> pieces = splitter.take();
        if (!splitter.pending()) source.endOfStatement();
        for (Piece& piece : pieces) {
            if (shell.run(std::move(piece)) == Shell::Next::Stop) return Ending::Input;
        }
    }
    for (Piece& piece : splitter.finish()) {
        if (shell.run(std::move(piece)) == Shell::Next::Stop) break;
    }
    return Ending::Input;
}

void runText(const std::string& text, Shell& shell) {
    for (Piece& piece : splitStatements(text)) {
        if (shell.run(std::move(piece)) == Shell::Next::Stop) return;
    }
}

// The terminal's columns, 80 where it does not say (as the mariadb client).
std::size_t terminalWidth() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

ShellSettings settingsFor(const Options& options, bool interactive) {
    ShellSettings settings;
    ConsoleSettings& console = settings.console;
    console.binaryAsHex = options.binaryAsHex;
    if (options.csv) console.format = OutputFormat::Csv;
    else if (options.batch || !::isatty(STDOUT_FILENO)) console.format = OutputFormat::Batch;
    else console.format = OutputFormat::Table;
    console.columnNames = !options.skipColumnNames;
    console.timing = console.format == OutputFormat::Table;
    console.interactive = interactive;
    console.vertical = options.vertical;
    console.showWarnings = options.showWarnings;
    if (options.autoVertical) console.autoVerticalWidth = terminalWidth();
    // $PAGER is the default pager, --pager=CMD replaces it; --pager alone takes it (none: stdout).
    if (const char* fromEnvironment = std::getenv("PAGER"); fromEnvironment && *fromEnvironment) {
        console.defaultPager = fromEnvironment;
        console.defaultPagerSet = true;
    }
    if (options.pager) {
        if (!options.pager->empty()) {
            console.defaultPager = *options.pager;
            console.defaultPagerSet = true;
        }
        console.pager = console.defaultPager;
    }
    // --prompt, else MYSQL_PS1, as the mariadb client.
    if (options.prompt) settings.prompt = *options.prompt;
    else if (const char* fromEnvironment = std::getenv("MYSQL_PS1")) settings.prompt = fromEnvironment;
    settings.force = options.force;
    settings.interactive = interactive;
    settings.lineNumbers = !interactive;
    settings.reconnect = !options.skipReconnect;
    return settings;
}

// -p, then --password-file, then an options file, then MYSQL_PWD.
std::optional<std::string> passwordFor(const Options& options) {
    if (options.promptPassword) return promptPassword("Enter password: ");
    if (options.passwordFile) {
        struct stat info {};
        if (::stat(options.passwordFile->c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
            complain("Warning: the password file " + *options.passwordFile +
                     " can be read by others; make it private (chmod 600)");
        }
        return readPasswordFile(*options.passwordFile);
    }
    if (options.password) return options.password;
    if (const char* fromEnvironment = std::getenv("MYSQL_PWD")) return std::string(fromEnvironment);
    return std::nullopt;
}

int runShell(const Options& options) {
    const bool interactive = !options.execute && ::isatty(STDIN_FILENO);

    // The sandbox comes first, while this process is still single-threaded.
    std::unique_ptr<Sandbox> sandbox;
    ConnectionRequest request;
    request.componentPath = options.component.value_or(defaultComponentPath());
    if (options.sandbox) {
        sandbox = Sandbox::start(findServerPrograms(defaultProgramDirectories()), interactive);
        request.url = sandbox->url();
        request.user = SANDBOX_USER;
        request.socket = sandbox->socketPath();
    } else {
        ConnectionRequest wanted = connectionFor(options);
        wanted.componentPath = request.componentPath;
        request = std::move(wanted);
        request.password = passwordFor(options);
    }

    std::unique_ptr<DriverSession> driver;
    try {
        driver = std::make_unique<DriverSession>(request);
    } catch (const ComponentError& error) {
        if (request.password) wipe(*request.password);
        complain(error.what());
        return EXIT_SETUP_FAILED;
    } catch (...) {
        if (request.password) wipe(*request.password);
        // The driver's messages carry no password (it is in no message the server sends either).
        std::fputs(formatError(describeCurrentException(), std::nullopt).c_str(), stderr);
        return EXIT_SETUP_FAILED;
    }
    if (request.password) wipe(*request.password);

    FileOutput out(stdout);
    FileOutput errors(stderr);
    bool failed = false;
    Ending ending = Ending::Input;
    {
        // The same URL and properties again, so whatever the first connection
        // was given (its failover hosts too) holds for the new one.
        const Reconnect reconnect = [&driver, &options](const std::optional<std::string>& host) {
            ConnectionRequest request = driver->request();
            if (host) {
                if (options.url || options.sandbox) {
                    throw CommandError("a host can be named only for a connection made from -h, -P and -D, "
                                       "not from a URL");
                }
                Options elsewhere = options;
                elsewhere.host = *host;
                const ConnectionRequest built = connectionFor(elsewhere);
                request.url = built.url;
                request.socket = built.socket;
            }
            try {
                ovra::Reference<tolq::XConnection> connection = driver->reconnect(request);
                if (request.password) wipe(*request.password);
                return connection;
            } catch (...) {
                if (request.password) wipe(*request.password);
                throw;
            }
        };
        const DriverSession& session = *driver;
        QueryCanceller canceller([&session] { return session.connectAgain(); }, out);
        Shell shell(driver->connection(), settingsFor(options, interactive), out, errors, reconnect);
        shell.cancelWith(&canceller);
        if (options.execute) {
            runText(*options.execute, shell);
        } else if (interactive) {
            std::printf("tolqsh %s on the krelo driver. Type \\? for help, \\q to quit.\n\n", TOLQSH_VERSION);
            const std::unique_ptr<LineSource> source = makeTerminalSource(defaultHistoryPath());
            source->completeWith([&shell](std::string_view prefix) { return shell.complete(prefix); });
            runLines(*source, shell, true);
            std::fputs("Bye\n", stdout);
        } else {
            const std::unique_ptr<LineSource> source = makeStreamSource(stdin);
            ending = runLines(*source, shell, false);
            if (ending == Ending::Interrupt) std::fputs("^C\n", stdout);
        }
        out.flush();
        // A person's session ends well unless its last command failed; a script fails with any failure.
        failed = interactive ? shell.lastFailed() : shell.anyFailed();
    }
    driver.reset();
    if (sandbox) sandbox->stop();
    if (ending == Ending::Interrupt) {
        // A script cut short dies by the signal, once everything is cleaned up,
        // so that whatever runs it sees it was interrupted.
        std::fflush(nullptr);
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
    return failed ? EXIT_STATEMENT_FAILED : EXIT_SUCCESS;
}

int shellMain(int argc, char** argv) {
    Options options;
    try {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        const DefaultsSelection selection = takeDefaultsSelection(arguments);
        const char* home = std::getenv("HOME");
        const std::vector<FileOption> fromFiles =
            readDefaults(selection, home ? home : "", [](const std::string& warning) {
                std::fprintf(stderr, "%s\n", warning.c_str());
            });
        if (selection.printDefaults) {
            std::fputs(printedDefaults(fromFiles).c_str(), stdout);
            return EXIT_SUCCESS;
        }
        options = parseOptions(arguments, fromFiles);
    } catch (const UsageError& error) {
        complain(error.what());
        std::fputs("Try 'tolqsh --help'.\n", stderr);
        return EXIT_SETUP_FAILED;
    }
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return EXIT_SUCCESS;
    }
    if (options.version) {
        std::printf("tolqsh %s\n", TOLQSH_VERSION);
        return EXIT_SUCCESS;
    }
    try {
        return runShell(options);
    } catch (const SandboxError& error) {
        complain(std::string("sandbox: ") + error.what());
    } catch (const CredentialError& error) {
        complain(error.what());
    } catch (const std::exception& error) {
        complain(error.what());
    }
    return EXIT_SETUP_FAILED;
}

} // namespace
} // namespace tolqsh

int main(int argc, char** argv) { return tolqsh::shellMain(argc, argv); }
