#include "pager.hpp"

namespace tolqsh {

void PagedOutput::write(std::string_view text) {
    if (!command_.empty()) start();
    // A pager that has quit makes fwrite fail with EPIPE; the rest of the result is dropped.
    if (pipe_) std::fwrite(text.data(), 1, text.size(), pipe_);
    else out_.write(text);
}

void PagedOutput::flush() {
    if (pipe_) std::fflush(pipe_);
    else out_.flush();
}

void PagedOutput::start() {
    const std::string command = std::move(command_);
    command_.clear();
    // What went to the terminal before must show before the pager takes it.
    out_.flush();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousPipeAction_);
    pipe_ = ::popen(command.c_str(), "w");
    if (!pipe_) ::sigaction(SIGPIPE, &previousPipeAction_, nullptr);
}

void PagedOutput::close() {
    command_.clear();
    if (!pipe_) return;
    std::fflush(pipe_);
    ::pclose(pipe_);
    pipe_ = nullptr;
    ::sigaction(SIGPIPE, &previousPipeAction_, nullptr);
}

} // namespace tolqsh
