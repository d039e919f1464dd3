#include "failure/standard_output.h"

#include <unistd.h>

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
    return ::write(descriptor_, buffer_, length) == static_cast<ssize_t>(length);
}

void StandardOutput::write_out() {
    if (!write_out_held_bytes()) set_pending_failure(disk_full);
    check_operation();
}

StandardOutput& standard_output() {
    constinit static StandardOutput channel(STDOUT_FILENO);
    return channel;
}

}  // namespace kestran::failure
