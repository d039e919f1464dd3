#pragma once
// Runs the built kestran binary as a child process and collects what it wrote.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestran::testing {

enum class StandardOutputKind { captured, dev_full, closed };

struct RunOptions {
    std::filesystem::path working_directory = ".";
    StandardOutputKind standard_output = StandardOutputKind::captured;
    // Runs in the child just before exec (after fork): lower a limit, drop privileges.
    std::function<void()> in_child_before_exec;
    // A command put in front of the binary, e.g. {"strace", "-f", ...}.
    std::vector<std::string> wrapper;
    // Entries "NAME=value" that are added to the child's environment or replace its own.
    std::vector<std::string> environment;
    // A reader that leaves early: once this many bytes of standard output have arrived, what
    // the pipe still holds is taken and the read end is closed. Every write of the child up
    // to that moment is read whole.
    std::optional<std::size_t> stop_reading_output_after;
    // Called once with the child's pid when its first standard output arrives, before any of
    // it is read. The pipe then holds one page at most, so the child soon stalls on it and
    // cannot get far past the point where this runs.
    std::function<void(pid_t)> on_first_output;
};

struct RunResult {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;  // -1 when ended by a signal
    int terminating_signal = 0;
};

std::string kestran_binary();
RunOptions in_directory(const std::filesystem::path& working_directory);
RunResult run_kestran(const std::vector<std::string>& arguments, const RunOptions& options = {});

// Lines of a text split at CR LF; a trailing piece without CR LF is kept as the last line.
std::vector<std::string> crlf_lines(const std::string& text);

// Whether `program` is found on PATH.
bool program_on_path(const std::string& program);

// The value for ASAN_OPTIONS in a child that is traced or runs with very few descriptors:
// the leak check at exit needs both a free ptrace and open files, so it is turned off there.
std::string asan_options_without_leak_check();

}  // namespace kestran::testing
