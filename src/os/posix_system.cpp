#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "os/system.h"

namespace kestran::os {
namespace {

thread_local int last_error_number = 0;

int descriptor_of(Channel channel) {
    return channel == Channel::standard_output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

PathText path_text_from_ascii(std::string_view ascii) {
    return PathText(ascii);
}

std::vector<PathText> command_line_arguments(int argc, char** argv) {
    std::vector<PathText> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

void prepare_process() {
    std::signal(SIGPIPE, SIG_IGN);
}

bool names_existing_file(const PathText& path) {
    struct stat entry;
    return !path.empty() && ::stat(path.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode);
}

ErrorCause error_cause(int system_error_number) {
    switch (system_error_number) {
        case ENOENT:
            return {2, false};
        case ENOTDIR:
        case ENAMETOOLONG:
            return {3, false};
        case EMFILE:
        case ENFILE:
            return {4, false};
        case EACCES:
        case EPERM:
        case EEXIST:
            return {5, false};
        case ENOSPC:
            return {101, false};
        default:
            return {static_cast<std::uint16_t>(system_error_number), true};
    }
}

ErrorCause last_error_cause() {
    return error_cause(last_error_number);
}

NativeHandle ReadOnlyFile::invalid_handle() {
    return -1;
}

ReadOnlyFile::~ReadOnlyFile() {
    close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(std::exchange(other.handle_, invalid_handle())) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, invalid_handle());
    }
    return *this;
}

void ReadOnlyFile::close() {
    if (handle_ >= 0) ::close(handle_);  // only read: a failed close loses nothing
    handle_ = invalid_handle();
}

ReadOnlyFile ReadOnlyFile::open_existing(const PathText& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) last_error_number = errno;
    return ReadOnlyFile(descriptor);
}

bool ReadOnlyFile::is_open() const {
    return handle_ >= 0;
}

bool ReadOnlyFile::size_in_bytes(std::uint64_t& size) const {
    struct stat entry;
    if (::fstat(handle_, &entry) != 0) {
        last_error_number = errno;
        return false;
    }
    size = static_cast<std::uint64_t>(entry.st_size);
    return true;
}

std::int64_t ReadOnlyFile::read_at(std::uint64_t offset, unsigned char* bytes,
                                   std::size_t count) const {
    return ::pread(handle_, bytes, count, static_cast<off_t>(offset));
}

std::int64_t ReadOnlyFile::read_next(unsigned char* bytes, std::size_t count) const {
    return ::read(handle_, bytes, count);
}

bool write_bytes(Channel channel, const char* bytes, std::size_t count) {
    return ::write(descriptor_of(channel), bytes, count) == static_cast<ssize_t>(count);
}

bool is_terminal(Channel channel) {
    return ::isatty(descriptor_of(channel)) == 1;
}

}  // namespace kestran::os
