/*
 * Opening, sizing, moving and reading follow one pattern: make the system call, set a pending
 * failure if it did not succeed, then call check_operation before the result is used. Stamps stay
 * outside that pattern: a refused stamp is an empty optional, and changed_since then answers
 * false. An open file is sized, stamped, read and stamped again through the same handle, so the
 * two stamps bracket the reads.
 */
#include "file_rules.h"

#include <algorithm>
#include <string>

#include "failure/exit_status.h"
#include "failure/operation_check.h"
#include "failure/os_failure.h"
#include "failure/standard_error.h"
#include "messages.h"

namespace kestran {

using failure::check_operation;
using failure::os_failure;
using failure::set_pending_failure;

bool path_exists(const os::PathText& path) {
    return os::names_existing_file(path);
}

os::ReadOnlyFile open_existing_for_reading(const os::PathText& path) {
    os::ReadOnlyFile file = os::ReadOnlyFile::open_existing(path);
    // The system's error is taken directly after the failed open, before another call can replace
    // it.
    if (!file.is_open()) set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
    return file;
}

os::ReadOnlyFile open_rv_for_reading(const os::PathText& path) {
    os::ReadOnlyFile file = os::ReadOnlyFile::open_existing_without_waiting(path);
    if (!file.is_open()) set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
    return file;
}

std::int64_t whole_record_count(const os::ReadOnlyFile& file, int record_size) {
    std::uint64_t size = 0;
    if (!file.size_in_bytes(size)) set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
    // Integer division drops a partial record: 100 bytes at 39 a record give 2. record_size must
    // be above zero.
    return static_cast<std::int64_t>(size / static_cast<std::uint64_t>(record_size));
}

std::int64_t whole_record_count(const os::ReadOnlyFile& file, int record_size, bool& regular) {
    std::uint64_t size = 0;
    if (!file.size_in_bytes(size, regular))
        set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
    return static_cast<std::int64_t>(size / static_cast<std::uint64_t>(record_size));
}

std::uint64_t bytes_to_read(const os::ReadOnlyFile& file, bool from_position, bool& regular) {
    std::uint64_t size = 0;
    if (!file.size_in_bytes(size, regular))
        set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
    if (!regular || !from_position) return size;
    std::uint64_t position = 0;
    if (!file.read_position(position)) set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
    // The subtraction is unsigned, so a position past the end must give 0 and not wrap: of 390
    // bytes, position 78 leaves 312, position 400 leaves none.
    return position < size ? size - position : 0;
}

std::optional<os::FileStamp> stamp_of(const os::ReadOnlyFile& file) {
    os::FileStamp stamp;
    if (!file.is_open() || !file.stamp(stamp)) return std::nullopt;
    return stamp;
}

bool written_between(const os::FileStamp& before, const os::FileStamp& after) {
    // The change time counts only while the link count stands still: a removal that takes links
    // from 1 to 0 is no write, but a new change time with 1 link both times is.
    return before.device != after.device || before.index != after.index ||
           before.size != after.size || !std::ranges::equal(before.modified, after.modified) ||
           (before.links == after.links && !std::ranges::equal(before.changed, after.changed));
}

bool changed_since(const os::ReadOnlyFile& file, const std::optional<os::FileStamp>& before) {
    if (!before) return false;
    const std::optional<os::FileStamp> after = stamp_of(file);
    return after && written_between(*before, *after);
}

os::ReadOnlyFile open_standard_input() {
    os::ReadOnlyFile file = os::ReadOnlyFile::standard_input();
    if (!file.is_open()) {
        // Kept before the closed check and the message below, since either may overwrite the
        // system's last error.
        const os::SystemError error = os::last_system_error();
        if (os::ReadOnlyFile::standard_input_closed())
            failure::write_error_line(standard_input_closed);
        set_pending_failure(os_failure(error));
    } else if (file.is_directory()) {
        // The first read fails and reports it; this line says why.
        failure::write_error_line(standard_input_directory);
    }
    check_operation();
    return file;
}

int report_not_found(const os::PathText& path) {
    std::string line(not_found_message);
    line += not_found_before_path;
    if (path.empty())
        line += empty_path;
    else
        line += os::text_of_path(path);
    failure::write_error_line(line);
    // No pending failure is set here; the run ends with this status only if the caller passes it
    // on.
    return failure::exit_not_found;
}

void move_to_record(const os::ReadOnlyFile& file, std::int64_t record_number, int record_size) {
    // Records count from 0, so record 3 of 39 bytes starts at byte 117; a negative number would
    // wrap to a huge offset.
    if (!file.move_to(static_cast<std::uint64_t>(record_number) *
                      static_cast<std::uint64_t>(record_size)))
        set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
}

void read_record_at(const os::ReadOnlyFile& file, std::int64_t record_number, int record_size,
                    unsigned char* bytes) {
    const std::int64_t delivered = file.read_at(
        static_cast<std::uint64_t>(record_number) * static_cast<std::uint64_t>(record_size), bytes,
        static_cast<std::size_t>(record_size));
    // Any count but the full record fails the same way, be it 0 at the end or 20 of 39 bytes.
    if (delivered != record_size) set_pending_failure(failure::read_past_end_of_file);
    check_operation();
}

}  // namespace kestran
