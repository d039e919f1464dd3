#include "failure/failure_code.h"

namespace kestran::failure {

std::string_view failure_message(FailureCode code, MessageBuffer& buffer) {
    switch (code) {
        case file_not_found:
            return "File not found";
        case invalid_filename:
            return "Invalid filename";
        case too_many_open_files:
            return "Too many open files";
        case access_denied:
            return "Access denied";
        case invalid_file_handle:
            return "Invalid file handle";
        case invalid_drive:
            return "Invalid drive specified";
        case read_past_end_of_file:
            return "Read past end of file";
        case disk_full:
            return "Disk Full";
        case file_not_assigned:
            return "File not assigned";
        case file_not_open:
            return "File not open";
        case file_not_open_for_input:
            return "File not open for input";
        case file_not_open_for_output:
            return "File not open for output";
        case invalid_input:
            return "Invalid input";
        default:
            break;
    }
    return unknown_failure_message(code, buffer);
}

std::string_view failure_message(FailureCode code, bool unnamed_os_error, MessageBuffer& buffer) {
    return unnamed_os_error ? unknown_failure_message(code, buffer) : failure_message(code, buffer);
}

std::string_view unknown_failure_message(FailureCode code, MessageBuffer& buffer) {
    constexpr std::string_view prefix = "Unknown Run-Time error : ";
    std::size_t length = prefix.copy(buffer.data(), prefix.size());
    char digits[5];
    int count = 0;
    for (unsigned rest = code; rest != 0 || count < 3; rest /= 10)
        digits[count++] = char('0' + rest % 10);
    while (count > 0) buffer[length++] = digits[--count];
    return {buffer.data(), length};
}

}  // namespace kestran::failure
