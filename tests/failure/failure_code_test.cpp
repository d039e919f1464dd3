#include "failure/failure_code.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace kestran::failure;

TEST(FailureMessage, EveryCodeHasItsText) {
    struct Case {
        FailureCode code;
        const char* message;
    };
    const Case cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "Access denied"},
        {6, "Invalid file handle"},
        {15, "Invalid drive specified"},
        {100, "Read past end of file"},
        {101, "Disk Full"},
        {102, "File not assigned"},
        {103, "File not open"},
        {104, "File not open for input"},
        {105, "File not open for output"},
        {106, "Invalid input"},
        // Codes without a text of their own: at least three digits, zero-filled.
        {0, "Unknown Run-Time error : 000"},
        {1, "Unknown Run-Time error : 001"},
        {39, "Unknown Run-Time error : 039"},
        {99, "Unknown Run-Time error : 099"},
        {107, "Unknown Run-Time error : 107"},
        {152, "Unknown Run-Time error : 152"},
        {1234, "Unknown Run-Time error : 1234"},
        {65535, "Unknown Run-Time error : 65535"},
    };
    for (const auto& c : cases) {
        MessageBuffer buffer;
        EXPECT_EQ(failure_message(c.code, buffer), c.message) << c.code;
    }
}

TEST(FailureCode, OperatingSystemErrorsOfOpensAndMoves) {
    struct Case {
        int error;
        OsFailure failure;
        const char* message;
    };
    const Case cases[] = {
        {ENOENT, {2, false}, "File not found"},
        {ENOTDIR, {3, false}, "Invalid filename"},
        {ENAMETOOLONG, {3, false}, "Invalid filename"},
        {EMFILE, {4, false}, "Too many open files"},
        {ENFILE, {4, false}, "Too many open files"},
        {EACCES, {5, false}, "Access denied"},
        {EPERM, {5, false}, "Access denied"},
        {EEXIST, {5, false}, "Access denied"},
        {ENOSPC, {101, false}, "Disk Full"},
        {ELOOP, {ELOOP, true}, "Unknown Run-Time error : 040"},
        // Errors whose numbers equal codes with a message of their own keep the number but
        // not that message.
        {EIO, {EIO, true}, "Unknown Run-Time error : 005"},
        {EINTR, {EINTR, true}, "Unknown Run-Time error : 004"},
        {ENXIO, {ENXIO, true}, "Unknown Run-Time error : 006"},
        {ENETDOWN, {ENETDOWN, true}, "Unknown Run-Time error : 100"},
    };
    for (const auto& c : cases) {
        const OsFailure failure = kestran::os::error_cause(c.error);
        EXPECT_EQ(failure, c.failure) << c.error;
        MessageBuffer buffer;
        EXPECT_EQ(failure_message(failure.failure_code, failure.unnamed, buffer), c.message)
            << c.error;
    }
}

}  // namespace
