/*
 * Checks the text given for failure codes and the translation of system errors into those codes.
 * Both tests walk a table, with a new MessageBuffer for each row. The second follows a system
 * error the whole way: os_failure turns it into a code and an unnamed flag, and failure_message
 * turns the two into text. A failed expectation does not stop the loop, so one run reports each
 * row that is wrong.
 */
#include "failure/failure_code.h"

#include <gtest/gtest.h>

#include "failure/os_failure.h"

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

TEST(FailureCode, KindsOfSystemErrors) {
    using kestran::os::ErrorKind;
    struct Case {
        kestran::os::SystemError error;
        OsFailure failure;
        const char* message;
    };
    // In the rows with a kind of their own, the system's number differs from the failure code
    // (1002 against 2), so passing the number through would not satisfy them.
    const Case cases[] = {
        {{ErrorKind::missing_file, 1002}, {2, false}, "File not found"},
        {{ErrorKind::unusable_path, 1003}, {3, false}, "Invalid filename"},
        {{ErrorKind::too_many_open_files, 1004}, {4, false}, "Too many open files"},
        {{ErrorKind::access_refused, 1005}, {5, false}, "Access denied"},
        {{ErrorKind::invalid_handle, 1006}, {6, false}, "Invalid file handle"},
        {{ErrorKind::invalid_drive, 1015}, {15, false}, "Invalid drive specified"},
        {{ErrorKind::disk_full, 1101}, {101, false}, "Disk Full"},
        // Any other error keeps the system's number, and the unknown form even where that
        // number equals a code with a message of its own.
        {{ErrorKind::other, 39}, {39, true}, "Unknown Run-Time error : 039"},
        {{ErrorKind::other, 5}, {5, true}, "Unknown Run-Time error : 005"},
        {{ErrorKind::other, 6}, {6, true}, "Unknown Run-Time error : 006"},
        {{ErrorKind::other, 100}, {100, true}, "Unknown Run-Time error : 100"},
        {{ErrorKind::other, 1234}, {1234, true}, "Unknown Run-Time error : 1234"},
    };
    for (const auto& c : cases) {
        const OsFailure failure = os_failure(c.error);
        EXPECT_EQ(failure, c.failure) << c.message;
        MessageBuffer buffer;
        // The flag must travel with the code: {other, 5} gives code 5 with the flag set, and the
        // text is then "Unknown Run-Time error : 005", where code 5 alone gives "Access denied".
        EXPECT_EQ(failure_message(failure.failure_code, failure.unnamed, buffer), c.message);
    }
}

}  // namespace
