/*
 * Starts the program under test with chosen arguments, environment and standard output, and
 * gathers its output and the way it ended. run_kestran prepares the argument and environment
 * arrays and the pipes before it forks. The child then arranges its descriptors and calls exec,
 * while the parent drains the pipes and only afterwards waits for the child. Waiting first could
 * hang, since a child blocked on a full pipe never exits. The remaining helpers split captured
 * text and prepare or check what a run needs.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char**
    environ;  // NOLINT(readability-redundant-declaration): not every libc header declares it

namespace kestran::testing {

std::string kestran_binary() {
    return KESTRAN_BINARY;
}

RunOptions in_directory(const std::filesystem::path& working_directory) {
    RunOptions options;
    options.working_directory = working_directory;
    return options;
}

namespace {

// The slot of standard output among the two descriptors drained; standard error is the other.
constexpr int output_slot = 0;

// Reads whatever a non-blocking descriptor holds now, up to its end or until it is empty.
void read_available(int descriptor, std::string& target) {
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got > 0) {
            target.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // An empty pipe (EAGAIN) ends the loop just as end of file does; an interrupted read
            // is tried again.
            return;
        }
    }
}

// Polls both pipes together, so the child cannot stall on one while the parent waits on the other.
// It returns when both read ends are closed, each at end of file, on a read error or, for standard
// output, at the early stop. A descriptor of -1 on entry counts as closed already.
void drain(pid_t child, int descriptors[2], RunResult& result, const RunOptions& options) {
    std::string* targets[2] = {&result.standard_output, &result.standard_error};
    pollfd polled[2];
    int open_count = 0;
    for (int i = 0; i < 2; ++i) {
        polled[i] = {descriptors[i], POLLIN, 0};
        if (descriptors[i] >= 0) ++open_count;
    }
    bool first_output_seen = false;
    char chunk[65536];
    while (open_count > 0) {
        if (::poll(polled, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (polled[i].fd < 0 || polled[i].revents == 0) continue;
            // The callback must come before the read below: as long as nothing is taken out, the
            // small pipe holds the child back. A hang-up without data does not count as first
            // output.
            if (i == output_slot && !first_output_seen && (polled[i].revents & POLLIN) != 0) {
                first_output_seen = true;
                if (options.on_first_output) options.on_first_output(child);
            }
            const ssize_t got = ::read(polled[i].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            bool done = got <= 0;
            if (got > 0) targets[i]->append(chunk, static_cast<std::size_t>(got));
            // The limit is a threshold, not a cut: with a limit of 100 and a first read of 300
            // bytes, all 300 are kept, plus what the pipe still holds.
            if (!done && i == output_slot && options.stop_reading_output_after &&
                targets[i]->size() >= *options.stop_reading_output_after) {
                // Take what is in the pipe now: the child's writes are single rows, far
                // below the pipe's atomic size, so the text read ends where a write ended.
                ::fcntl(polled[i].fd, F_SETFL, ::fcntl(polled[i].fd, F_GETFL) | O_NONBLOCK);
                read_available(polled[i].fd, *targets[i]);
                done = true;
            }
            if (done) {
                ::close(polled[i].fd);
                // poll skips negative descriptors and sets their revents to 0, so the slot can
                // stay in the array.
                polled[i].fd = -1;
                --open_count;
            }
        }
    }
}

// The parent's environment with the given entries added or put in place of its own.
std::vector<std::string> child_environment(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        // Names are compared up to the "=", so a change "TMPDIR=/b" drops an inherited
        // "TMPDIR=/a". Keeping both would leave the child with two entries of one name.
        for (const auto& change : changes) replaced |= change.substr(0, change.find('=')) == name;
        if (!replaced) entries.push_back(text);
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

}  // namespace

RunResult run_kestran(const std::vector<std::string>& arguments, const RunOptions& options) {
    std::vector<std::string> command = options.wrapper;
    command.push_back(kestran_binary());
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    // argv points into the strings of command, and envp below into those of environment, so
    // neither vector may change between here and exec.
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = child_environment(options.environment);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Stays at -1 unless output is captured, which tells the code below that there is no pipe to
    // close or drain.
    int out_pipe[2] = {-1, -1};
    int err_pipe[2];
    if (options.standard_output == StandardOutputKind::captured &&
        ::pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // With a pipe of 4096 bytes the child soon blocks on writing, which keeps it near its first
    // output while the callback runs.
    if (options.on_first_output && out_pipe[0] >= 0 && ::fcntl(out_pipe[0], F_SETPIPE_SZ, 4096) < 0)
        throw std::runtime_error("cannot shrink the output pipe");

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        // The child leaves by _exit, so that it neither runs the parent's exit handlers nor
        // flushes its copy of the parent's stdio buffers. Status 126 means the directory could not
        // be entered, 127 that exec failed.
        if (::chdir(options.working_directory.c_str()) != 0) ::_exit(126);
        // Standard input first, so that its descriptor cannot take the place of a standard
        // output that is meant to stay closed.
        const int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, STDIN_FILENO);
        // If descriptor 0 was free, open has returned it already, and closing it would take
        // standard input away again.
        if (null_input != STDIN_FILENO) ::close(null_input);
        switch (options.standard_output) {
            case StandardOutputKind::captured:
                ::dup2(out_pipe[1], STDOUT_FILENO);
                break;
            case StandardOutputKind::dev_full: {
                const int full = ::open("/dev/full", O_WRONLY);
                ::dup2(full, STDOUT_FILENO);
                if (full != STDOUT_FILENO) ::close(full);
                break;
            }
            case StandardOutputKind::closed:
                ::close(STDOUT_FILENO);
                break;
        }
        ::dup2(err_pipe[1], STDERR_FILENO);
        // Nothing but the three standard descriptors goes across, so limits on open files
        // count from 3.
        ::close_range(3, ~0u, 0);
        // Runs after all the opening and duplicating above, so a lowered limit on open files
        // cannot make those steps fail.
        if (options.in_child_before_exec) options.in_child_before_exec();
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent must give up its write ends, or the reads would never see end of file and drain
    // would not return.
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    RunResult result;
    int descriptors[2] = {out_pipe[0], err_pipe[0]};
    drain(child, descriptors, result, options);
    int status = 0;
    ::waitpid(child, &status, 0);
    // With a wrapper the child is the wrapper, so the status or signal is the one it ended with.
    // Just one of the two fields is set; the other keeps its default.
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.terminating_signal = WTERMSIG(status);
    return result;
}

std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n" gives only "a", with no empty last
        // line. A lone CR or LF stays inside its line.
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool program_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string directory = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        // Empty PATH entries are skipped, not taken as the current directory.
        if (directory.empty()) continue;
        std::string candidate = directory;
        candidate.append("/").append(program);
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string asan_options_without_leak_check() {
    const char* current = std::getenv("ASAN_OPTIONS");
    std::string options = current != nullptr ? current : "";
    // Gives a whole "NAME=value" entry, ready for RunOptions::environment. The inherited options
    // stay in front, so that detect_leaks=0, coming last, overrides an earlier setting: "a=1"
    // becomes "ASAN_OPTIONS=a=1:detect_leaks=0".
    if (!options.empty()) options += ':';
    return "ASAN_OPTIONS=" + options + "detect_leaks=0";
}

}  // namespace kestran::testing
