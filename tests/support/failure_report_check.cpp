/*
 * Checks a report of an unhandled exception against a strict line format: address, class and
 * message, the same address again, callers, then an empty line. The small matchers work on a
 * string_view and cut off what they recognise, so a chain of them walks along a line and whatever
 * is left over decides the match. parse_failure_report splits the text first, then applies them in
 * order, filling the caller's report as it goes; after a failure the report may be partly filled.
 */
#include "support/failure_report_check.h"

#include <algorithm>
#include <string_view>

namespace kestran::testing {
namespace {

// Sixteen upper-case hexadecimal digits at the start of `text`, read into `address`.
bool take_address(std::string_view& text, std::uint64_t& address) {
    // Sixteen digits of four bits fill the 64-bit address exactly, so the shifts lose nothing. On
    // a bad digit text is left whole, but address may already hold the digits before it.
    if (text.size() < 16) return false;
    address = 0;
    for (char c : text.substr(0, 16)) {
        if (c >= '0' && c <= '9') {
            address = address << 4 | static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            address = address << 4 | static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
    }
    text.remove_prefix(16);
    return true;
}

// Leaves text untouched on a mismatch, so another prefix can be tried next. substr stops at the
// end of a shorter text, which then simply compares unequal.
bool take_prefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// "An unhandled exception occurred at $" address ":"
bool address_line(std::string_view text, std::uint64_t& address) {
    return take_prefix(text, "An unhandled exception occurred at $") &&
           take_address(text, address) && text == ":";
}

// A class name, ": " and a message.
bool class_line(std::string_view text) {
    return (take_prefix(text, "EInOutError: ") || take_prefix(text, "EOutOfMemory: ")) &&
           !text.empty() && text.front() != ' ';
}

// "  $" address, then nothing, " line " number " of " file, or " of " file.
bool backtrace_line(std::string_view text, std::uint64_t& address) {
    if (!take_prefix(text, "  $") || !take_address(text, address)) return false;
    if (text.empty()) return true;
    if (take_prefix(text, " line ")) {
        // Index of the first character after the number: "42 of a.pas" gives 2 and leaves " of
        // a.pas". 0 means no number, npos that nothing follows it.
        const std::size_t digits = text.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string_view::npos) return false;
        text.remove_prefix(digits);
    }
    return take_prefix(text, " of ") && !text.empty() && text.front() != ' ';
}

}  // namespace

::testing::AssertionResult parse_failure_report(const std::string& text, FailureReport& report) {
    // Only CR LF ends a line, so "a\r\n\r\n" gives "a" and an empty line, and empty text gives no
    // lines.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            return ::testing::AssertionFailure()
                   << "text after the last CR LF: \"" << text.substr(start) << '"';
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find_first_of("\r\n") != std::string::npos)
            return ::testing::AssertionFailure() << "line " << i + 1 << " holds a bare CR or LF";
    }
    // Takes a zero-based index and prints it from 1; an index past the last line is shown as
    // <missing>.
    auto failure = [&](std::size_t index, const char* what) {
        return ::testing::AssertionFailure()
               << "line " << index + 1 << " " << what << ": \""
               << (index < lines.size() ? lines[index] : "<missing>") << "\"\nin report:\n"
               << text;
    };
    if (lines.empty() || !address_line(lines[0], report.address))
        return failure(0, "is not the address line");
    if (lines.size() < 2 || !class_line(lines[1])) return failure(1, "is not the class line");
    report.class_line = lines[1];
    std::uint64_t repeated = 0;
    if (lines.size() < 3 || !backtrace_line(lines[2], repeated))
        return failure(2, "is not a backtrace line");
    if (repeated != report.address) return failure(2, "does not repeat the address of line 1");
    report.callers.clear();
    std::size_t index = 3;
    // index outlives the loop and stops at the first line that is not a backtrace line, which must
    // be the closing empty one.
    for (std::uint64_t caller = 0; index < lines.size() && backtrace_line(lines[index], caller);
         ++index) {
        if (caller == 0) return failure(index, "names address 0");
        if (caller == report.address ||
            std::find(report.callers.begin(), report.callers.end(), caller) != report.callers.end())
            return failure(index, "repeats an address already reported");
        report.callers.push_back(caller);
    }
    if (report.callers.size() > 16) return failure(19, "is a caller line beyond the sixteenth");
    if (index >= lines.size() || !lines[index].empty())
        return failure(index, "is not the closing empty line");
    if (index + 1 != lines.size()) return failure(index + 1, "follows the end of the report");
    return ::testing::AssertionSuccess();
}

// Uses EXPECT throughout because gtest's ASSERT macros need a void function; the report is
// returned even if a check failed.
FailureReport expect_in_out_failure(const RunResult& result, const std::string& message) {
    EXPECT_EQ(result.exit_status, 217);
    EXPECT_EQ(result.terminating_signal, 0);
    FailureReport report;
    EXPECT_TRUE(parse_failure_report(result.standard_error, report));
    EXPECT_EQ(report.class_line, "EInOutError: " + message);
    return report;
}

std::string without_tracer_lines(const std::string& standard_error) {
    std::string kept;
    for (std::size_t start = 0; start < standard_error.size();) {
        // Moves end past the newline so that kept lines retain theirs; a last line without one
        // runs to the end of the text.
        std::size_t end = standard_error.find('\n', start);
        end = end == std::string::npos ? standard_error.size() : end + 1;
        if (standard_error.compare(start, 8, "strace: ") != 0)
            kept += standard_error.substr(start, end - start);
        start = end;
    }
    return kept;
}

}  // namespace kestran::testing
