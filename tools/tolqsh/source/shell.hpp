#pragma once

// Runs the pieces of the input: statements through the session, backslash
// commands through the commands, and reports each failure through the
// console as the mariadb client does. The one place that decides whether a
// failure ends the input.

#include "console.hpp"
#include "session.hpp"
#include "splitter.hpp"

namespace tolqsh {

struct ShellSettings {
    ConsoleSettings console;
    bool force = false;       // a script goes on after a failure
    bool lineNumbers = false; // errors name the line of their statement
    bool interactive = false; // failures never end the session
};

class Shell {
public:
    enum class Next { Continue, Stop };

    Shell(ovra::Reference<tolq::XConnection> connection, ShellSettings settings, Output& out, Output& errors);

    // Runs one piece and reports its failure. Stop after \q, and after a
    // failure in a script without --force.
    Next run(const Piece& piece);
    bool anyFailed() const { return anyFailed_; }

private:
    ShellSettings settings_;
    Console console_;
    Session session_;
    bool anyFailed_ = false;
};

} // namespace tolqsh
