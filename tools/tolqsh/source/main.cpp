// tolqsh: an SQL shell on the krelo driver component.

#include "component.hpp"
#include "credentials.hpp"
#include "input.hpp"
#include "options.hpp"
#include "sandbox.hpp"
#include "shell.hpp"
#include "splitter.hpp"

#include <cstdio>
#include <memory>

#include <unistd.h>

#ifndef TOLQSH_VERSION
#define TOLQSH_VERSION "unknown"
#endif

namespace tolqsh {
namespace {

constexpr int EXIT_STATEMENT_FAILED = 1;
constexpr int EXIT_SETUP_FAILED = 2;

void complain(const std::string& message) { std::fprintf(stderr, "tolqsh: %s\n", message.c_str()); }

// Feeds a line source through the splitter into the shell, until the end or a stop.
void runLines(LineSource& source, Shell& shell) {
    StatementSplitter splitter;
    while (const std::optional<std::string> line = source.next(splitter.pending())) {
        splitter.feed(*line);
        for (const Piece& piece : splitter.take()) {
            if (shell.run(piece) == Shell::Next::Stop) return;
        }
    }
    for (const Piece& piece : splitter.finish()) {
        if (shell.run(piece) == Shell::Next::Stop) return;
    }
}

void runText(const std::string& text, Shell& shell) {
    for (const Piece& piece : splitStatements(text)) {
        if (shell.run(piece) == Shell::Next::Stop) return;
    }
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
    settings.force = options.force;
    settings.interactive = interactive;
    settings.lineNumbers = !interactive;
    return settings;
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
        request.url = options.url.value_or("tolq:krelo:");
        request.user = options.user;
        request.socket = options.socket;
        if (options.promptPassword) request.password = promptPassword("Enter password: ");
        else if (options.passwordFile) request.password = readPasswordFile(*options.passwordFile);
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
    {
        Shell shell(driver->connection(), settingsFor(options, interactive), out, errors);
        if (options.execute) {
            runText(*options.execute, shell);
        } else if (interactive) {
            std::printf("tolqsh %s on the krelo driver. Type \\? for help, \\q to quit.\n\n", TOLQSH_VERSION);
            const std::unique_ptr<LineSource> source = makeTerminalSource(defaultHistoryPath());
            runLines(*source, shell);
        } else {
            const std::unique_ptr<LineSource> source = makeStreamSource(stdin);
            runLines(*source, shell);
        }
        out.flush();
        failed = shell.anyFailed();
    }
    driver.reset();
    if (sandbox) sandbox->stop();
    return failed ? EXIT_STATEMENT_FAILED : EXIT_SUCCESS;
}

int shellMain(int argc, char** argv) {
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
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
