// Started programs on POSIX systems: posix_spawn, a pipe for each program's standard error,
// and the interruptions and ends of programs read as data from a signalfd (Linux), so that one
// poll waits for all of them and no handler runs in between.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/sendfile.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "os/subprocess.h"

namespace kestran::os {
namespace {

constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP};

// Interruptions that were ignored when the process started stay ignored: they are left out
// of what the group watches, and the started programs inherit them ignored.
sigset_t watched_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    for (int signal : interruptions) {
        struct sigaction before {};
        ::sigaction(signal, nullptr, &before);
        if (before.sa_handler != SIG_IGN) sigaddset(&set, signal);
    }
    return set;
}

bool is_interruption(int signal) {
    for (int one : interruptions)
        if (one == signal) return true;
    return false;
}

sigset_t mask_before_group;
int signal_descriptor = -1;
// Interruptions read while a program was being ended, for the next wait.
std::deque<int> pending_interruptions;

std::vector<char*> argument_vector(const std::vector<PathText>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const PathText& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Reads what a program's standard error holds now, without waiting; false at its end.
bool read_available(int descriptor, std::string& text) {
    char bytes[4096];
    while (true) {
        const ssize_t got = ::read(descriptor, bytes, sizeof bytes);
        if (got > 0) {
            text.append(bytes, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return got < 0 && errno == EAGAIN;
        }
    }
}

// A descriptor of this layer never stands where a standard one was closed: a part would take
// it for its own standard output or error.
int above_standard(int descriptor) {
    if (descriptor < 0 || descriptor > STDERR_FILENO) return descriptor;
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int saved = errno;
    ::close(descriptor);
    errno = saved;
    return moved;
}

}  // namespace

// ---- scratch files

PathText temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? PathText(folder) : PathText("/tmp");
}

ScratchFile ScratchFile::create(SystemError& error) {
    const PathText folder = temporary_folder();
    // A file without a name from the start where the file system allows it; else a named
    // one, unlinked at once.
    int descriptor = above_standard(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = folder + "/kestran-parallel.XXXXXX";
        descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor >= 0) ::unlink(name.c_str());
        descriptor = above_standard(descriptor);
    }
    if (descriptor < 0) {
        error = system_error(errno);
        return {};
    }
    // A folder already full gives a file that can hold nothing: said now, not by a part.
    struct statvfs space {};
    if (::fstatvfs(descriptor, &space) == 0 && space.f_bavail == 0 && space.f_blocks > 0) {
        ::close(descriptor);
        error = system_error(ENOSPC);
        return {};
    }
    return ScratchFile(descriptor);
}

