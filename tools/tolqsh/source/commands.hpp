#pragma once

// The backslash commands, answered through the driver's database metadata.

#include <string>

namespace tolqsh {

class Console;
class Session;

enum class CommandOutcome { Done, Quit };

// Runs one command line ("\dt sales_%"). Failures are thrown: CommandError,
// ArgumentError, or the driver's exceptions.
CommandOutcome runCommand(Session& session, Console& console, const std::string& commandLine);

// The list of commands, for \? and --help.
const char* commandSummary();

} // namespace tolqsh
