#pragma once
// Where rows are gathered before they leave through a sink, standard output's one write per
// row. Bytes of a failed write are dropped, never written again; the failure it raises is
// "Disk Full".
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "failure/operation_check.h"
#include "output/held_output.h"

namespace kestran::output {

// `Sink` has `bool write(const char* bytes, std::size_t count)`, true when every byte was
// taken. Every line end writes out.
template <class Sink, std::size_t buffer_capacity>
class RowOutput {
  public:
    static constexpr std::size_t capacity = buffer_capacity;

    constexpr explicit RowOutput(Sink sink) : sink_(sink) {}

    void put(std::string_view text) {
        if (text.size() > capacity - length_) [[unlikely]] {
            put_in_pieces(text);
            return;
        }
        // One copy and one update of the length: stored a byte at a time, each byte could
        // alias the length, which then goes back to memory after every character.
        std::memcpy(buffer_ + length_, text.data(), text.size());
        length_ += text.size();
    }

    void put(char c) {
        if (length_ == capacity) [[unlikely]]
            write_out();
        buffer_[length_++] = c;
    }

    // CR LF, then out.
    void end_line() {
        put('\r');
        put('\n');
        write_out();
    }

    // One write of all held bytes; a refused or short write fails with "Disk Full".
    void write_out() {
        if (!write_out_held_bytes()) failure::set_pending_failure(failure::disk_full);
        failure::check_operation();
    }

    bool write_out_held_bytes() {
        if (length_ == 0) return true;
        const std::size_t length = length_;
        length_ = 0;
        return sink_.write(buffer_, length);
    }

    // This output as the running thread's, for set_thread_output.
    HeldOutput as_held() {
        return {this, [](void* output) {
                    return static_cast<RowOutput*>(output)->write_out_held_bytes();
                }};
    }

  private:
    void put_in_pieces(std::string_view text) {
        while (!text.empty()) {
            if (length_ == capacity) write_out();
            const std::size_t piece = std::min(text.size(), capacity - length_);
            std::memcpy(buffer_ + length_, text.data(), piece);
            length_ += piece;
            text.remove_prefix(piece);
        }
    }

    Sink sink_;
    std::size_t length_ = 0;
    char buffer_[capacity]{};
};

}  // namespace kestran::output
