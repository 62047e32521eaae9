#include "input.hpp"

#include "interrupt.hpp"
#include "text.hpp"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <editline/readline.h>
#include <fcntl.h>
#include <langinfo.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolqsh {

namespace {

class StreamSource final : public LineSource {
public:
    explicit StreamSource(std::FILE* stream) : stream_(stream) {}
    ~StreamSource() override { std::free(buffer_); }

    std::optional<std::string> next(const std::string&) override {
        interrupted_ = takeInterrupt();
        if (interrupted_) return std::nullopt;
        const ssize_t length = ::getline(&buffer_, &capacity_, stream_);
        if (length < 0) {
            interrupted_ = takeInterrupt();
            std::clearerr(stream_);
            return std::nullopt;
        }
        std::string line(buffer_, static_cast<std::size_t>(length));
        // The buffer of a long line is given back, not kept beside the line's statement.
        if (capacity_ > KEPT_CAPACITY) {
            std::free(buffer_);
            buffer_ = nullptr;
            capacity_ = 0;
        }
        return line;
    }

private:
    static constexpr std::size_t KEPT_CAPACITY = 64 * 1024;

    std::FILE* stream_;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
};

// libedit reads multibyte characters only in a UTF-8 character-type locale;
// under C or POSIX it would drop every non-ASCII byte typed. The shell's text
// is UTF-8 whatever the locale, so C.UTF-8 stands in for a locale that is not.
void useUtf8CharacterType() {
    const auto isUtf8 = [] {
        const char* codeset = nl_langinfo(CODESET);
        return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    };
    if (std::setlocale(LC_CTYPE, "") != nullptr && isUtf8()) return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Set when the key reader saw Ctrl-C.
bool keyInterrupted = false;

int readByte(int fd) {
    unsigned char byte = 0;
    while (true) {
        if (!waitReadable(fd)) {
            keyInterrupted = true;
            return -1;
        }
        const ssize_t n = ::read(fd, &byte, 1);
        if (n == 1) return byte;
        if (n == 0 || errno != EINTR) return -1;
    }
}

// libedit's key reader: one character (decoded from UTF-8, as libedit takes
// it) per call, or -1, which ends the line, at the end of the input or on
// Ctrl-C. Waiting with the interrupt's pipe means a Ctrl-C that comes just
// before the read still ends it. A byte that starts no valid sequence is
// taken as it is.
int readKey(std::FILE* stream) {
    const int fd = ::fileno(stream);
    const int lead = readByte(fd);
    if (lead < 0xC0 || lead > 0xF7) return lead;
    const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    int codePoint = lead & (0x3F >> (length - 1));
    for (int i = 1; i < length; ++i) {
        const int next = readByte(fd);
        if (next < 0) return -1;
        if ((next & 0xC0) != 0x80) return next; // broken sequence: its lead byte is dropped
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return codePoint;
}

// libedit calls back without context; one terminal source is in use at a time.
LineSource::Completion activeCompletion;
std::vector<std::string> offered;

char* offerNext(const char* text, int state) {
    if (state == 0) offered = activeCompletion ? activeCompletion(text) : std::vector<std::string>();
    const auto index = static_cast<std::size_t>(state);
    return index < offered.size() ? ::strdup(offered[index].c_str()) : nullptr;
}

char** completeWord(const char* text, int, int) {
    // Only the shell's names: no file names in their place.
    rl_attempted_completion_over = 1;
    return rl_completion_matches(text, offerNext);
}

class TerminalSource final : public LineSource {
public:
    explicit TerminalSource(std::string historyPath) : historyPath_(std::move(historyPath)) {
        useUtf8CharacterType();
        // Ctrl-C reaches the shell's own handler, which abandons the line;
        // libedit's would also signal the whole process group.
        rl_catch_signals = 0;
        rl_getc_function = readKey;
        // As the mariadb client breaks words, but a backslash begins a command name.
        rl_basic_word_break_characters = " \t\n\"'`@$><=;|&{(,.";
        rl_attempted_completion_function = completeWord;
        using_history();
        stifle_history(2000);
        if (!historyPath_.empty()) read_history(historyPath_.c_str());
    }

    ~TerminalSource() override {
        endOfStatement();
        activeCompletion = nullptr;
    }

    void completeWith(Completion completion) override { activeCompletion = std::move(completion); }

    std::optional<std::string> next(const std::string& prompt) override {
        // One that came while no statement ran counts as one at the prompt.
        keyInterrupted = takeInterrupt();
        char* raw = keyInterrupted ? nullptr : readline(prompt.c_str());
        interrupted_ = keyInterrupted || takeInterrupt();
        if (interrupted_) {
            std::free(raw);
            std::fputs("^C\n", stdout);
            return std::nullopt;
        }
        if (raw == nullptr) {
            std::fputs("\n", stdout);
            return std::nullopt;
        }
        std::string line(raw);
        std::free(raw);
        const std::string text = trimmed(line);
        if (!text.empty()) {
            if (!entry_.empty()) entry_.push_back(' ');
            entry_ += text;
        }
        line.push_back('\n');
        return line;
    }

    // A statement enters the history whole, so that a secret on a line of
    // its own is judged with the rest of its statement.
    void endOfStatement() override {
        const bool added = !entry_.empty() && !keepsOutOfHistory(entry_);
        if (added) add_history(entry_.c_str());
        entry_.clear();
        if (added) saveHistory();
    }

private:
    void saveHistory() {
        if (historyPath_.empty()) return;
        // Created private before anything is written to it; an existing file is made private too.
        const int fd = ::open(historyPath_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
        const mode_t previous = ::umask(077);
        write_history(historyPath_.c_str());
        ::umask(previous);
        ::chmod(historyPath_.c_str(), 0600);
    }


    std::string historyPath_;
    std::string entry_;
};

} // namespace

std::unique_ptr<LineSource> makeStreamSource(std::FILE* stream) { return std::make_unique<StreamSource>(stream); }

std::unique_ptr<LineSource> makeTerminalSource(std::string historyPath) {
    return std::make_unique<TerminalSource>(std::move(historyPath));
}

std::string defaultHistoryPath() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || *home == '\0') return {};
    return std::string(home) + "/.tolqsh_history";
}

bool keepsOutOfHistory(std::string_view line) {
    std::string upper(line);
    for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return upper.find("IDENTIFIED") != std::string::npos || upper.find("PASSWORD") != std::string::npos;
}

} // namespace tolqsh
