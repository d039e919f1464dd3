#pragma once
// What the harnesses that run the whole conversion in process share: a work directory in
// memory, whole files written and read back, and the check that a run closes what it opens.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "harness_support.h"
#include "records/record_layout.h"

namespace kestran::fuzz {

inline void check_os(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::abort();
    }
}

// A fresh directory, memory-backed when possible: on a disk file system, rewriting the same
// files thousands of times a second makes it flush them, and the harness would mostly wait.
inline std::string make_work_dir() {
    const char* tmp = std::getenv("TMPDIR");
    struct stat shm;
    const bool have_shm =
        ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::access("/dev/shm", W_OK) == 0;
    const std::string base = have_shm ? "/dev/shm" : tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string pattern = base + "/kestran-fuzz-XXXXXX";
    check_os(::mkdtemp(pattern.data()) != nullptr, "making the work directory");
    return pattern;
}

inline void write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check_os(fd >= 0, path.c_str());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        check_os(n > 0, path.c_str());
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Everything the file open as `descriptor` holds, from its start.
inline std::string read_whole(int descriptor) {
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(descriptor, chunk, sizeof chunk, at);
        check_os(n >= 0, "reading a run's output");
        if (n == 0) return text;
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
}

// Empties a file that a run writes through a descriptor sharing its offset.
inline void empty_file(int descriptor) {
    check_os(::ftruncate(descriptor, 0) == 0 && ::lseek(descriptor, 0, SEEK_SET) == 0,
             "emptying a run's output");
}

// Every file the run opens is owned and closed as the run returns or fails; the two lowest free
// descriptors, noted before the run, must be free again after it.
inline std::array<int, 2> lowest_free_descriptors() {
    std::array<int, 2> free{};
    free[0] = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    free[1] = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    check_os(free[0] >= 0 && free[1] >= 0, "finding free descriptors");
    ::close(free[0]);
    ::close(free[1]);
    return free;
}

// The shapes a harness gives its fuzzed files, so that the lookup meets the order it relies
// on and finds what it seeks.
using records::rv_record_size;
using records::star_record_size;

// Sorts the whole RV records by identifier; a partial last record stays where it is.
inline void sort_rv_records(std::vector<std::uint8_t>& rv_file) {
    const std::size_t count = rv_file.size() / rv_record_size;
    std::vector<std::array<std::uint8_t, rv_record_size>> records(count);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(records[i].data(), &rv_file[i * rv_record_size], rv_record_size);
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return load_le(a.data(), 8) < load_le(b.data(), 8);
    });
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(&rv_file[i * rv_record_size], records[i].data(), rv_record_size);
}

// Each star takes the identifier of RV record (INDEX_DEC mod count), so that lookups hit.
inline void take_star_ids_from_rv(std::vector<std::uint8_t>& star_file,
                                  const std::vector<std::uint8_t>& rv_file) {
    const std::size_t rv_count = rv_file.size() / rv_record_size;
    if (rv_count == 0) return;
    for (std::size_t n = 0; n < star_file.size() / star_record_size; ++n) {
        std::uint8_t* record = &star_file[n * star_record_size];
        const std::size_t pick = load_le(record + 37, 2) % rv_count;
        std::memcpy(record, &rv_file[pick * rv_record_size], 8);
    }
}

}  // namespace kestran::fuzz
