#include <fcntl.h>
#include <sched.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "os/scratch_file.h"

namespace kestran::os {
namespace {

std::string temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? std::string(folder) : std::string("/tmp");
}

// The kernel's copies step aside for the next way where they do not apply to this pair of
// files; any other error is the output's.
bool steps_aside(int number) {
    return number == EXDEV || number == EINVAL || number == ENOSYS || number == EOPNOTSUPP ||
           number == EBADF || number == ETXTBSY;
}

}  // namespace

ScratchFile ScratchFile::create() {
    const std::string folder = temporary_folder();
    // A file without a name from the start where the file system allows it; else a named
    // one, unlinked at once.
    int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = folder + "/kestran.XXXXXX";
        descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor >= 0) ::unlink(name.c_str());
    }
    return descriptor < 0 ? ScratchFile() : ScratchFile(descriptor);
}

bool ScratchFile::append(const char* bytes, std::size_t count) {
    std::size_t written = 0;
    while (written < count) {
        const ssize_t put = ::write(handle_.get(), bytes + written, count - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // Whatever of these bytes did get in is dropped again, so the next append follows
            // the last whole one.
            if (written > 0) (void)!::ftruncate(handle_.get(), static_cast<off_t>(size_));
            if (written > 0) ::lseek(handle_.get(), static_cast<off_t>(size_), SEEK_SET);
            return false;
        }
        written += static_cast<std::size_t>(put);
    }
    size_ += count;
    return true;
}

bool ScratchFile::copy_to_standard_output() const {
    std::uint64_t left = size_;
    off_t offset = 0;
    bool file_copy = true;
    bool send_file = true;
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
            const std::size_t wanted = chunk < sizeof bytes ? chunk : sizeof bytes;
            const ssize_t got = ::pread(handle_.get(), bytes, wanted, offset);
            if (got <= 0) return false;
            ssize_t written = 0;
            while (written < got) {
                const ssize_t put = ::write(STDOUT_FILENO, bytes + written,
                                            static_cast<std::size_t>(got - written));
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) return false;
                written += put;
            }
            done = got;
            offset += got;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;  // a file that gives less than it holds is a failure too
        left -= static_cast<std::uint64_t>(done);
    }
    return true;
}

int processor_count() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace kestran::os
