#include "shell.hpp"

#include "commands.hpp"
#include "text.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace tolqsh {

Shell::Shell(ovra::Reference<tolq::XConnection> connection, ShellSettings settings, Output& out, Output& errors)
    : settings_(settings), console_(settings.console, out, errors), session_(std::move(connection), console_) {}

Shell::Next Shell::run(const Piece& piece) {
    try {
        runPiece(piece);
    } catch (...) {
        anyFailed_ = lastFailed_ = true;
        console_.report(describeCurrentException(), settings_.lineNumbers ? std::optional<int>(piece.line) : std::nullopt);
        return settings_.interactive || settings_.force ? Next::Continue : Next::Stop;
    }
    lastFailed_ = false;
    console_.flush();
    return quit_ ? Next::Stop : Next::Continue;
}

std::string Shell::prompt() {
    std::string schema;
    try {
        schema = toUtf8(session_.connection().getCatalog());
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
