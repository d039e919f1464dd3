#include "file_rules.h"

#include "failure/operation_check.h"
#include "failure/os_failure.h"

namespace kestran {

using failure::check_operation;
using failure::os_failure;
using failure::set_pending_failure;

bool path_exists(const os::PathText& path) {
    return os::names_existing_file(path);
}

os::ReadOnlyFile open_existing_for_reading(const os::PathText& path) {
    os::ReadOnlyFile file = os::ReadOnlyFile::open_existing(path);
    if (!file.is_open()) set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
    return file;
}

std::int64_t whole_record_count(const os::ReadOnlyFile& file, int record_size) {
    std::uint64_t size = 0;
    if (!file.size_in_bytes(size)) set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
    return static_cast<std::int64_t>(size / static_cast<std::uint64_t>(record_size));
}

std::int64_t whole_record_count(const os::ReadOnlyFile& file, int record_size, bool& regular) {
    std::uint64_t size = 0;
    if (!file.size_in_bytes(size, regular))
        set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
    return static_cast<std::int64_t>(size / static_cast<std::uint64_t>(record_size));
}

os::ReadOnlyFile open_standard_input() {
    os::ReadOnlyFile file = os::ReadOnlyFile::standard_input();
    if (!file.is_open()) set_pending_failure(os_failure(os::last_system_error()));
    check_operation();
    return file;
}

void move_to_record(const os::ReadOnlyFile& file, std::int64_t record_number, int record_size) {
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
    if (delivered != record_size) set_pending_failure(failure::read_past_end_of_file);
    check_operation();
}

}  // namespace kestran
