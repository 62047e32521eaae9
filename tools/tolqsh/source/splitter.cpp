#include "splitter.hpp"

#include "text.hpp"

#include <algorithm>
#include <optional>

namespace tolqsh {

namespace {

// tolqsh's own commands have names of several letters; they take the rest of
// their line (and say so when they want no argument).
constexpr std::string_view longCommands[] = {"dt", "dk", "types", "info", "bind", "timing", "connect"};

// The mariadb client's one-letter commands that tolqsh knows (\d is tolqsh's
// describe: DELIMITER has its name only).
struct LetterCommand {
    char letter;
    bool takesArgument;
};
constexpr LetterCommand letterCommands[] = {
    {'c', false}, {'g', false}, {'G', false}, {'q', false}, {'?', false}, {'h', false}, {'W', false}, {'w', false},
    {'.', true},  {'u', true},  {'d', true},  {'r', true},  {'R', true},  {'#', false}, {'P', true}, {'n', false},
};

struct NamedCommand {
    std::string_view name;
    std::string_view command; // its backslash form; empty for DELIMITER
    bool takesArgument;
};
constexpr NamedCommand namedCommands[] = {
    {"help", "\\?", true},       {"?", "\\?", true},         {"exit", "\\q", false},    {"quit", "\\q", false},
    {"source", "\\.", true},     {"use", "\\u", true},       {"warnings", "\\W", false}, {"nowarning", "\\w", false},
    {"clear", "\\c", false},     {"go", "\\g", false},       {"ego", "\\G", false},     {"delimiter", "", true},
    {"connect", "\\r", true},  {"prompt", "\\R", true},  {"rehash", "\\#", false},
    {"pager", "\\P", true},    {"nopager", "\\n", false},
};

bool isLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// The command named by the first word of `text`, and the rest after it.
std::optional<std::pair<const NamedCommand*, std::string>> findNamedCommand(std::string_view text) {
    const std::string_view line = withoutBlanks(text);
    const std::size_t wordEnd = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, wordEnd);
    const auto found = std::find_if(std::begin(namedCommands), std::end(namedCommands),
                                    [&](const NamedCommand& command) { return equalsIgnoreCase(word, command.name); });
    if (found == std::end(namedCommands)) return std::nullopt;
    std::string rest = wordEnd == std::string::npos ? std::string() : trimmed(line.substr(wordEnd));
    if (!rest.empty() && !found->takesArgument) return std::nullopt;
    return std::make_pair(&*found, std::move(rest));
}

// DELIMITER's argument: a quoted text, or the first word.
std::string delimiterArgument(std::string_view rest) {
    if (rest.empty()) return {};
    const char quote = rest.front();
    if (quote == '\'' || quote == '"' || quote == '`') {
        const std::size_t close = rest.find(quote, 1);
        return std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(rest.substr(0, rest.find_first_of(" \t")));
}

} // namespace

const char* continuationPrompt(sqlscan::Context open) {
    switch (open) {
    case sqlscan::Context::SingleQuote: return "    '> ";
    case sqlscan::Context::DoubleQuote: return "    \"> ";
    case sqlscan::Context::Backtick: return "    `> ";
    case sqlscan::Context::BlockComment: return "   /*> ";
    default: return "    -> ";
    }
}

// Whole lines are read where they stand; only a line begun in an earlier
// slice is put together first, so that a long line is not copied to be read.
void StatementSplitter::feed(std::string_view text) {
    std::size_t from = 0;
    if (!partial_.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(text);
            return;
        }
        partial_.append(text.substr(0, end + 1));
        processLine(partial_);
        release(partial_);
        from = end + 1;
    }
    for (std::size_t end = text.find('\n', from); end != std::string_view::npos; end = text.find('\n', from)) {
        processLine(text.substr(from, end + 1 - from));
        from = end + 1;
    }
    partial_.append(text.substr(from));
}

