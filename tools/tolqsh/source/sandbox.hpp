#pragma once

// --sandbox: a throwaway MariaDB server in a private temporary directory,
// reachable over a unix socket only, with a small sample schema.
//
// A guardian process, forked before anything else happens, owns the server:
// it installs the data directory, starts mariadbd, waits until the server
// answers, and reports back over a pipe. When the shell's end of its control
// pipe closes - the shell exits, fails, is interrupted or killed - the
// guardian stops the server by its pid and removes the directory. A shell
// ended by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE waits for that cleanup
// before it dies, so nothing is left once it is gone.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tolqsh {

class SandboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServerPrograms {
    std::string server;    // mariadbd
    std::string installer; // mariadb-install-db
};

// The directories of PATH, then /usr/sbin, /usr/local/sbin, /sbin, /usr/bin.
std::vector<std::string> defaultProgramDirectories();

// The first mariadbd (or mysqld) and mariadb-install-db (or mysql_install_db)
// in the directories; SandboxError saying what to install when one is missing.
ServerPrograms findServerPrograms(const std::vector<std::string>& directories);

inline constexpr char SANDBOX_USER[] = "root";

class Sandbox {
public:
    // Starts the server; SandboxError with the reason (and the server log's
    // tail) when it does not come up. `announce` prints progress on stderr.
    static std::unique_ptr<Sandbox> start(const ServerPrograms& programs, bool announce);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Stops the server and removes the directory; returns when both are done.
    void stop();

    const std::string& directory() const { return directory_; }
    const std::string& socketPath() const { return socketPath_; }
    std::string url() const;

private:
    Sandbox(std::string directory, std::string socketPath, pid_t guardian, int control);

    std::string directory_;
    std::string socketPath_;
    pid_t guardian_;
    int control_;
};

} // namespace tolqsh
