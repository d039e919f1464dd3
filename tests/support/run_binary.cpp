#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace kestran::testing {

std::string kestran_binary() { return KESTRAN_BINARY; }

RunOptions in_directory(const std::filesystem::path& working_directory) {
    RunOptions options;
    options.working_directory = working_directory;
    return options;
}

namespace {

void drain(int descriptors[2], std::string* targets[2]) {
    pollfd polled[2];
    int open_count = 0;
    for (int i = 0; i < 2; ++i) {
        polled[i] = {descriptors[i], POLLIN, 0};
        if (descriptors[i] >= 0) ++open_count;
    }
    char chunk[65536];
    while (open_count > 0) {
        if (::poll(polled, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (polled[i].fd < 0 || polled[i].revents == 0) continue;
            const ssize_t got = ::read(polled[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                targets[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                ::close(polled[i].fd);
                polled[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

RunResult run_kestran(const std::vector<std::string>& arguments, const RunOptions& options) {
    std::vector<std::string> command = options.wrapper;
    command.push_back(kestran_binary());
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    int out_pipe[2] = {-1, -1};
    int err_pipe[2];
    if (options.standard_output == StandardOutputKind::captured && ::pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        if (::chdir(options.working_directory.c_str()) != 0) ::_exit(126);
        switch (options.standard_output) {
            case StandardOutputKind::captured:
                ::dup2(out_pipe[1], STDOUT_FILENO);
                break;
            case StandardOutputKind::dev_full: {
                const int full = ::open("/dev/full", O_WRONLY);
                ::dup2(full, STDOUT_FILENO);
                break;
            }
            case StandardOutputKind::closed:
                ::close(STDOUT_FILENO);
                break;
        }
        ::dup2(err_pipe[1], STDERR_FILENO);
        const int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, STDIN_FILENO);
        if (options.in_child_before_exec) options.in_child_before_exec();
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    RunResult result;
    int descriptors[2] = {out_pipe[0], err_pipe[0]};
    std::string* targets[2] = {&result.standard_output, &result.standard_error};
    drain(descriptors, targets);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.terminating_signal = WTERMSIG(status);
    return result;
}

std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace kestran::testing
