#include "splitter.hpp"

#include "text.hpp"

namespace tolqsh {

namespace {

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }

// "--" starts a comment only when a blank or control character follows.
bool startsDashComment(char next) { return static_cast<unsigned char>(next) <= ' '; }

// Drops one unquoted semicolon (and the blanks before it) from the end of a command.
std::string withoutTrailingSemicolon(std::string command) {
    bool quoted = false;
    std::size_t lastUnquotedSemicolon = std::string::npos;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '\'') quoted = !quoted;
        else if (command[i] == ';' && !quoted) lastUnquotedSemicolon = i;
    }
    if (lastUnquotedSemicolon != std::string::npos && lastUnquotedSemicolon == command.size() - 1) {
        command.pop_back();
        return trimmed(command);
    }
    return command;
}

} // namespace

void StatementSplitter::feed(std::string_view text) {
    buffer_.append(text);
    scan(false);
}

std::vector<Piece> StatementSplitter::take() {
    std::vector<Piece> pieces;
    pieces.swap(done_);
    // Scanned text that no piece needs any more is dropped, so a long script
    // does not accumulate in memory.
    if (pieceStart_ > 0 && pieceStart_ <= position_) {
        buffer_.erase(0, pieceStart_);
        position_ -= pieceStart_;
        pieceStart_ = 0;
    }
    return pieces;
}

std::vector<Piece> StatementSplitter::finish() {
    scan(true);
    if (state_ == State::Command) {
        emit(Piece::Kind::Command, buffer_.size());
    } else if (hasContent_) {
        emit(Piece::Kind::Statement, buffer_.size());
    }
    state_ = State::Normal;
    hasContent_ = false;
    buffer_.clear();
    position_ = pieceStart_ = 0;
    return take();
}

bool StatementSplitter::pending() const {
    return hasContent_ || (state_ != State::Normal && state_ != State::LineComment);
}

void StatementSplitter::emit(Piece::Kind kind, std::size_t end) {
    Piece piece;
    piece.kind = kind;
    piece.line = pieceLine_;
    piece.text = trimmed(std::string_view(buffer_).substr(pieceStart_, end - pieceStart_));
    if (kind == Piece::Kind::Command) piece.text = withoutTrailingSemicolon(std::move(piece.text));
    done_.push_back(std::move(piece));
}

void StatementSplitter::startNext(std::size_t at) {
    pieceStart_ = at;
    hasContent_ = false;
}

void StatementSplitter::scan(bool atEnd) {
    while (position_ < buffer_.size()) {
        const char ch = buffer_[position_];
        const bool haveNext = position_ + 1 < buffer_.size();
        // Decisions that look one byte ahead wait for more input, unless there is none.
        const auto needNext = [&] { return !haveNext && !atEnd; };
        const char next = haveNext ? buffer_[position_ + 1] : '\0';
        std::size_t step = 1;

        switch (state_) {
        case State::Normal:
            if (isBlank(ch)) break;
            if (ch == ';') {
                if (hasContent_) emit(Piece::Kind::Statement, position_);
                startNext(position_ + 1);
                break;
            }
            if (ch == '\\' && !hasContent_) {
                state_ = State::Command;
                pieceStart_ = position_;
                pieceLine_ = line_;
                break;
            }
            if (ch == '#' || ch == '-' || ch == '/') {
                if ((ch == '-' || ch == '/') && needNext()) return;
                if (ch == '#' || (ch == '-' && next == '-')) {
                    // "--" needs one more byte to tell a comment from two minus signs.
                    if (ch == '-' && position_ + 2 >= buffer_.size() && !atEnd) return;
                    const char afterDashes = position_ + 2 < buffer_.size() ? buffer_[position_ + 2] : '\n';
                    if (ch == '#' || startsDashComment(afterDashes)) {
                        state_ = State::LineComment;
                        step = ch == '#' ? 1 : 2;
                        break;
                    }
                }
                if (ch == '/' && next == '*') {
                    const std::size_t bang = position_ + 2;
                    if (bang >= buffer_.size() && !atEnd) return;
                    // "/*!" is text the server runs.
                    const bool executable = bang < buffer_.size() && buffer_[bang] == '!';
                    if (executable && !hasContent_) {
                        hasContent_ = true;
                        pieceStart_ = position_;
                        pieceLine_ = line_;
                    }
                    state_ = State::BlockComment;
                    step = 2;
                    break;
                }
            }
            if (!hasContent_) {
                hasContent_ = true;
                pieceStart_ = position_;
                pieceLine_ = line_;
            }
            if (ch == '\'') state_ = State::SingleQuote;
            else if (ch == '"') state_ = State::DoubleQuote;
            else if (ch == '`') state_ = State::Backtick;
            break;

        // A doubled quote closes the literal and opens the next one at once,
        // which splits the same as reading it as one quote character.
        case State::SingleQuote:
            if (ch == '\\') {
                if (needNext()) return;
                step = haveNext ? 2 : 1;
            } else if (ch == '\'') {
                state_ = State::Normal;
            }
            break;

        case State::DoubleQuote:
            if (ch == '"') state_ = State::Normal;
            break;

        case State::Backtick:
            if (ch == '`') state_ = State::Normal;
            break;

        case State::LineComment:
            if (ch == '\n') state_ = State::Normal;
            break;

        case State::BlockComment:
            if (ch == '*') {
                if (needNext()) return;
                if (next == '/') {
                    state_ = State::Normal;
                    step = 2;
                }
            }
            break;

        case State::Command:
            if (ch == '\n') {
                emit(Piece::Kind::Command, position_);
                state_ = State::Normal;
                startNext(position_ + 1);
            }
            break;
        }

        for (std::size_t i = 0; i < step && position_ < buffer_.size(); ++i) {
            if (buffer_[position_] == '\n') ++line_;
            ++position_;
        }
        if (state_ == State::Normal && !hasContent_ && pieceStart_ < position_) pieceStart_ = position_;
    }
}

std::vector<Piece> splitStatements(std::string_view text) {
    StatementSplitter splitter;
    splitter.feed(text);
    std::vector<Piece> pieces = splitter.take();
    for (Piece& piece : splitter.finish()) pieces.push_back(std::move(piece));
    return pieces;
}

} // namespace tolqsh
