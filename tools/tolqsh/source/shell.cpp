/*
 * Runs the shell's pieces, SQL statements and backslash commands, one at a time on a single
 * session. run() passes a piece through attempt() to runPiece(), which sends statements to the
 * session and handles a few commands itself, leaving the others to runCommand(). Failures travel
 * as exceptions up to attempt(), which turns them into values, so run() can report them, retry and
 * decide whether to go on. A sourced file goes back through runPiece(), with its failures reported
 * in runSource() instead.
 */
#include "shell.hpp"

#include "commands.hpp"
#include "text.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace tolqsh {

namespace {

// The file's pieces: its text is not kept while they run.
std::vector<Piece> piecesOf(std::ifstream& file) {
    std::ostringstream text;
    text << file.rdbuf();
    return splitStatements(std::move(text).str());
}

} // namespace

// The session keeps a reference to console_, so console_ has to outlive it.
Shell::Shell(ovra::Reference<tolq::XConnection> connection, ShellSettings settings, Output& out, Output& errors,
             Reconnect reconnect)
    : settings_(settings),
      promptPattern_(settings.prompt),
      console_(settings.console, out, errors),
      session_(std::move(connection), console_, std::move(reconnect)) {}

std::optional<Failure> Shell::attempt(Piece piece) {
    try {
        runPiece(std::move(piece));
    } catch (...) {
        return describeCurrentException();
    }
    return std::nullopt;
}

// As the mariadb client: at a terminal, a lost connection is made again once,
// and a piece that never reached the server runs again.
Shell::Next Shell::run(Piece piece) {
    const int line = piece.line;
    // Only a piece that may run again keeps a copy of its text.
    std::optional<Piece> again;
    if (reconnects()) again = piece;
    // The piece is moved from even when it fails, so a retry can only use the copy.
    std::optional<Failure> failure = attempt(std::move(piece));
    const auto report = [&] {
        anyFailed_ = lastFailed_ = true;
        console_.report(*failure, settings_.lineNumbers ? std::optional<int>(line) : std::nullopt);
    };
    if (failure) {
        report();
        // True only where reconnects() held, the condition under which the copy was made. A retry
        // that succeeds clears lastFailed_ below, but anyFailed_ stays set.
        if (reconnectAfter(*failure)) {
            failure = attempt(std::move(*again));
            if (failure) report();
        }
        // With no further retry, values kept after error 2006 would otherwise bind to the next,
        // unrelated statement.
        if (failure && isConnectionLost(*failure)) session_.dropBinding();
    }
    if (failure) return settings_.interactive || settings_.force ? Next::Continue : Next::Stop;
    lastFailed_ = false;
    console_.flush();
    return quit_ ? Next::Stop : Next::Continue;
}

bool Shell::reconnectAfter(const Failure& failure) {
    if (!reconnects() || !isConnectionLost(failure)) return false;
    console_.out().write("No connection. Trying to reconnect...\n");
    console_.flush();
    try {
        session_.reconnect(std::nullopt, std::nullopt);
    } catch (...) {
        console_.report(describeCurrentException(), std::nullopt);
        console_.report({0, std::string(), "Can't connect to the server"}, std::nullopt);
        return false;
    }
    // A statement that failed while it ran (2013) may have changed data: it is not repeated.
    return failure.code == SERVER_GONE;
}

std::string Shell::prompt(const std::string& delimiter) {
    try {
        // Asking also makes the session remember the schema, which is the one reconnect() selects
        // again.
        promptFacts_.schema = session_.currentSchema();
        // The default prompt skips these queries. The flag is set after both succeed, so a failure
        // is tried again at the next prompt.
        if (!serverKnown_ && promptPattern_ != DEFAULT_PROMPT) {
            promptFacts_.serverVersion = session_.serverVersion();
            promptFacts_.user = session_.serverUser();
            serverKnown_ = true;
        }
    } catch (...) {
        // A lost connection shows in the next statement's error; the prompt still comes.
    }
    promptFacts_.delimiter = delimiter;
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &promptFacts_.time);
    return expandPrompt(promptPattern_, promptFacts_);
}

void Shell::setPrompt(const std::string& pattern) {
    if (pattern.empty()) {
        promptPattern_ = DEFAULT_PROMPT;
        console_.inform(std::string("Returning to default PROMPT of ") + DEFAULT_PROMPT + "\n");
        return;
    }
    promptPattern_ = pattern;
    console_.inform("PROMPT set to '" + pattern + "'\n");
}

void Shell::runPiece(Piece piece) {
    if (piece.kind == Piece::Kind::Statement) {
        session_.runStatement(std::move(piece.text), piece.line, piece.vertical);
        return;
    }
    if (piece.text.starts_with("\\. ") || piece.text == "\\.") {
        runSource(trimmed(std::string_view(piece.text).substr(2)));
        return;
    }
    if (piece.text == "\\#") {
        completer_.rehash();
        return;
    }
    if (piece.text.starts_with("\\R ") || piece.text == "\\R") {
        // The pattern is not trimmed: "\R a> " gives "a> " with its last space, while "\R" alone
        // gives an empty pattern and so the default.
        setPrompt(piece.text.size() > 3 ? piece.text.substr(3) : std::string());
        return;
    }
    if (runCommand(session_, console_, piece.text) == CommandOutcome::Quit) quit_ = true;
}

void Shell::runSource(const std::string& path) {
    if (path.empty()) throw CommandError("Usage: \\. <filename> | source <filename>");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw CommandError("Failed to open file '" + path + "', error: " + std::to_string(errno));
    for (Piece& piece : piecesOf(file)) {
        const int line = piece.line;
        try {
            runPiece(std::move(piece));
        } catch (...) {
            // Reported and not rethrown, so the file's later pieces still run.
            console_.report(describeCurrentException(), line, path);
        }
        console_.flush();
        // Files may source others; quit_ ends each enclosing loop in turn.
        if (quit_) return;
    }
}

} // namespace tolqsh
