/*
 * Wraps the POSIX calls for paths, files, output channels, terminals, signals and mapped files
 * behind platform-neutral types. Failed opens, size queries and seeks note their errno in a
 * per-thread number, which last_system_error turns into a classified error. Two signal mechanisms
 * share global state with their handlers: one blanks the status line before an interruption ends
 * the process, the other puts zeros in place of pages that a mapped file has lost. What a handler
 * reads is therefore atomic, or set before the handler is installed. A mapping takes a place in a
 * fixed table and gives it back when unmapped.
 */
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>

#include "os/prepared_blanking.h"
#include "os/system.h"

namespace kestran::os {
namespace {

// Success does not reset it, so it means something only right after a call that failed and set it,
// on the same thread. read_at, read_next, stamp and is_directory leave it as it was.
thread_local int last_error_number = 0;

int descriptor_of(Channel channel) {
    return channel == Channel::standard_output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

PathText path_text_from_ascii(std::string_view ascii) {
    return PathText(ascii);
}

std::string text_of_path(const PathText& path) {
    return path;
}

std::vector<PathText> command_line_arguments(int argc, char** argv) {
    std::vector<PathText> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

void prepare_process() {
    // With SIGPIPE ignored, a write to a pipe whose reader has gone fails with EPIPE instead of
    // ending the process. An ignored signal stays ignored across exec, so a started program needs
    // the default put back.
    std::signal(SIGPIPE, SIG_IGN);
}

bool names_existing_file(const PathText& path) {
    struct stat entry;
    // Devices and pipes count as files here; only directories are left out. stat follows links, so
    // a link whose target is gone names nothing.
    return !path.empty() && ::stat(path.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode);
}

bool names_regular_file(const PathText& path) {
    struct stat entry;
    return !path.empty() && ::stat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode);
}

PathKind path_kind(const PathText& path) {
    struct stat entry;
    // Whatever makes stat fail counts as missing, a parent folder that may not be searched
    // included.
    if (path.empty() || ::stat(path.c_str(), &entry) != 0) return PathKind::missing;
    if (S_ISDIR(entry.st_mode)) return PathKind::directory;
    return S_ISREG(entry.st_mode) ? PathKind::regular : PathKind::other;
}

// EBADF is left among the others: on this platform its number has never taken a message.
SystemError system_error(int system_error_number) {
    switch (system_error_number) {
        case ENOENT:
            return {ErrorKind::missing_file, system_error_number};
        case ENOTDIR:
        case ENAMETOOLONG:
            return {ErrorKind::unusable_path, system_error_number};
        case EMFILE:
        case ENFILE:
            return {ErrorKind::too_many_open_files, system_error_number};
        case EACCES:
        case EPERM:
        case EEXIST:
            return {ErrorKind::access_refused, system_error_number};
        case ENOSPC:
            return {ErrorKind::disk_full, system_error_number};
        default:
            return {ErrorKind::other, system_error_number};
    }
}

NativeHandle OwnedHandle::none() {
    return -1;
}

void OwnedHandle::close() {
    // The handle is reset afterwards, so a second close does nothing and cannot close a descriptor
    // that has since been given the same number.
    if (handle_ >= 0) ::close(handle_);
    handle_ = none();
}

SystemError last_system_error() {
    return system_error(last_error_number);
}

ReadOnlyFile ReadOnlyFile::open_existing(const PathText& path) {
    // O_NOCTTY keeps a terminal opened by path from becoming the controlling one. A directory also
    // opens read-only without an error, so callers that care must ask is_directory.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) last_error_number = errno;
    return ReadOnlyFile(descriptor);
}

ReadOnlyFile ReadOnlyFile::open_existing_without_waiting(const PathText& path) {
    // O_NONBLOCK lets the opening of a FIFO without a writer return at once. It is wanted for the
    // opening alone: the flag is taken off again below, so that later reads wait for data as
    // usual.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        last_error_number = errno;
        return ReadOnlyFile(descriptor);
    }
    ReadOnlyFile file(descriptor);
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        last_error_number = errno;
        return ReadOnlyFile();
    }
    return file;
}

bool ReadOnlyFile::is_open() const {
    return handle_.is_open();
}

ReadOnlyFile ReadOnlyFile::standard_input() {
    // A duplicate, so closing it leaves descriptor 0 open. Both share one file position: read_next
    // and move_to on the duplicate move standard input too.
    const int descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) last_error_number = errno;
    return ReadOnlyFile(descriptor);
}

