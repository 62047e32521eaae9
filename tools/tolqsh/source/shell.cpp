#include "shell.hpp"

#include "commands.hpp"

namespace tolqsh {

Shell::Shell(ovra::Reference<tolq::XConnection> connection, ShellSettings settings, Output& out, Output& errors)
    : settings_(settings), console_(settings.console, out, errors), session_(std::move(connection), console_) {}

Shell::Next Shell::run(const Piece& piece) {
    try {
        if (piece.kind == Piece::Kind::Command) {
            if (runCommand(session_, console_, piece.text) == CommandOutcome::Quit) {
                console_.flush();
                return Next::Stop;
            }
        } else {
            session_.runStatement(piece.text, piece.line);
        }
    } catch (...) {
        anyFailed_ = true;
        console_.report(describeCurrentException(), settings_.lineNumbers ? std::optional<int>(piece.line) : std::nullopt);
        return settings_.interactive || settings_.force ? Next::Continue : Next::Stop;
    }
    console_.flush();
    return Next::Continue;
}

} // namespace tolqsh
