#include "failure/failure_code.h"

namespace kestran::failure {

std::string_view failure_message(FailureCode code, MessageBuffer& buffer) {
    switch (code) {
        case 2: return "File not found";
        case 3: return "Invalid filename";
        case 4: return "Too many open files";
        case 5: return "Access denied";
        case 6: return "Invalid file handle";
        case 15: return "Invalid drive specified";
        case 100: return "Read past end of file";
        case 101: return "Disk Full";
        case 102: return "File not assigned";
        case 103: return "File not open";
        case 104: return "File not open for input";
        case 105: return "File not open for output";
        case 106: return "Invalid input";
        default: break;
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
    for (unsigned rest = code; rest != 0 || count < 3; rest /= 10) digits[count++] = char('0' + rest % 10);
    while (count > 0) buffer[length++] = digits[--count];
    return {buffer.data(), length};
}

}  // namespace kestran::failure
