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
        FailureCode code;
    };
    const Case cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
        {EPERM, 5},  {EEXIST, 5},  {ENOSPC, 101},     {EIO, EIO},  {ELOOP, ELOOP}, {ENXIO, ENXIO},
    };
    for (const auto& c : cases) EXPECT_EQ(failure_code_for_os_error(c.error), c.code) << c.error;
}

}  // namespace
