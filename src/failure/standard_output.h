#pragma once
// The one owner of standard output. A row is gathered here and handed to the operating
// system in one write when its line ends, so every completed row is out before the next
// star is read. Bytes of a failed write are dropped, never written again.
#include <cstddef>
#include <cstring>
#include <string_view>

#include "os/system.h"

namespace kestran::failure {

class StandardOutput {
  public:
    // Longer than any row (longest_row of the row schema), so a row always leaves in one
    // piece.
    static constexpr std::size_t capacity = 1024;

    constexpr explicit StandardOutput(os::Channel channel) : channel_(channel) {}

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

    // CR LF, then everything held goes out.
    void end_line() {
        put('\r');
        put('\n');
        write_out();
    }

    // One write of all held bytes; a refused or short write fails with "Disk Full".
    void write_out();

    // For the failure path: writes out what is held and says whether that worked, without
    // raising.
    bool write_out_held_bytes();

  private:
    void put_in_pieces(std::string_view text);

    os::Channel channel_;
    std::size_t length_ = 0;
    char buffer_[capacity]{};
};

StandardOutput& standard_output();

}  // namespace kestran::failure
