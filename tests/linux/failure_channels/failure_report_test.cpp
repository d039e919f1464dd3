/*
 * Pins the exact text of a failure report, first line by line from the formatting functions, then
 * whole, as it arrives on standard error. For the whole report, descriptor 2 is pointed at a pipe
 * and put back afterwards, so the tests change state of the entire process and must restore it.
 */
#include "failure/failure_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

using namespace kestran::failure;

TEST(FailureReport, LineForms) {
    ReportLine line;
    // Addresses are padded to 16 uppercase hex digits: the six of 401A2B get ten zeros in front.
    EXPECT_EQ(format_first_line(0x401A2Bu, line),
              "An unhandled exception occurred at $0000000000401A2B:\r\n");
    EXPECT_EQ(format_first_line(0xFEDCBA9876543210u, line),
              "An unhandled exception occurred at $FEDCBA9876543210:\r\n");
    EXPECT_EQ(format_class_line(in_out_error_class, "Disk Full", line),
              "EInOutError: Disk Full\r\n");
    EXPECT_EQ(format_class_line(out_of_memory_class, out_of_memory_message, line),
              "EOutOfMemory: Out of memory\r\n");
    EXPECT_EQ(format_class_line(in_out_error_class, "Unknown Run-Time error : 65535", line),
              "EInOutError: Unknown Run-Time error : 65535\r\n");
    EXPECT_EQ(format_backtrace_line(0, line), "  $0000000000000000\r\n");
    EXPECT_EQ(format_backtrace_line(0xABCDEFu, line), "  $0000000000ABCDEF\r\n");
}

// The read loop ends only once no write end is open: ends[1] is closed right after its
// duplication, and restoring standard error closes the last copy.
std::string report_through_pipe(const FailureSite& site) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const int saved_error = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    // Nothing reads the pipe during this call, so the report must fit the pipe's buffer or the
    // write would block forever.
    write_failure_report(kestran::os::Channel::standard_error, in_out_error_class,
                         "Read past end of file", site);
    ::dup2(saved_error, STDERR_FILENO);
    ::close(saved_error);
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    ::close(ends[0]);
    return text;
}

TEST(FailureReport, WholeReportRepeatsTheAddressAndEndsWithAnEmptyLine) {
    FailureSite site;
    site.address = 0x55D1;
    site.callers[0] = 0x1234;
    site.callers[1] = 0x7FFF0000;
    site.caller_count = 2;
    EXPECT_EQ(report_through_pipe(site),
              "An unhandled exception occurred at $00000000000055D1:\r\n"
              "EInOutError: Read past end of file\r\n"
              "  $00000000000055D1\r\n"
              "  $0000000000001234\r\n"
              "  $000000007FFF0000\r\n"
              "\r\n");
    // Both callers stay in the array, so this shows that the count alone limits the list.
    site.caller_count = 0;
    EXPECT_EQ(report_through_pipe(site),
              "An unhandled exception occurred at $00000000000055D1:\r\n"
              "EInOutError: Read past end of file\r\n"
              "  $00000000000055D1\r\n"
              "\r\n");
}

TEST(FailureReport, UnwritableStandardErrorStillReturns) {
    FailureSite site;
    const int saved_error = ::dup(STDERR_FILENO);
    ::close(STDERR_FILENO);
    // Descriptor 2 is closed here, so writes to it fail with EBADF.
    write_failure_report(kestran::os::Channel::standard_error, in_out_error_class, "Disk Full",
                         site);
    ::dup2(saved_error, STDERR_FILENO);
    ::close(saved_error);
    SUCCEED();
}

}  // namespace
