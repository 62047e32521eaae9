#include "splitter.hpp"

#include "text.hpp"

namespace tolqsh {

namespace {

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
    if (inCommand_) {
        emit(Piece::Kind::Command, buffer_.size());
    } else if (hasContent_) {
        emit(Piece::Kind::Statement, buffer_.size());
    }
    context_ = sqlscan::Context::Code;
    inCommand_ = false;
    hasContent_ = false;
    buffer_.clear();
    position_ = pieceStart_ = 0;
    return take();
}

bool StatementSplitter::pending() const {
    return hasContent_ || inCommand_ ||
           (context_ != sqlscan::Context::Code && context_ != sqlscan::Context::LineComment);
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
        const std::size_t taken = inCommand_                             ? scanCommand()
                                  : context_ == sqlscan::Context::Code ? scanCode(atEnd)
                                                                       : scanElement(atEnd);
        if (taken == 0) return;
        advance(taken);
        // Blanks and comments before a statement are not part of its text.
        if (!inCommand_ && context_ == sqlscan::Context::Code && !hasContent_ && pieceStart_ < position_) {
            pieceStart_ = position_;
        }
    }
}

std::size_t StatementSplitter::scanCommand() {
    if (buffer_[position_] == '\n') {
        emit(Piece::Kind::Command, position_);
        inCommand_ = false;
        startNext(position_ + 1);
    }
    return 1;
}

std::size_t StatementSplitter::scanCode(bool atEnd) {
    const char ch = buffer_[position_];
    if (sqlscan::isBlank(ch)) return 1;
    if (ch == ';') {
        if (hasContent_) emit(Piece::Kind::Statement, position_);
        startNext(position_ + 1);
        return 1;
    }
    if (ch == '\\' && !hasContent_) {
        inCommand_ = true;
        pieceStart_ = position_;
        pieceLine_ = line_;
        return 1;
    }
    return scanElement(atEnd);
}

std::size_t StatementSplitter::scanElement(bool atEnd) {
    const std::optional<sqlscan::Step> step = sqlscan::step(buffer_, position_, context_, atEnd);
    if (!step) return 0;
    const bool opensComment = step->next == sqlscan::Context::LineComment || step->next == sqlscan::Context::BlockComment;
    // An executable comment is text the server runs.
    if (context_ == sqlscan::Context::Code && (!opensComment || step->executable)) beginContent();
    context_ = step->next;
    return step->length;
}

void StatementSplitter::advance(std::size_t bytes) {
    for (std::size_t i = 0; i < bytes && position_ < buffer_.size(); ++i) {
        if (buffer_[position_] == '\n') ++line_;
        ++position_;
    }
}

void StatementSplitter::beginContent() {
    if (hasContent_) return;
    hasContent_ = true;
    pieceStart_ = position_;
    pieceLine_ = line_;
}

std::vector<Piece> splitStatements(std::string_view text) {
    StatementSplitter splitter;
    splitter.feed(text);
    std::vector<Piece> pieces = splitter.take();
    for (Piece& piece : splitter.finish()) pieces.push_back(std::move(piece));
    return pieces;
}

} // namespace tolqsh
