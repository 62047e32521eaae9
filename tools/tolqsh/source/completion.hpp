#pragma once

// Tab completion's names: SQL keywords, the shell's commands, the schemas,
// and the tables and columns of the current schema, read from the driver's
// database metadata once per schema (again after \# or rehash).

#include <tolq/tolq.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolqsh {

class Session;

class NameCompleter {
public:
    explicit NameCompleter(Session& session) : session_(session) {}

    // The names that begin with `prefix` (ASCII case ignored), sorted, each once.
    std::vector<std::string> complete(std::string_view prefix);
    // Forgets what was read, so that the next completion reads it again.
    void rehash() { names_.clear(); }

private:
    const std::vector<std::string>& namesOf(const std::string& schema);

    Session& session_;
    std::map<std::string, std::vector<std::string>> names_; // by schema
};

} // namespace tolqsh
