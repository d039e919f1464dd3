#pragma once
// Runs the built kestran binary as a child process and collects what it wrote.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestran::testing {

enum class StandardOutputKind { captured, dev_full, closed };

struct RunOptions {
    std::filesystem::path working_directory = ".";
    StandardOutputKind standard_output = StandardOutputKind::captured;
    // Runs in the child just before exec (after fork): lower a limit, drop privileges.
    std::function<void()> in_child_before_exec;
    // A command put in front of the binary, e.g. {"setpriv", "--reuid=65534", ...}.
    std::vector<std::string> wrapper;
};

struct RunResult {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;     // -1 when ended by a signal
    int terminating_signal = 0;
};

std::string kestran_binary();
RunOptions in_directory(const std::filesystem::path& working_directory);
RunResult run_kestran(const std::vector<std::string>& arguments, const RunOptions& options = {});

// Lines of a text split at CR LF; a trailing piece without CR LF is kept as the last line.
std::vector<std::string> crlf_lines(const std::string& text);

}  // namespace kestran::testing
