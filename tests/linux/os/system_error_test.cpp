// The system's error numbers on Linux, as the failure report names them.
#include <gtest/gtest.h>

#include <cerrno>

#include "failure/failure_code.h"
#include "failure/os_failure.h"
#include "os/system.h"

namespace {

using namespace kestran::failure;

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
        {EBADF, {EBADF, true}, "Unknown Run-Time error : 009"},
        // Errors whose numbers equal codes with a message of their own keep the number but
        // not that message.
        {EIO, {EIO, true}, "Unknown Run-Time error : 005"},
        {EINTR, {EINTR, true}, "Unknown Run-Time error : 004"},
        {ENXIO, {ENXIO, true}, "Unknown Run-Time error : 006"},
        {ENETDOWN, {ENETDOWN, true}, "Unknown Run-Time error : 100"},
    };
    for (const auto& c : cases) {
        const OsFailure failure = os_failure(kestran::os::system_error(c.error));
        EXPECT_EQ(failure, c.failure) << c.error;
        MessageBuffer buffer;
        EXPECT_EQ(failure_message(failure.failure_code, failure.unnamed, buffer), c.message)
            << c.error;
    }
}

}  // namespace
