#pragma once
// Failure codes name the cause of a failed file or console operation; 0 is no failure.
#include <array>
#include <cstdint>
#include <string_view>

namespace kestran::failure {

using FailureCode = std::uint16_t;

inline constexpr FailureCode no_failure = 0;

// The codes with a message of their own, named; their messages are in the table below. Each
// reading of failure_codes.inc takes one kind of its lines.
#define KESTRAN_FAILURE_CODE(name, code, message) inline constexpr FailureCode name = code;
#define KESTRAN_FAILURE_UNKNOWN(message)
#define KESTRAN_FAILURE_CAUSE(text)
#include "failure/failure_codes.inc"
#undef KESTRAN_FAILURE_CODE
#undef KESTRAN_FAILURE_UNKNOWN
#undef KESTRAN_FAILURE_CAUSE

struct FailureMessage {
    FailureCode code;
    std::string_view name;  // its constant's
    std::string_view message;
};

// Every code with a message of its own, from the one list of failure_codes.inc.
inline constexpr FailureMessage failure_messages[] = {
#define KESTRAN_FAILURE_CODE(name, code, message) {code, #name, message},
#define KESTRAN_FAILURE_UNKNOWN(message)
#define KESTRAN_FAILURE_CAUSE(text)
#include "failure/failure_codes.inc"
#undef KESTRAN_FAILURE_CODE
#undef KESTRAN_FAILURE_UNKNOWN
#undef KESTRAN_FAILURE_CAUSE
};

// The message of every other code, before its digits.
inline constexpr std::string_view unknown_failure_prefix =
#define KESTRAN_FAILURE_CODE(name, code, message)
#define KESTRAN_FAILURE_UNKNOWN(message) message
#define KESTRAN_FAILURE_CAUSE(text)
#include "failure/failure_codes.inc"
#undef KESTRAN_FAILURE_CODE
#undef KESTRAN_FAILURE_UNKNOWN
#undef KESTRAN_FAILURE_CAUSE
    ;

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
