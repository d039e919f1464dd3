#pragma once
// Runs the binary under strace, which makes a chosen system call of the child fail: a
// deterministic way to fail the n-th write, a record read or an open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/cannot_run.h"
#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/run_binary.h"

namespace kestran::testing {

class TracedRun : public ::testing::Test {
  protected:
    TempDir dir;

    void SetUp() override {
        if (!program_on_path("strace")) KESTRAN_CANNOT_RUN("strace is not installed");
        if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
            KESTRAN_CANNOT_RUN("processes cannot be traced here");
    }

    // `strace_arguments` pick the calls and what they return, e.g. {"-e", "inject=..."}; the
    // trace itself goes to `trace_output`.
    RunResult traced(const std::vector<std::string>& strace_arguments,
                     const std::vector<std::string>& arguments, RunOptions options = {},
                     const std::string& trace_output = "/dev/null") {
        options.working_directory = dir.path();
        options.wrapper = {"strace", "-f", "-qq", "-o", trace_output};
        options.wrapper.insert(options.wrapper.end(), strace_arguments.begin(),
                               strace_arguments.end());
        options.environment.push_back(asan_options_without_leak_check());
        RunResult result = run_kestran(arguments, options);
        result.standard_error = without_tracer_lines(result.standard_error);
        return result;
    }
};

}  // namespace kestran::testing
