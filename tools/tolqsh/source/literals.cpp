#include "literals.hpp"

#include "text.hpp"

namespace tolqsh {

namespace {

bool isWordByte(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           ch == '_' || ch == '$';
}

bool hasWord(std::string_view mode, std::string_view word) {
    std::size_t start = 0;
    while (start <= mode.size()) {
        const std::size_t comma = mode.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? mode.size() : comma;
        if (equalsIgnoreCase(mode.substr(start, end - start), word)) return true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return false;
}

// The byte an escape sequence stands for, as the server reads it; \% and \_
// keep their backslash (they are LIKE's escapes).
void appendEscaped(std::string& bytes, char escaped) {
    switch (escaped) {
    case '0': bytes.push_back('\0'); break;
    case 'b': bytes.push_back('\b'); break;
    case 'n': bytes.push_back('\n'); break;
    case 'r': bytes.push_back('\r'); break;
    case 't': bytes.push_back('\t'); break;
    case 'Z': bytes.push_back('\x1A'); break;
    case '%':
    case '_': bytes.push_back('\\'); bytes.push_back(escaped); break;
    default: bytes.push_back(escaped); break;
    }
}

class LiteralRewriter {
public:
    LiteralRewriter(std::string_view sql, const LiteralRules& rules) : sql_(sql), rules_(rules) {}

    std::size_t markers() const { return markers_; }

    std::string run() {
        while (pos_ < sql_.size()) {
            const char ch = sql_[pos_];
            if (isStringQuote(ch)) literalRun();
            else if (ch == '`' || ch == '"') quotedName(ch);
            else if (ch == '#' || (ch == '-' && startsDashComment())) skipLineComment();
            else if (ch == '/' && sql_.substr(pos_, 2) == "/*") comment();
            else plainByte();
        }
        out_.append(sql_.substr(copied_));
        return std::move(out_);
    }

private:
    bool isStringQuote(char ch) const { return ch == '\'' || (ch == '"' && !rules_.ansiQuotes); }

    bool startsDashComment() const {
        return sql_.substr(pos_, 2) == "--" &&
               (pos_ + 2 >= sql_.size() || static_cast<unsigned char>(sql_[pos_ + 2]) <= ' ');
    }

    [[noreturn]] void refuse(std::size_t at, const char* where) const {
        throw UnsendableBytes(at, std::string("bytes that are not UTF-8 ") + where +
                                      " (only string literals can carry them)");
    }

    // One byte of names, keywords and comments: a multibyte character must be whole.
    void checkedByte(const char* where) {
        if (static_cast<unsigned char>(sql_[pos_]) < 0x80) {
            ++pos_;
            return;
        }
        const std::size_t length = utf8SequenceLength(sql_, pos_);
        if (length == 0) refuse(pos_, where);
        pos_ += length;
    }

    void plainByte() {
        if (sql_[pos_] == '?') ++markers_;
        checkedByte("outside a string literal");
    }

    void quotedName(char quote) {
        ++pos_;
        while (pos_ < sql_.size()) {
            if (sql_[pos_] == quote) {
                if (pos_ + 1 < sql_.size() && sql_[pos_ + 1] == quote) {
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return;
            }
            checkedByte("in a quoted name");
        }
    }

    void skipLineComment() {
        while (pos_ < sql_.size() && sql_[pos_] != '\n') checkedByte("in a comment");
    }

    // "/*!" and "/*M!" hold statement text, which is scanned as such.
    void comment() {
        if (sql_.substr(pos_, 3) == "/*!" || sql_.substr(pos_, 4) == "/*M!") {
            pos_ += sql_[pos_ + 2] == '!' ? 3 : 4;
            return;
        }
        pos_ += 2;
        while (pos_ < sql_.size() && sql_.substr(pos_, 2) != "*/") checkedByte("in a comment");
        pos_ = std::min(sql_.size(), pos_ + 2);
    }

    // Reads one literal from its opening quote; appends the bytes it stands
    // for. False when it is not closed.
    bool readLiteral(std::string& bytes) {
        const char quote = sql_[pos_++];
        while (pos_ < sql_.size()) {
            const char ch = sql_[pos_];
            if (ch == '\\' && !rules_.noBackslashEscapes && pos_ + 1 < sql_.size()) {
                appendEscaped(bytes, sql_[pos_ + 1]);
                pos_ += 2;
            } else if (ch == quote) {
                if (pos_ + 1 < sql_.size() && sql_[pos_ + 1] == quote) {
                    bytes.push_back(quote);
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return true;
            } else {
                bytes.push_back(ch);
                ++pos_;
            }
        }
        return false;
    }

    // Literals separated by blanks only, which the server joins into one.
    void literalRun() {
        const std::size_t start = pos_;
        std::string bytes;
        bool closed = true;
        std::size_t end = pos_;
        while (true) {
            closed = readLiteral(bytes);
            end = pos_;
            if (!closed) break;
            std::size_t next = pos_;
            while (next < sql_.size() && isBlank(sql_[next])) ++next;
            if (next >= sql_.size() || !isStringQuote(sql_[next])) break;
            pos_ = next;
        }
        pos_ = end;
        if (isValidUtf8(sql_.substr(start, end - start))) return;
        if (!closed) refuse(start, "in a string literal that is not closed");
        out_.append(sql_.substr(copied_, start - copied_));
        out_ += introducerFor(start);
        out_ += "X'";
        appendHexDigits(out_, bytes);
        out_ += "'";
        copied_ = end;
    }

    // The introducer to write before the hexadecimal literal (with a blank
    // where the literal followed a word directly).
    std::string introducerFor(std::size_t literalStart) const {
        std::size_t wordEnd = literalStart;
        while (wordEnd > 0 && isBlank(sql_[wordEnd - 1])) --wordEnd;
        std::size_t wordStart = wordEnd;
        while (wordStart > 0 && isWordByte(sql_[wordStart - 1])) --wordStart;
        const bool adjacent = wordEnd == literalStart && wordStart < wordEnd;
        if (wordStart < wordEnd && sql_[wordStart] == '_') return adjacent ? " " : "";
        // N'...', X'...', B'...' and the like: no hexadecimal form of these is the same value.
        if (adjacent) refuse(literalStart, "in a literal with a prefix other than a character set introducer");
        const std::string& charset = rules_.connectionCharset;
        if (charset.empty() || equalsIgnoreCase(charset, "utf8mb3") || equalsIgnoreCase(charset, "utf8mb4") ||
            equalsIgnoreCase(charset, "utf8")) {
            return "_binary ";
        }
        return "_" + charset + " ";
    }

    static bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }

    std::string_view sql_;
    const LiteralRules& rules_;
    std::size_t pos_ = 0;
    std::size_t copied_ = 0; // sql_ before this is in out_
    std::size_t markers_ = 0;
    std::string out_;
};

} // namespace

LiteralRules LiteralRules::fromSession(std::string_view sqlMode, std::string connectionCharset) {
    LiteralRules rules;
    rules.ansiQuotes = hasWord(sqlMode, "ANSI_QUOTES") || hasWord(sqlMode, "ANSI");
    rules.noBackslashEscapes = hasWord(sqlMode, "NO_BACKSLASH_ESCAPES");
    rules.connectionCharset = std::move(connectionCharset);
    return rules;
}

std::string withHexLiterals(std::string_view statement, const LiteralRules& rules) {
    return LiteralRewriter(statement, rules).run();
}

} // namespace tolqsh

namespace tolqsh {

std::size_t countParameterMarkers(std::string_view statement, const LiteralRules& rules) {
    LiteralRewriter scan(statement, rules);
    scan.run();
    return scan.markers();
}

} // namespace tolqsh
