#include "failure/standard_output.h"

#include <cstring>

#include "failure/operation_check.h"

namespace kestran::failure {

void StandardOutput::put_in_pieces(std::string_view text) {
    while (!text.empty()) {
        if (length_ == capacity) write_out();
        const std::size_t piece = std::min(text.size(), capacity - length_);
        std::memcpy(buffer_ + length_, text.data(), piece);
        length_ += piece;
        text.remove_prefix(piece);
    }
}

bool StandardOutput::write_out_held_bytes() {
    if (length_ == 0) return true;
    const std::size_t length = length_;
    length_ = 0;
    return os::write_bytes(channel_, buffer_, length);
}

void StandardOutput::write_out() {
    if (!write_out_held_bytes()) set_pending_failure(disk_full);
    check_operation();
}

StandardOutput& standard_output() {
    constinit static StandardOutput channel(os::Channel::standard_output);
    return channel;
}

}  // namespace kestran::failure
