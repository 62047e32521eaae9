#pragma once

// The options files the mariadb client reads on Debian, read for tolqsh:
// /etc/my.cnf, /etc/mysql/my.cnf (with its !include and !includedir lines)
// and ~/.my.cnf, groups [client], [client-server] and [tolqsh]. Options of
// other clients in the shared groups are skipped; a file that others may
// write is ignored with the client's warning.

#include "options.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolqsh {

// The options that choose the files; as in the mariadb client they count
// only before every other argument.
struct DefaultsSelection {
    bool noDefaults = false;
    bool printDefaults = false;
    std::optional<std::string> file;      // --defaults-file: this one only
    std::optional<std::string> extraFile; // --defaults-extra-file: after the global files
};

// Takes those options from the front of `arguments`.
DefaultsSelection takeDefaultsSelection(std::vector<std::string>& arguments);

using Warn = std::function<void(const std::string&)>;

// The files of a selection, in reading order, with `home` for ~/.my.cnf.
std::vector<std::string> defaultsFiles(const DefaultsSelection& selection, const std::string& home);

// Reads the options of the groups tolqsh reads from one file and what it
// includes. A missing file is skipped unless `required`; UsageError for a
// required file that cannot be read or a malformed line.
std::vector<FileOption> readOptionsFile(const std::string& path, bool required, const Warn& warn);

// Every file of the selection.
std::vector<FileOption> readDefaults(const DefaultsSelection& selection, const std::string& home, const Warn& warn);

// What --print-defaults prints: the options as arguments, a password as
// "--password=*****" (the client shows the secret itself).
std::string printedDefaults(const std::vector<FileOption>& options);

} // namespace tolqsh
