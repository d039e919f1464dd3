#pragma once
// Reads a failure report back from the text a run wrote to standard error, checking the form
// of every line on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace kestran::testing {

struct FailureReport {
    std::uint64_t address = 0;           // of line 1, repeated by line 3
    std::string class_line;              // line 2 without its CR LF
    std::vector<std::uint64_t> callers;  // lines 4 onward, innermost first
};

// Fails, naming the first line that is wrong, unless `text` is exactly one report: the
// address line, the class line, the backtrace line of the same address, 0 to 16 caller lines
// of distinct non-zero addresses, an empty line, each ended by CR LF.
::testing::AssertionResult parse_failure_report(const std::string& text, FailureReport& report);

// A run that ended by a failure: exit status 217, no signal, and one report whose class
// line is "EInOutError: " + message.
FailureReport expect_in_out_failure(const RunResult& result, const std::string& message);

// Lines a tracer wrapped around the child wrote to the same standard error, taken out.
std::string without_tracer_lines(const std::string& standard_error);

}  // namespace kestran::testing