std::int64_t ScratchFile::size() const {
    struct stat status {};
    return ::fstat(handle_.get(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

std::int64_t ScratchFile::read_at(std::uint64_t offset, char* bytes, std::size_t count) const {
    return ::pread(handle_.get(), bytes, count, static_cast<off_t>(offset));
}

bool ScratchFile::append_to_standard_output(SystemError& error) const {
    const std::int64_t total = size();
    if (total < 0) {
        error = system_error(errno);
        return false;
    }
    auto left = static_cast<std::uint64_t>(total);
    off_t offset = 0;
    // The kernel's copies first: between files (copy_file_range), then to anything
    // (sendfile); each steps aside for the next where it does not apply to this output.
    bool file_copy = true;
    bool send_file = true;
    const auto steps_aside = [](int number) {
        return number == EXDEV || number == EINVAL || number == ENOSYS || number == EOPNOTSUPP ||
               number == EBADF || number == ETXTBSY;
    };
    while (left > 0) {
        const std::size_t chunk = left < (1u << 30) ? static_cast<std::size_t>(left) : 1u << 30;
        ssize_t done = -1;
        if (file_copy) {
            done = ::copy_file_range(handle_.get(), &offset, STDOUT_FILENO, nullptr, chunk, 0);
            if (done < 0 && steps_aside(errno)) {
                file_copy = false;
                continue;
            }
        } else if (send_file) {
            done = ::sendfile(STDOUT_FILENO, handle_.get(), &offset, chunk);
            if (done < 0 && steps_aside(errno) && errno != EBADF) {
                send_file = false;
                continue;
            }
        } else {
            char bytes[1 << 16];
            const ssize_t got = ::pread(handle_.get(), bytes, sizeof bytes, offset);
            if (got <= 0) {
                done = got;
            } else {
                ssize_t written = 0;
                while (written < got) {
                    const ssize_t put = ::write(STDOUT_FILENO, bytes + written,
                                                static_cast<std::size_t>(got - written));
                    if (put < 0 && errno == EINTR) continue;
                    if (put < 0) break;
                    written += put;
                }
                done = written == got ? got : -1;
                if (done > 0) offset += done;
            }
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            error = system_error(errno);
            return false;
        }
        if (done == 0) break;  // the file ended early: nothing more to give
        left -= static_cast<std::uint64_t>(done);
    }
    return true;
}

// ---- the group of programs

struct ProgramGroup::Running {
    pid_t pid = -1;
    int error_pipe = -1;
    std::string error_text;
    bool ended = false;
};

namespace {

// Ends the program's wait: its status, then what its standard error still holds.
ProgramEnd reaped(int status) {
    ProgramEnd end;
    if (WIFSIGNALED(status)) {
        end.interruption = WTERMSIG(status);
        end.status = 128 + end.interruption;
    } else {
        end.status = WEXITSTATUS(status);
    }
    return end;
}

std::deque<ProgramGroup::Event> events;

// Takes what the program's standard error holds now; the pipe is closed at its end, or
// once the program itself has ended (what a child of it still holds open is not waited for).
void drain(ProgramGroup::Running& program, bool program_ended = false) {
    if (program.error_pipe < 0) return;
    if (read_available(program.error_pipe, program.error_text) && !program_ended) return;
    ::close(program.error_pipe);
    program.error_pipe = -1;
}

}  // namespace

ProgramGroup::ProgramGroup() {
    const sigset_t set = watched_signals();
    ::sigprocmask(SIG_BLOCK, &set, &mask_before_group);
    signal_descriptor = above_standard(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
}

ProgramGroup::~ProgramGroup() {
    end_all();
    for (Running* program : programs_) delete program;
    if (signal_descriptor >= 0) ::close(signal_descriptor);
    signal_descriptor = -1;
    events.clear();
    ::sigprocmask(SIG_SETMASK, &mask_before_group, nullptr);
}

int ProgramGroup::start(const PathText& program, const std::vector<PathText>& arguments,
                        const ScratchFile* output, SystemError& error) {
    int error_pipe[2];
    if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
        error = system_error(errno);
        return -1;
    }
    error_pipe[0] = above_standard(error_pipe[0]);
    error_pipe[1] = above_standard(error_pipe[1]);
    if (error_pipe[0] < 0 || error_pipe[1] < 0) {
        error = system_error(errno);
        if (error_pipe[0] >= 0) ::close(error_pipe[0]);
        if (error_pipe[1] >= 0) ::close(error_pipe[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr)
        posix_spawn_file_actions_adddup2(&actions, output->handle(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program starts as it would from the shell that started this one: the signal mask
    // of then, and a reader gone from a pipe ending it by default.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask_before_group);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv = argument_vector(arguments);
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(error_pipe[1]);
    if (failed != 0) {
        ::close(error_pipe[0]);
        error = system_error(failed);
        return -1;
    }
    ::fcntl(error_pipe[0], F_SETFL, O_NONBLOCK);
    auto* running = new Running;
    running->pid = pid;
    running->error_pipe = error_pipe[0];
    programs_.push_back(running);
    return static_cast<int>(programs_.size()) - 1;
}

namespace {

// Reaps every program that has ended; those not ended by the group become events.
void reap(std::vector<ProgramGroup::Running*>& programs) {
    for (std::size_t i = 0; i < programs.size(); ++i) {
        ProgramGroup::Running& program = *programs[i];
        if (program.ended) continue;
        int status = 0;
        if (::waitpid(program.pid, &status, WNOHANG) != program.pid) continue;
        program.ended = true;
        drain(program, true);
        ProgramGroup::Event event;
        event.kind = ProgramGroup::Event::Kind::ended;
        event.program = static_cast<int>(i);
        event.end = reaped(status);
        events.push_back(event);
    }
}

// Takes the signals that arrived: interruptions are kept, ends of programs reaped.
void take_signals(std::vector<ProgramGroup::Running*>& programs) {
    signalfd_siginfo info;
    while (::read(signal_descriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        const int signal = static_cast<int>(info.ssi_signo);
        if (is_interruption(signal)) pending_interruptions.push_back(signal);
    }
    reap(programs);
}

}  // namespace

ProgramGroup::Event ProgramGroup::wait(int milliseconds) {
    for (bool first = true;; first = false) {
        // Ends whose signal was taken elsewhere (while a program was being ended) too.
        reap(programs_);
        if (!pending_interruptions.empty()) {
            Event event;
            event.kind = Event::Kind::interrupted;
            event.interruption = pending_interruptions.front();
            pending_interruptions.pop_front();
            return event;
        }
        if (!events.empty()) {
            const Event event = events.front();
            events.pop_front();
            return event;
        }
        if (!first) return {};
        std::vector<pollfd> watched(1, pollfd{signal_descriptor, POLLIN, 0});
        std::vector<Running*> readers;
        for (Running* program : programs_) {
            if (program->error_pipe < 0) continue;
            watched.push_back(pollfd{program->error_pipe, POLLIN, 0});
            readers.push_back(program);
        }
        ::poll(watched.data(), watched.size(), milliseconds);
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents != 0) drain(*readers[i - 1]);
        }
        take_signals(programs_);
    }
}

const std::string& ProgramGroup::error_text(int program) const {
    return programs_.at(static_cast<std::size_t>(program))->error_text;
}

void ProgramGroup::end(int index) {
    Running& program = *programs_.at(static_cast<std::size_t>(index));
    if (program.ended) return;
    ::kill(program.pid, SIGTERM);
    int status = 0;
    // A program that does not heed SIGTERM within two seconds is killed.
    for (int tries = 0; tries < 200; ++tries) {
        if (::waitpid(program.pid, &status, WNOHANG) == program.pid) break;
        pollfd signals{signal_descriptor, POLLIN, 0};
        ::poll(&signals, 1, 10);
        signalfd_siginfo info;
        while (::read(signal_descriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            if (is_interruption(static_cast<int>(info.ssi_signo)))
                pending_interruptions.push_back(static_cast<int>(info.ssi_signo));
        if (tries == 199) {
            ::kill(program.pid, SIGKILL);
            ::waitpid(program.pid, &status, 0);
        }
    }
    program.ended = true;
    drain(program, true);
    // Its end, if already noted, is no event any more.
    std::erase_if(events, [index](const Event& event) { return event.program == index; });
}

void ProgramGroup::end_all() {
    // Every program is told first, so that they end together.
    for (Running* program : programs_)
        if (!program->ended) ::kill(program->pid, SIGTERM);
    for (std::size_t i = 0; i < programs_.size(); ++i) end(static_cast<int>(i));
}

void end_by_interruption(int interruption) {
    ::signal(interruption, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, interruption);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(interruption);
    std::_Exit(128 + interruption);
}

void replace_process(const PathText& program, const std::vector<PathText>& arguments) {
    std::vector<char*> argv = argument_vector(arguments);
    ::execv(program.c_str(), argv.data());
}

namespace {

bool executable_file(const std::string& path) {
    struct stat entry {};
    return ::stat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<PathText> find_program(const std::string& name) {
    // Beside this program's real self (links followed), when the system can tell where.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string folder(self, static_cast<std::size_t>(length));
        folder.erase(folder.rfind('/') + 1);
        if (executable_file(folder + name)) return folder + name;
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    // An empty entry is the working directory, as for every PATH lookup.
    std::string_view dirs = path;
    while (true) {
        const auto colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        const std::string candidate =
            (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
        if (executable_file(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

int processor_count() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

bool standard_output_open(SystemError& error) {
    if (::fcntl(STDOUT_FILENO, F_GETFL) != -1) return true;
    error = system_error(errno);
    return false;
}

bool standard_output_reader_gone() {
    struct stat entry {};
    if (::fstat(STDOUT_FILENO, &entry) != 0 ||
        !(S_ISFIFO(entry.st_mode) || S_ISSOCK(entry.st_mode)))
        return false;
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

std::string error_text_of(const SystemError& error) {
    return std::strerror(error.number);
}

}  // namespace kestran::os
