#include "file_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "failure/operation_check.h"

namespace kestran {

using failure::check_operation;
using failure::set_pending_failure;

bool path_exists(const char* path) {
    struct stat entry;
    return path[0] != '\0' && ::stat(path, &entry) == 0 && !S_ISDIR(entry.st_mode);
}

int open_existing_for_reading(const char* path) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) set_pending_failure(failure::failure_code_for_os_error(errno));
    check_operation();
    return descriptor;
}

std::int64_t whole_record_count(int descriptor, int record_size) {
    struct stat entry;
    if (::fstat(descriptor, &entry) != 0) set_pending_failure(failure::failure_code_for_os_error(errno));
    check_operation();
    return static_cast<std::int64_t>(entry.st_size) / record_size;
}

void read_record_at(int descriptor, std::int64_t record_number, int record_size,
                    unsigned char* bytes) {
    const ssize_t delivered =
        ::pread(descriptor, bytes, static_cast<std::size_t>(record_size),
                static_cast<off_t>(record_number) * record_size);
    if (delivered != record_size) set_pending_failure(failure::read_past_end_of_file);
    check_operation();
}

}  // namespace kestran
