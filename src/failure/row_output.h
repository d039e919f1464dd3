#pragma once
// Where rows are gathered before they leave: standard output, one write per row, or a part's
// scratch file, many rows per write. Bytes of a failed write are dropped, never written again;
// the failure it raises is "Disk Full".
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "failure/operation_check.h"

namespace kestran::failure {

// The row output of the running thread, whose held bytes a failure writes out first: the
// fields of a row before a failed lookup are out before the report, as they would be had
// each field left on its own. A plain pair, not a virtual call: the failure path may run
// where nothing else can be asked of the process (no descriptor left).
struct HeldOutput {
    void* output = nullptr;
    bool (*write_out_held_bytes)(void* output) = nullptr;
};

// `Sink` has `bool write(const char* bytes, std::size_t count)`, true when every byte was
// taken. `row_room` 0: every line end writes out; else a line end writes out only once less
// than that room is left, so a row never leaves in two writes.
template <class Sink, std::size_t buffer_capacity, std::size_t row_room>
class RowOutput {
  public:
    static constexpr std::size_t capacity = buffer_capacity;
    static_assert(row_room <= capacity);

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

    // CR LF, then out, as row_room says.
    void end_line() {
        put('\r');
        put('\n');
        if (row_room == 0 || capacity - length_ < row_room) write_out();
    }

    // One write of all held bytes; a refused or short write fails with "Disk Full".
    void write_out() {
        if (!write_out_held_bytes()) set_pending_failure(disk_full);
        check_operation();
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

// Writes out what the running thread's row output holds (standard output's until a part's
// thread names its own); says whether that worked, without raising.
bool write_out_thread_output();
void set_thread_output(HeldOutput output);

}  // namespace kestran::failure
