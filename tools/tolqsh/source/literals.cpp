#include "literals.hpp"

#include "text.hpp"

#include <sqlscan/scanner.hpp>

namespace tolqsh {

namespace {

using sqlscan::Context;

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

const char* placeOf(Context context) {
    switch (context) {
    case Context::Backtick:
    case Context::DoubleQuote: return "in a quoted name";
    case Context::LineComment:
    case Context::BlockComment: return "in a comment";
    default: return "outside a string literal";
    }
}

// Walks the statement with the shared scanner; string literals are read
// here, everything else only checked to be UTF-8.
class LiteralRewriter {
public:
    LiteralRewriter(std::string_view sql, const LiteralRules& rules)
        : sql_(sql), rules_(rules), scan_{!rules.noBackslashEscapes, rules.ansiQuotes} {}

    std::size_t markers() const { return markers_; }

    std::string run() {
        Context context = Context::Code;
        while (pos_ < sql_.size()) {
            if (context == Context::Code) {
                if (isStringQuote(sql_[pos_])) {
                    literalRun();
                    continue;
                }
                if (sql_[pos_] == '?') ++markers_;
            }
            checkCharacter(context);
            const sqlscan::Step next = *sqlscan::step(sql_, pos_, context, true, scan_);
            // "/*!" and "/*M!" hold statement text, which is scanned as such.
            if (context == Context::Code && next.executable) {
                pos_ = sqlscan::afterExecutableOpener(sql_, pos_);
                continue;
            }
            context = next.next;
            pos_ += next.length;
        }
        out_.append(sql_.substr(copied_));
        return std::move(out_);
    }

private:
    bool isStringQuote(char ch) const { return ch == '\'' || (ch == '"' && !rules_.ansiQuotes); }

    [[noreturn]] void refuse(std::size_t at, const char* where) const {
        throw UnsendableBytes(at, std::string("bytes that are not UTF-8 ") + where +
                                      " (only string literals can carry them)");
    }

    // Names, keywords and comments: a multibyte character must be whole.
    void checkCharacter(Context context) {
        if (pos_ < checkedUpTo_ || static_cast<unsigned char>(sql_[pos_]) < 0x80) return;
        const std::size_t length = utf8SequenceLength(sql_, pos_);
        if (length == 0) refuse(pos_, placeOf(context));
        checkedUpTo_ = pos_ + length;
    }

    // Steps over one literal from its opening quote, appending the bytes it
    // stands for. False when it is not closed.
    bool readLiteral(std::string& bytes) {
        const std::size_t start = pos_;
        Context context = sqlscan::step(sql_, pos_, Context::Code, true, scan_)->next;
        pos_ += 1;
        while (pos_ < sql_.size()) {
            const sqlscan::Step next = *sqlscan::step(sql_, pos_, context, true, scan_);
            if (next.next == Context::Code) {
                decode(sql_.substr(start + 1, pos_ - start - 1), bytes);
                pos_ += next.length;
                return true;
            }
            pos_ += next.length;
        }
        return false;
    }

    void decode(std::string_view content, std::string& bytes) const {
        for (std::size_t i = 0; i < content.size(); ++i) {
            if (content[i] == '\\' && !rules_.noBackslashEscapes && i + 1 < content.size()) {
                appendEscaped(bytes, content[++i]);
            } else {
                bytes.push_back(content[i]);
            }
        }
    }

    // Literals separated by blanks only, which the server joins into one; a
    // quote right after the closing one is a doubled quote.
    void literalRun() {
        const std::size_t start = pos_;
        std::string bytes;
        bool closed = true;
        while (true) {
            closed = readLiteral(bytes);
            if (!closed) break;
            std::size_t next = pos_;
            while (next < sql_.size() && sqlscan::isBlank(sql_[next])) ++next;
            if (next >= sql_.size() || !isStringQuote(sql_[next])) break;
            if (next == pos_) bytes.push_back(sql_[next]);
            pos_ = next;
        }
        if (isValidUtf8(sql_.substr(start, pos_ - start))) return;
        if (!closed) refuse(start, "in a string literal that is not closed");
        out_.append(sql_.substr(copied_, start - copied_));
        out_ += introducerFor(start);
        out_ += "X'";
        appendHexDigits(out_, bytes);
        out_ += "'";
        copied_ = pos_;
    }

    // The introducer to write before the hexadecimal literal (with a blank
    // where the literal followed a word directly).
    std::string introducerFor(std::size_t literalStart) const {
        std::size_t wordEnd = literalStart;
        while (wordEnd > 0 && sqlscan::isBlank(sql_[wordEnd - 1])) --wordEnd;
        std::size_t wordStart = wordEnd;
        while (wordStart > 0 && sqlscan::isWordByte(sql_[wordStart - 1])) --wordStart;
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

    std::string_view sql_;
    const LiteralRules& rules_;
    sqlscan::Rules scan_;
    std::size_t pos_ = 0;
    std::size_t checkedUpTo_ = 0; // bytes before this are known to be whole characters
    std::size_t copied_ = 0;      // sql_ before this is in out_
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
