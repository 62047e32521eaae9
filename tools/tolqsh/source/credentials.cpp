/*
 * Reads a password from the controlling terminal or from a file, and erases secrets held in
 * strings. The prompt turns echo off through EchoOff, which shares the saved terminal state and
 * signal actions with a signal handler through globals, so just one prompt may be active at a
 * time. Leaving its scope, by an exception too, puts both back.
 */
#include "credentials.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tolqsh {

namespace {

// The terminal state to bring back when a signal ends the prompt.
int promptTerminal = -1;
termios savedTerminal{};
struct sigaction previousActions[3];
constexpr int promptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signal is blocked while its own handler runs, so the one raised at the end arrives after the
// return and meets the earlier action reinstated here, such as ending the program.
void restoreTerminalOnSignal(int signal) {
    if (promptTerminal >= 0) tcsetattr(promptTerminal, TCSAFLUSH, &savedTerminal);
    for (std::size_t i = 0; i < 3; ++i) {
        if (promptSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
    }
    raise(signal);
}

class EchoOff {
public:
    explicit EchoOff(int terminal) : terminal_(terminal) {
        if (tcgetattr(terminal_, &savedTerminal) != 0) return;
        // Set after savedTerminal is filled and before the handlers are installed, so a signal
        // from then on finds a state to restore. It stays -1 when tcgetattr() fails, and the
        // destructor then does nothing.
        promptTerminal = terminal_;
        struct sigaction action {};
        action.sa_handler = restoreTerminalOnSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < 3; ++i) sigaction(promptSignals[i], &action, &previousActions[i]);
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        quiet.c_lflag |= ICANON;
        active_ = tcsetattr(terminal_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (promptTerminal < 0) return;
        if (active_) tcsetattr(terminal_, TCSAFLUSH, &savedTerminal);
        for (std::size_t i = 0; i < 3; ++i) sigaction(promptSignals[i], &previousActions[i], nullptr);
        promptTerminal = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int terminal_;
    bool active_ = false;
};

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string promptPassword(const std::string& prompt) {
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        throw CredentialError("-p needs a terminal to ask for the password; use --password-file FILE instead");
    }
    std::string password;
    {
        EchoOff echoOff(terminal);
        writeAll(terminal, prompt);
        char ch = 0;
        while (true) {
            const ssize_t n = ::read(terminal, &ch, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || ch == '\n' || ch == '\r') break;
            password.push_back(ch);
        }
        ch = 0;
        // With echo off the user's Enter does not move the cursor, so the line is ended here.
        writeAll(terminal, "\n");
    }
    ::close(terminal);
    return password;
}

std::string readPasswordFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw CredentialError("cannot read the password file " + path + ": " + std::strerror(errno));
    }
    std::string password;
    // An empty file gives an empty password, not an error. A line ending in CR LF loses both:
    // getline() drops the newline, the check below the carriage return.
    std::getline(file, password);
    if (file.bad()) throw CredentialError("cannot read the password file " + path);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

void wipe(std::string& secret) {
    // A plain memset() just before the text is released could be optimized away; explicit_bzero()
    // is not.
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace tolqsh
