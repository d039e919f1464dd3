#include "failure/standard_error.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "os/system.h"

namespace kestran::failure {
namespace {

// Columns covered by the status line shown, 0 when none is.
std::size_t status_width = 0;

void write_to_standard_error(const char* bytes, std::size_t count) {
    // Lost when it fails: standard error is the last channel there is.
    (void)os::write_bytes(os::Channel::standard_error, bytes, count);
}

}  // namespace

void show_status_line(std::string_view text, std::size_t room) {
    room = std::min(room, status_line_capacity);
    text = text.substr(0, room);
    char line[1 + status_line_capacity];
    line[0] = '\r';
    std::memcpy(line + 1, text.data(), text.size());
    // Blanks over what the previous line leaves, but never past the room: on a terminal
    // made narrower they would wrap.
    const std::size_t width = std::min(std::max(text.size(), status_width), room);
    std::memset(line + 1 + text.size(), ' ', width - text.size());
    os::blank_line_on_interruption(os::Channel::standard_error, static_cast<int>(width));
    write_to_standard_error(line, 1 + width);
    status_width = text.size();
}

void erase_status_line() {
    if (status_width == 0) return;
    char line[1 + status_line_capacity + 1];
    line[0] = '\r';
    std::memset(line + 1, ' ', status_width);
    line[1 + status_width] = '\r';
    write_to_standard_error(line, status_width + 2);
    status_width = 0;
    os::blank_line_on_interruption(os::Channel::standard_error, 0);
}

void write_error_line(std::string_view line) {
    erase_status_line();
    if (line.size() > error_line_capacity) {
        // A line that names a long path: kept whole, still in one write.
        std::string whole(line);
        whole += "\r\n";
        write_to_standard_error(whole.data(), whole.size());
        return;
    }
    char bytes[error_line_capacity + 2];
    std::memcpy(bytes, line.data(), line.size());
    bytes[line.size()] = '\r';
    bytes[line.size() + 1] = '\n';
    write_to_standard_error(bytes, line.size() + 2);
}

}  // namespace kestran::failure
