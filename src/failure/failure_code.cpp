/*
 * Finds the message for a failure code in the table, or else builds the numbered form in the
 * caller's buffer.
 */
#include "failure/failure_code.h"

namespace kestran::failure {

static_assert(unknown_failure_prefix.size() + 5 <= MessageBuffer{}.size(),
              "the unknown form of code 65535 must fit the buffer");

std::string_view failure_message(FailureCode code, MessageBuffer& buffer) {
    for (const FailureMessage& known : failure_messages)
        if (known.code == code) return known.message;
    return unknown_failure_message(code, buffer);
}

std::string_view failure_message(FailureCode code, bool unnamed_os_error, MessageBuffer& buffer) {
    return unnamed_os_error ? unknown_failure_message(code, buffer) : failure_message(code, buffer);
}

std::string_view unknown_failure_message(FailureCode code, MessageBuffer& buffer) {
    std::size_t length = unknown_failure_prefix.copy(buffer.data(), unknown_failure_prefix.size());
    char digits[5];
    int count = 0;
    // The digits come out lowest first and are copied back in reverse; the count test pads to
    // three, so 5 gives 005, and 65535 just fills the array.
    for (unsigned rest = code; rest != 0 || count < 3; rest /= 10)
        digits[count++] = char('0' + rest % 10);
    while (count > 0) buffer[length++] = digits[--count];
    // The view is valid only while the buffer is.
    return {buffer.data(), length};
}

}  // namespace kestran::failure
