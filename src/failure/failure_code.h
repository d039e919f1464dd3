#pragma once
// Failure codes name the cause of a failed file or console operation; 0 is no failure.
#include <array>
#include <cstdint>
#include <string_view>

namespace kestran::failure {

using FailureCode = std::uint16_t;

inline constexpr FailureCode no_failure = 0;
inline constexpr FailureCode file_not_found = 2;
inline constexpr FailureCode invalid_filename = 3;
inline constexpr FailureCode too_many_open_files = 4;
inline constexpr FailureCode access_denied = 5;
inline constexpr FailureCode invalid_file_handle = 6;
inline constexpr FailureCode invalid_drive = 15;
inline constexpr FailureCode read_past_end_of_file = 100;
inline constexpr FailureCode disk_full = 101;
inline constexpr FailureCode file_not_assigned = 102;
inline constexpr FailureCode file_not_open = 103;
inline constexpr FailureCode file_not_open_for_input = 104;
inline constexpr FailureCode file_not_open_for_output = 105;
inline constexpr FailureCode invalid_input = 106;

// What an open, size query or move that the operating system refused fails with: the code
// of its cause, or for an error without a code of its own the system's number, `unnamed`, so
// it takes the unknown message even when that number equals a named code.
struct OsFailure {
    FailureCode failure_code = no_failure;
    bool unnamed = false;
    friend bool operator==(const OsFailure&, const OsFailure&) = default;
};

// Room for the longest message: "Unknown Run-Time error : 65535".
using MessageBuffer = std::array<char, 40>;

// The message of a code; codes without one of their own take the three-digit unknown form.
std::string_view failure_message(FailureCode code, MessageBuffer& buffer);

// The message of the report's second line: an operating-system number without a code of its
// own takes the unknown form even when it equals a code that has a message (an I/O error
// numbered 5 is not "Access denied").
std::string_view failure_message(FailureCode code, bool unnamed_os_error, MessageBuffer& buffer);

// The unknown form for any code: "Unknown Run-Time error : " and at least three digits.
std::string_view unknown_failure_message(FailureCode code, MessageBuffer& buffer);

}  // namespace kestran::failure
