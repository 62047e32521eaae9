/*
 * Finds the options files, reads them and turns their lines into "--name=value" arguments that
 * parseOptions can apply. takeDefaultsSelection has to run first, as it removes its own options
 * from the argument list; readDefaults then passes the selected files through one FileReader.
 * Included files are read at the place of their directive, so the collected list keeps the reading
 * order, on which overriding depends.
 */
#include "optionsfiles.hpp"

#include "text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace tolqsh {

namespace {

// Includes deeper than this are a loop.
constexpr int MAX_INCLUDE_DEPTH = 10;

bool isReadGroup(const std::string& group) {
    return group == "client" || group == "client-server" || group == "tolqsh";
}

// The client treats '_' and '-' in option names alike.
std::string optionName(std::string name) {
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// A value in quotes loses them; otherwise a " #" starts a comment.
std::string optionValue(std::string value) {
    value = trimmed(value);
    // The size test keeps a single quote character from counting as both ends. A '#' inside quotes
    // stays, so "a # b" in quotes gives a # b; unquoted, a#b stays whole, because a comment needs
    // the blank before it.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    const std::size_t comment = value.find(" #");
    return comment == std::string::npos ? value : trimmed(value.substr(0, comment));
}

class FileReader {
public:
    // Both references are kept, so the callback and the list must outlive the reader.
    FileReader(const Warn& warn, std::vector<FileOption>& out) : warn_(warn), out_(out) {}

    void read(const std::string& path, bool required, int depth) {
        // A file named by the selection has depth 0 and each include adds 1, so depth 10 is still
        // read and 11 throws. This is what ends the recursion when a file includes itself.
        if (depth > MAX_INCLUDE_DEPTH) throw UsageError("options file " + path + ": includes nest too deep");
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            if (required) throw UsageError("cannot read the options file " + path + ": " + std::strerror(errno));
            return;
        }
        // A file anybody may write could be made to point tolqsh elsewhere.
        if ((info.st_mode & S_IWOTH) != 0) {
            // Applies to required and included files as well: the file is passed over with a
            // warning, not an error.
            warn_("Warning: World-writable config file '" + path + "' is ignored");
            return;
        }
        std::ifstream file(path);
        if (!file) {
            if (required) throw UsageError("cannot read the options file " + path);
            return;
        }
        // The group is local to one file. An included file starts with none, and after the include
        // the outer file goes on in the group it had.
        std::string group;
        int lineNumber = 0;
        for (std::string raw; std::getline(file, raw);) {
            ++lineNumber;
            const std::string line = trimmed(raw);
            if (line.empty() || line[0] == '#' || line[0] == ';') continue;
            // Directives are handled before the group test, so an include works in any group and
            // also ahead of the first one.
            if (line[0] == '!') {
                include(path, line, depth);
                continue;
            }
            if (line[0] == '[') {
                const std::size_t end = line.find(']');
                if (end == std::string::npos) {
                    throw UsageError("options file " + path + " line " + std::to_string(lineNumber) + ": no ']'");
                }
                group = trimmed(line.substr(1, end - 1));
                continue;
            }
            // Also drops lines before the first group header, as the group is still empty there.
            if (!isReadGroup(group)) continue;
            const std::size_t equals = line.find('=');
            // Only the name has its underscores changed, not the value: "ssl_ca = /etc/my_ca.pem"
            // becomes "--ssl-ca=/etc/my_ca.pem". Without '=', equals is npos and substr takes the
            // whole line.
            const std::string name = optionName(trimmed(line.substr(0, equals)));
            std::string argument = "--" + name;
            if (equals != std::string::npos) argument += "=" + optionValue(line.substr(equals + 1));
            out_.push_back({std::move(argument), group != "tolqsh"});
        }
    }

private:
    void include(const std::string& path, const std::string& line, int depth) {
        const std::size_t blank = line.find_first_of(" \t");
        const std::string directive = line.substr(0, blank);
        const std::string target = blank == std::string::npos ? std::string() : trimmed(line.substr(blank));
        if (directive == "!include") {
            read(target, false, depth + 1);
        } else if (directive == "!includedir") {
            std::vector<std::string> files;
            std::error_code error;
            // With the error code, a folder that cannot be opened gives an empty range instead of
            // an exception.
            for (const auto& entry : std::filesystem::directory_iterator(target, error)) {
                const std::string name = entry.path().string();
                if (name.ends_with(".cnf")) files.push_back(name);
            }
            // Directory order is unspecified; sorting makes it predictable which file overrides
            // which. The order is textual, so "10.cnf" comes before "9.cnf".
            std::sort(files.begin(), files.end());
            for (const std::string& file : files) read(file, false, depth + 1);
        } else {
            throw UsageError("options file " + path + ": unknown directive " + directive);
        }
    }

    const Warn& warn_;
    std::vector<FileOption>& out_;
};

} // namespace

DefaultsSelection takeDefaultsSelection(std::vector<std::string>& arguments) {
    DefaultsSelection selection;
    std::size_t taken = 0;
    // Stops at the first other argument; a selection option after it stays in the list, where
    // parseOptions does not know it.
    for (; taken < arguments.size(); ++taken) {
        const std::string& argument = arguments[taken];
        if (argument == "--no-defaults") selection.noDefaults = true;
        else if (argument == "--print-defaults") selection.printDefaults = true;
        else if (argument.starts_with("--defaults-file=")) selection.file = argument.substr(16);
        else if (argument.starts_with("--defaults-extra-file=")) selection.extraFile = argument.substr(22);
        else break;
    }
    arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(taken));
    return selection;
}

std::vector<std::string> defaultsFiles(const DefaultsSelection& selection, const std::string& home) {
    // The order of the tests sets the precedence: --no-defaults beats a named file, and a named
    // file leaves out the extra file and the usual ones.
    if (selection.noDefaults) return {};
    if (selection.file) return {*selection.file};
    std::vector<std::string> files = {"/etc/my.cnf", "/etc/mysql/my.cnf"};
    if (selection.extraFile) files.push_back(*selection.extraFile);
    if (!home.empty()) files.push_back(home + "/.my.cnf");
    return files;
}

std::vector<FileOption> readOptionsFile(const std::string& path, bool required, const Warn& warn) {
    std::vector<FileOption> options;
    FileReader(warn, options).read(path, required, 0);
    return options;
}

std::vector<FileOption> readDefaults(const DefaultsSelection& selection, const std::string& home, const Warn& warn) {
    std::vector<FileOption> options;
    FileReader reader(warn, options);
    for (const std::string& path : defaultsFiles(selection, home)) {
        // Only files named by the user must exist; the usual ones may be missing.
        const bool required = (selection.file && path == *selection.file) ||
                              (selection.extraFile && path == *selection.extraFile);
        reader.read(path, required, 0);
    }
    return options;
}

std::string printedDefaults(const std::vector<FileOption>& options) {
    std::string text = "tolqsh would have been started with the following arguments:\n";
    for (const FileOption& option : options) {
        // The test can rely on this exact prefix because the reader builds each argument as "--"
        // plus name, '=' and value. A bare "--password" holds no secret and is printed as it is.
        text += option.argument.starts_with("--password=") ? std::string("--password=*****") : option.argument;
        text += " ";
    }
    return text + "\n";
}

} // namespace tolqsh