bool ReadOnlyFile::standard_input_closed() {
    return ::fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF;
}

bool ReadOnlyFile::size_in_bytes(std::uint64_t& size) const {
    bool regular = false;
    return size_in_bytes(size, regular);
}

bool ReadOnlyFile::size_in_bytes(std::uint64_t& size, bool& regular) const {
    struct stat entry;
    if (::fstat(handle_.get(), &entry) != 0) {
        last_error_number = errno;
        return false;
    }
    regular = S_ISREG(entry.st_mode);
    // A pipe or device succeeds with size 0, just as an empty file does; only `regular` tells them
    // apart.
    size = regular ? static_cast<std::uint64_t>(entry.st_size) : 0;
    return true;
}

std::int64_t ReadOnlyFile::read_at(std::uint64_t offset, unsigned char* bytes,
                                   std::size_t count) const {
    // pread neither uses nor moves the file position, so it can be mixed with read_next. It may
    // give fewer bytes than asked, 0 at the end and -1 on failure.
    return ::pread(handle_.get(), bytes, count, static_cast<off_t>(offset));
}

std::int64_t ReadOnlyFile::read_next(unsigned char* bytes, std::size_t count) const {
    return ::read(handle_.get(), bytes, count);
}

bool ReadOnlyFile::move_to(std::uint64_t offset) const {
    if (::lseek(handle_.get(), static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
    last_error_number = errno;
    return false;
}

bool ReadOnlyFile::read_position(std::uint64_t& offset) const {
    const off_t position = ::lseek(handle_.get(), 0, SEEK_CUR);
    if (position < 0) {
        last_error_number = errno;
        return false;
    }
    offset = static_cast<std::uint64_t>(position);
    return true;
}

bool ReadOnlyFile::is_directory() const {
    struct stat entry;
    return ::fstat(handle_.get(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

// Device and index tell which file it is; size and the two times, each as seconds and nanoseconds,
// show whether it changed. On false, `taken` is left untouched.
bool ReadOnlyFile::stamp(FileStamp& taken) const {
    struct stat entry;
    if (::fstat(handle_.get(), &entry) != 0 || !S_ISREG(entry.st_mode)) return false;
    taken.device = static_cast<std::uint64_t>(entry.st_dev);
    taken.index = static_cast<std::uint64_t>(entry.st_ino);
    taken.size = static_cast<std::uint64_t>(entry.st_size);
    taken.links = static_cast<std::uint64_t>(entry.st_nlink);
    taken.modified[0] = entry.st_mtim.tv_sec;
    taken.modified[1] = entry.st_mtim.tv_nsec;
    taken.changed[0] = entry.st_ctim.tv_sec;
    taken.changed[1] = entry.st_ctim.tv_nsec;
    return true;
}

bool write_bytes(Channel channel, const char* bytes, std::size_t count) {
    // One attempt only: a partial or interrupted write counts as failure, though some bytes may
    // already be out. write_all_bytes is the one that carries on.
    return ::write(descriptor_of(channel), bytes, count) == static_cast<ssize_t>(count);
}

bool write_all_bytes(Channel channel, const char* bytes, std::size_t count) {
    while (count > 0) {
        // Each turn goes on where the last one stopped: if 4 of 10 bytes are taken, the next write
        // starts at the fifth with 6 left.
        const ssize_t put = ::write(descriptor_of(channel), bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

int processor_count() {
    cpu_set_t set;
    // Counts the processors this process may use, not those installed: bound to 2 of 8, it gives
    // 2. The online count serves only when the affinity cannot be read.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

bool is_terminal(Channel channel) {
    return ::isatty(descriptor_of(channel)) == 1;
}

int terminal_columns(Channel channel) {
    winsize size{};
    if (::ioctl(descriptor_of(channel), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

namespace {

volatile std::sig_atomic_t size_changed = 0;

extern "C" void note_size_change(int) {
    size_changed = 1;
}

// Restarted, so that no read or write of the run sees an interruption it would take for a
// failure.
void set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void watch_terminal_size() {
    set_handler(SIGWINCH, note_size_change);
}

bool terminal_resized() {
    if (size_changed == 0) return false;
    // Reset before the caller asks for the new width, so a change arriving later is reported by
    // the next call. Several changes between two calls are reported as one.
    size_changed = 0;
    return true;
}

namespace {

constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP};

PreparedBlanking blanking;
int blanked_channel = STDERR_FILENO;
bool handlers_set = false;
// Which interruptions were given the handler, so that switching off leaves the ignored ones
// ignored.
bool handled[std::size(interruptions)] = {};

extern "C" void blank_and_die(int signal_number) {
    const int saved_errno = errno;
    std::size_t count = 0;
    const char* bytes = blanking.bytes(count);
    if (count != 0) (void)!::write(blanked_channel, bytes, count);
    errno = saved_errno;
    // The process has to die of the signal itself, so that its parent sees that ending. A signal
    // is blocked while its handler runs, so after the default action is restored it must be
    // unblocked for the raise to act at once.
    std::signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal_number);
}

}  // namespace

// The old mask is kept as raw bytes in before_, so a platform with a larger sigset_t must fail to
// compile rather than write past them.
static_assert(sizeof(sigset_t) <= sizeof(unsigned char[128]));

// Blocked, not ignored: a signal that comes meanwhile waits, and acts (through the meter's
// handler or by default) as soon as the mask is put back.
InterruptionsHeld::InterruptionsHeld() {
    // The mask belongs to the calling thread, so the object must be destroyed on the thread that
    // made it. Nested holders work: the inner one puts back a mask that still blocks the signals.
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : interruptions) sigaddset(&held, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(before_));
}

InterruptionsHeld::~InterruptionsHeld() {
    ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(before_), nullptr);
}

void blank_line_on_interruption(Channel channel, int columns) {
    // Zero or fewer columns switches the blanking off. The default actions come back before the
    // bytes are cleared.
    if (columns <= 0) {
        if (!handlers_set) return;
        for (std::size_t i = 0; i < std::size(interruptions); ++i)
            if (handled[i]) std::signal(interruptions[i], SIG_DFL);
        blanking.clear();
        handlers_set = false;
        return;
    }
    blanked_channel = descriptor_of(channel);
    // Channel and bytes are ready before the first handler is set; later calls only refresh them.
    // For 80 columns the handler writes 82 bytes: a return, 80 blanks and a return.
    blanking.prepare(columns);
    if (handlers_set) return;
    handlers_set = true;
    for (std::size_t i = 0; i < std::size(interruptions); ++i) {
        struct sigaction before {};
        ::sigaction(interruptions[i], nullptr, &before);
        // An interruption ignored from the start (nohup, a background job) stays ignored.
        handled[i] = before.sa_handler != SIG_IGN;
        if (handled[i]) set_handler(interruptions[i], blank_and_die);
    }
}

namespace {

// The mappings alive, as the handler of a bus error finds them: where each lies and whether
// it lost a page. A file cut shorter than its mapping raises SIGBUS at a touch of a page past
// its new end; the handler puts a page of zeros there, so the access is made again on zeros,
// and the owner learns of it from `lost`.
struct WatchedMapping {
    // The range is half-open. The fields are atomic because the handler may run on any thread at
    // any moment and cannot take the mutex.
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};  // 0: a free place
    std::atomic<bool> lost{false};
};
constexpr int most_watched = 16;
WatchedMapping watched_mappings[most_watched];
std::mutex watching;  // taken to watch a mapping or to stop
int watched_count = 0;
struct sigaction before_watching {};
std::uintptr_t page_size = 0;

extern "C" void replace_lost_page(int signal_number, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // A fault of an access, not a signal that a process sent.
    if (info->si_code > 0)
        for (WatchedMapping& mapping : watched_mappings) {
            // A free place has end 0, so no address falls within it.
            if (address < mapping.begin.load() || address >= mapping.end.load()) continue;
            // Rounds down to the start of the page: with pages of 0x1000, address 0x5123 gives
            // 0x5000.
            const std::uintptr_t page = address & ~(page_size - 1);
            // The system call itself: async-signal-safe, and no wrapper around it.
            if (::syscall(SYS_mmap, page, page_size, PROT_READ,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == -1)
                break;
            mapping.lost.store(true);
            return;
        }
    // Any other: the action before takes it, the faulting access being made again.
    ::sigaction(SIGBUS, &before_watching, nullptr);
    // A faulting access repeats by itself once the handler returns, but a signal that was sent
    // does not, so it is raised again for the restored action.
    if (info->si_code <= 0) ::raise(signal_number);
}

}  // namespace

MappedFile MappedFile::map(const ReadOnlyFile& file, std::uint64_t size) {
    MappedFile mapped;
    // mmap refuses a length of 0. The upper limit also keeps the casts to size_t below from
    // cutting the size short.
    if (size == 0 || size > std::numeric_limits<std::size_t>::max() / 2) return mapped;
    void* bytes = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED,
                         file.handle_.get(), 0);
    if (bytes == MAP_FAILED) return mapped;
    mapped.bytes_ = static_cast<const unsigned char*>(bytes);
    mapped.size_ = size;
    // The lookup touches a record or two a page: a page is read when touched, none ahead.
    ::madvise(bytes, static_cast<std::size_t>(size), MADV_RANDOM);
    const std::lock_guard lock(watching);
    int place = 0;
    while (place < most_watched && watched_mappings[place].end.load() != 0) ++place;
    if (place == most_watched) return MappedFile{};  // unwatched, it is not used
    // The first mapping installs the handler. page_size is set before that because the handler
    // computes with it.
    if (watched_count == 0) {
        page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = replace_lost_page;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &before_watching);
    }
    ++watched_count;
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
    WatchedMapping& watched = watched_mappings[place];
    // The end goes in last, since a nonzero end makes the place live. Set before begin, it would
    // for a moment claim all addresses from 0 up to it, and the handler could put zeros over
    // unrelated memory.
    watched.lost.store(false);
    watched.begin.store(begin);
    // Rounded up to whole pages, as the mapping itself is: with begin 0x10000, size 5000 and pages
    // of 4096, the end is 0x12000.
    watched.end.store((begin + size + page_size - 1) & ~(page_size - 1));
    mapped.watched_ = place;
    return mapped;
}

bool MappedFile::lost_pages() const {
    // Ask after using the bytes, not before: a page can be lost at any touch, and what was read
    // from it then is zeros, not the file's content.
    return watched_ >= 0 && watched_mappings[watched_].lost.load(std::memory_order_relaxed);
}

void MappedFile::unmap() {
    if (bytes_ == nullptr) return;
    if (watched_ >= 0) {
        const std::lock_guard lock(watching);
        // Unwatched before it is unmapped: once munmap frees the addresses, another mapping may
        // take them, and the handler would replace its pages. The end is cleared first, for the
        // same reason that map sets it last.
        watched_mappings[watched_].end.store(0);
        watched_mappings[watched_].begin.store(0);
        // The last mapping to go puts back the SIGBUS action found by the first; the next first
        // mapping saves it anew.
        if (--watched_count == 0) ::sigaction(SIGBUS, &before_watching, nullptr);
    }
    ::munmap(const_cast<unsigned char*>(bytes_), static_cast<std::size_t>(size_));
    bytes_ = nullptr;
    size_ = 0;
    watched_ = -1;
}

}  // namespace kestran::os
