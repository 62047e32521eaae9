#include "shell.hpp"

#include "commands.hpp"
#include "text.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace tolqsh {

Shell::Shell(ovra::Reference<tolq::XConnection> connection, ShellSettings settings, Output& out, Output& errors,
             Reconnect reconnect)
    : settings_(settings),
      console_(settings.console, out, errors),
      session_(std::move(connection), console_, std::move(reconnect)) {}

std::optional<Failure> Shell::attempt(const Piece& piece) {
    try {
        runPiece(piece);
    } catch (...) {
        return describeCurrentException();
    }
    return std::nullopt;
}

// As the mariadb client: at a terminal, a lost connection is made again once,
// and a piece that never reached the server runs again.
Shell::Next Shell::run(const Piece& piece) {
    std::optional<Failure> failure = attempt(piece);
    const auto report = [&] {
        anyFailed_ = lastFailed_ = true;
        console_.report(*failure, settings_.lineNumbers ? std::optional<int>(piece.line) : std::nullopt);
    };
    if (failure) {
        report();
        if (reconnectAfter(*failure)) {
            failure = attempt(piece);
            if (failure) report();
        }
        if (failure && isConnectionLost(*failure)) session_.dropBinding();
    }
    if (failure) return settings_.interactive || settings_.force ? Next::Continue : Next::Stop;
    lastFailed_ = false;
    console_.flush();
    return quit_ ? Next::Stop : Next::Continue;
}

bool Shell::reconnectAfter(const Failure& failure) {
    if (!settings_.interactive || !settings_.reconnect || !isConnectionLost(failure)) return false;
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

std::string Shell::prompt() {
    std::string schema;
    try {
        schema = session_.currentSchema();
    } catch (...) {
        // A lost connection shows in the next statement's error; the prompt still comes.
    }
    return "tolqsh [" + (schema.empty() ? std::string("(none)") : schema) + "]> ";
}

void Shell::runPiece(const Piece& piece) {
    if (piece.kind == Piece::Kind::Statement) {
        session_.runStatement(piece.text, piece.line, piece.vertical);
        return;
    }
    if (piece.text.starts_with("\\. ") || piece.text == "\\.") {
        runSource(trimmed(std::string_view(piece.text).substr(2)));
        return;
    }
    if (runCommand(session_, console_, piece.text) == CommandOutcome::Quit) quit_ = true;
}

void Shell::runSource(const std::string& path) {
    if (path.empty()) throw CommandError("Usage: \\. <filename> | source <filename>");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw CommandError("Failed to open file '" + path + "', error: " + std::to_string(errno));
    std::ostringstream text;
    text << file.rdbuf();
    for (const Piece& piece : splitStatements(text.str())) {
        try {
            runPiece(piece);
        } catch (...) {
            console_.report(describeCurrentException(), piece.line, path);
        }
        console_.flush();
        if (quit_) return;
    }
}

} // namespace tolqsh
