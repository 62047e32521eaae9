#pragma once

// Getting the password without it ever being an argument or shown.

#include <stdexcept>
#include <string>

namespace tolqsh {

class CredentialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Asks on the controlling terminal with echo off; the terminal is restored
// also when the prompt is interrupted. CredentialError without a terminal.
std::string promptPassword(const std::string& prompt);

// The first line of the file, without its line end.
std::string readPasswordFile(const std::string& path);

// Overwrites the text before it is released.
void wipe(std::string& secret);

} // namespace tolqsh