std::vector<Piece> StatementSplitter::take() {
    std::vector<Piece> pieces;
    pieces.swap(done_);
    return pieces;
}

std::vector<Piece> StatementSplitter::finish() {
    if (!partial_.empty()) {
        const std::string last = std::move(partial_);
        partial_.clear();
        processLine(last);
    }
    endStatement(false);
    context_ = sqlscan::Context::Code;
    return take();
}

bool StatementSplitter::pending() const { return hasContent_ || context_ != sqlscan::Context::Code; }

void StatementSplitter::clear() {
    partial_.clear();
    statement_.clear();
    hasContent_ = false;
    context_ = sqlscan::Context::Code;
}

void StatementSplitter::processLine(std::string_view line) {
    // A long line joins the statement in one allocation, not in doubling copies.
    statement_.reserve(statement_.size() + line.size());
    if (hasContent_ || context_ != sqlscan::Context::Code || !runNamedCommand(line)) {
        std::size_t at = 0;
        while (at < line.size()) {
            if (context_ == sqlscan::Context::Code) {
                at = scanCode(line, at);
                continue;
            }
            const sqlscan::Step step = *sqlscan::step(line, at, context_, true);
            if (hasContent_) append(line.substr(at, step.length));
            context_ = step.next;
            at += step.length;
        }
    }
    if (!line.empty() && line.back() == '\n') ++line_;
}

// A named command stands at the start of a line while no statement is open.
// As in the mariadb client, a line that also holds \g or the delimiter is
// read as a statement (and checked as a whole when it ends), except DELIMITER.
bool StatementSplitter::runNamedCommand(std::string_view line) {
    const std::string_view text = withoutLineEnd(line);
    const auto named = findNamedCommand(text);
    if (!named) return false;
    const auto& [command, rest] = *named;
    if (command->command.empty()) {
        setDelimiter(rest);
        return true;
    }
    if (text.find("\\g") != std::string_view::npos || text.find(delimiter_) != std::string_view::npos) return false;
    if (command->command == "\\c" || command->command == "\\g" || command->command == "\\G") return true;
    if (command->command == "\\R") emitPrompt(text.substr(text.find_first_not_of(" \t") + command->name.size()));
    else emitCommand(std::string(command->command) + " " + rest);
    return true;
}

std::size_t StatementSplitter::scanCode(std::string_view line, std::size_t at) {
    const char ch = line[at];
    if (line.substr(at).starts_with(delimiter_)) {
        endStatement(false);
        return at + delimiter_.size();
    }
    if (ch == '\\') return scanBackslash(line, at);
    if (sqlscan::isBlank(ch)) {
        if (hasContent_) append(line.substr(at, 1));
        return at + 1;
    }
    const sqlscan::Step step = *sqlscan::step(line, at, context_, true);
    const bool opensComment = step.next == sqlscan::Context::LineComment || step.next == sqlscan::Context::BlockComment;
    // Comments before a statement are dropped; an executable one is text the server runs.
    if (!opensComment || step.executable) beginContent();
    if (hasContent_) append(line.substr(at, step.length));
    context_ = step.next;
    return at + step.length;
}

