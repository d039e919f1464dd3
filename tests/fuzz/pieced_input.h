#pragma once
// A stream handed to the process as its standard input in pieces of chosen sizes: the reader
// under test meets records cut across its reads exactly where the input says, whatever the
// timing. A Unix socket of SOCK_SEQPACKET keeps each write as one read (no pipe does: it
// joins and splits writes as the reader comes), and a writer thread feeds it, so a stream
// larger than the socket's buffer still passes. libFuzzer's timer signal would interrupt a
// blocked read, which kestran itself never meets (its handlers restart reads), so the reader
// blocks that signal while the writer takes it.
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "harness_support.h"
#include "input_layouts.h"

namespace kestran::fuzz {

// The sizes of the pieces, cycled, by the layout of pieced_input (input_layouts.h); the rest
// of the input is the stream.
inline std::vector<std::size_t> take_piece_sizes(InputReader& input) {
    const auto count = static_cast<int>(input.take(1) % pieced_input::most_sizes);
    std::vector<std::size_t> sizes;
    for (int i = 0; i < count; ++i) {
        const auto size = static_cast<std::size_t>(input.take(1));
        sizes.push_back(size == 0 ? pieced_input::largest_piece : size);
    }
    if (sizes.empty()) sizes.push_back(pieced_input::largest_piece);
    return sizes;
}

class PiecedStandardInput {
  public:
    PiecedStandardInput(std::span<const std::uint8_t> stream, std::vector<std::size_t> sizes)
        : saved_input_(::dup(STDIN_FILENO)) {
        int ends[2];
        if (saved_input_ < 0 || ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0 ||
            ::dup2(ends[0], STDIN_FILENO) < 0)
            fail("cannot make the pieced standard input");
        ::close(ends[0]);
        sigset_t timer;
        sigemptyset(&timer);
        sigaddset(&timer, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &timer, &saved_mask_);
        writer_ = std::thread([stream, sizes = std::move(sizes), end = ends[1], timer] {
            pthread_sigmask(SIG_UNBLOCK, &timer, nullptr);
            std::size_t at = 0;
            for (std::size_t turn = 0; at < stream.size(); ++turn) {
                std::size_t piece = sizes[turn % sizes.size()];
                if (piece > stream.size() - at) piece = stream.size() - at;
                ssize_t written;
                do written = ::write(end, stream.data() + at, piece);
                while (written < 0 && errno == EINTR);
                if (written != static_cast<ssize_t>(piece))
                    fail("the pieced standard input took less than a piece");
                at += piece;
            }
            ::close(end);  // the reader then meets the end of its input
        });
    }
    ~PiecedStandardInput() {
        writer_.join();
        ::dup2(saved_input_, STDIN_FILENO);
        ::close(saved_input_);
        pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    }
    PiecedStandardInput(const PiecedStandardInput&) = delete;
    PiecedStandardInput& operator=(const PiecedStandardInput&) = delete;

  private:
    int saved_input_;
    sigset_t saved_mask_;
    std::thread writer_;
};

}  // namespace kestran::fuzz
