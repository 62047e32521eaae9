#pragma once

// Runs the pieces of the input: statements through the session, backslash
// commands through the commands, and reports each failure through the
// console as the mariadb client does. The one place that decides whether a
// failure ends the input.

#include "completion.hpp"
#include "console.hpp"
#include "prompt.hpp"
#include "session.hpp"
#include "splitter.hpp"

namespace tolqsh {

struct ShellSettings {
    ConsoleSettings console;
    std::string prompt = DEFAULT_PROMPT; // the pattern (--prompt, MYSQL_PS1)
    bool force = false;       // a script goes on after a failure
    bool lineNumbers = false; // errors name the line of their statement
    bool interactive = false; // failures never end the session
    bool reconnect = true;    // interactive: a lost connection is made again once, and the piece retried
};

class Shell {
public:
    enum class Next { Continue, Stop };

    Shell(ovra::Reference<tolq::XConnection> connection, ShellSettings settings, Output& out, Output& errors,
          Reconnect reconnect = {});

    // Runs one piece and reports its failure. Stop after \q, and after a
    // failure in a script without --force. The piece is taken: a long
    // statement's text is not kept while it runs.
    Next run(Piece piece);
    // True once \q has been given.
    bool quit() const { return quit_; }
    bool anyFailed() const { return anyFailed_; }
    bool lastFailed() const { return lastFailed_; }
    void cancelWith(QueryCanceller* canceller) { session_.cancelWith(canceller); }
    // The prompt, from the --prompt or \R pattern: by default "tolqsh [sales]> ",
    // "tolqsh [(none)]> ". `delimiter` is the input's, for \l.
    std::string prompt(const std::string& delimiter);
    // Tab completion: keywords, commands, schemas, tables and columns.
    std::vector<std::string> complete(std::string_view prefix) { return completer_.complete(prefix); }

private:
    // \R PATTERN (none: back to the default).
    void setPrompt(const std::string& pattern);

    void runPiece(Piece piece);
    // The piece, its failure thrown as a Failure.
    std::optional<Failure> attempt(Piece piece);
    // At a terminal a lost connection is made again, and a piece may run again.
    bool reconnects() const { return settings_.interactive && settings_.reconnect; }
    // A lost connection made again; true when the piece may run again.
    bool reconnectAfter(const Failure& failure);
    // \. FILE: its statements run as a script, each failure reported with
    // the file's line and the file goes on, as the mariadb client's source does.
    void runSource(const std::string& path);

    ShellSettings settings_;
    std::string promptPattern_;
    PromptFacts promptFacts_;
    bool serverKnown_ = false; // promptFacts_ has the version and user
    Console console_;
    Session session_;
    NameCompleter completer_{session_};
    bool anyFailed_ = false;
    bool lastFailed_ = false;
    bool quit_ = false;
};

} // namespace tolqsh