// A backslash outside literals and comments: a command, or \N (NULL).
std::size_t StatementSplitter::scanBackslash(std::string_view line, std::size_t at) {
    const std::size_t nameStart = at + 1;
    // A backslash at the end of a line stands for nothing.
    if (nameStart >= line.size() || sqlscan::isBlank(line[nameStart])) return nameStart;
    if (line[nameStart] == 'N') {
        beginContent();
        append(line.substr(at, 2));
        return at + 2;
    }
    std::size_t runEnd = nameStart;
    while (runEnd < line.size() && isLetter(line[runEnd])) ++runEnd;
    const std::string_view run = line.substr(nameStart, runEnd - nameStart);
    bool takesArgument = true;
    std::size_t nameEnd = runEnd;
    if (std::find(std::begin(longCommands), std::end(longCommands), run) == std::end(longCommands)) {
        const auto letter = std::find_if(std::begin(letterCommands), std::end(letterCommands),
                                         [&](const LetterCommand& command) { return command.letter == line[nameStart]; });
        if (letter == std::end(letterCommands)) {
            // Unknown: reported when it runs; the shell's list of commands helps.
            nameEnd = std::max(runEnd, nameStart + 1);
            emitCommand(std::string(line.substr(at, nameEnd - at)));
            return nameEnd;
        }
        takesArgument = letter->takesArgument;
        nameEnd = nameStart + 1;
    }
    const std::string name(line.substr(at, nameEnd - at));
    if (name == "\\c") {
        statement_.clear();
        hasContent_ = false;
        return nameEnd;
    }
    if (name == "\\g" || name == "\\G") {
        endStatement(name == "\\G");
        return nameEnd;
    }
    if (name == "\\q") {
        // Quitting abandons the open statement, as in the mariadb client.
        statement_.clear();
        hasContent_ = false;
    }
    if (!takesArgument) {
        emitCommand(name);
        return nameEnd;
    }
    // The argument runs to an unquoted delimiter or the end of the line.
    std::size_t end = nameEnd;
    bool quoted = false;
    while (end < line.size() && line[end] != '\n') {
        if (line[end] == '\'') quoted = !quoted;
        else if (!quoted && line.substr(end).starts_with(delimiter_)) break;
        ++end;
    }
    const std::string_view argument = line.substr(nameEnd, end - nameEnd);
    if (name == "\\R") emitPrompt(argument);
    else emitCommand(name + " " + trimmed(argument));
    return end < line.size() && line[end] != '\n' ? end + delimiter_.size() : end;
}

void StatementSplitter::append(std::string_view text) { statement_.append(text); }

void StatementSplitter::beginContent() {
    if (hasContent_) return;
    hasContent_ = true;
    pieceLine_ = line_;
}

void StatementSplitter::endStatement(bool vertical) {
    if (!hasContent_) return;
    // Moved into its piece, not copied: a statement may be long.
    std::string text = std::move(statement_);
    statement_.clear();
    trim(text);
    hasContent_ = false;
    // "use sales;", "exit;", "source f.sql;": a command written as a statement.
    if (const auto named = findNamedCommand(text); named && text.find('\n') == std::string::npos) {
        const auto& [command, rest] = *named;
        if (command->command.empty()) setDelimiter(rest);
        else if (command->command != "\\c" && command->command != "\\g" && command->command != "\\G")
            emitCommand(std::string(command->command) + " " + rest);
        return;
    }
    done_.push_back({Piece::Kind::Statement, std::move(text), pieceLine_, vertical});
}

void StatementSplitter::emitCommand(std::string text) {
    done_.push_back({Piece::Kind::Command, trimmed(text), line_, false});
}

// A prompt keeps its blanks: everything after the blank behind the command.
void StatementSplitter::emitPrompt(std::string_view argument) {
    while (!argument.empty() && (argument.back() == '\n' || argument.back() == '\r')) argument.remove_suffix(1);
    if (!argument.empty() && (argument.front() == ' ' || argument.front() == '\t')) argument.remove_prefix(1);
    done_.push_back({Piece::Kind::Command, "\\R " + std::string(argument), line_, false});
}

void StatementSplitter::setDelimiter(std::string_view rest) {
    const std::string delimiter = delimiterArgument(rest);
    // Bad ones are reported as the command \delimiter, with what was given.
    if (delimiter.empty() || delimiter.find('\\') != std::string::npos) {
        emitCommand("\\delimiter " + std::string(rest));
        return;
    }
    delimiter_ = delimiter;
}

std::vector<Piece> splitStatements(std::string_view text) {
    StatementSplitter splitter;
    splitter.feed(text);
    std::vector<Piece> pieces = splitter.take();
    for (Piece& piece : splitter.finish()) pieces.push_back(std::move(piece));
    return pieces;
}

} // namespace tolqsh
