// The Windows side of the operating-system interface, called directly: error numbers and
// their causes, the existence rule, opening, sizing and reading, the walk of the callers.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "os/system.h"

namespace {

namespace os = kestran::os;

// Counts the checks not met in all groups; wmain turns it into the exit status.
int failures = 0;

// A check that is not met is printed and counted but does not stop the run, so later checks must
// not depend on its success.
void check(bool ok, const char* what) {
    std::printf("  %s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

// Each number must give the expected pair of code and flag, and the comparison covers both.
void error_numbers() {
    std::puts("Windows error numbers as failure causes:");
    struct Case {
        int error;
        os::ErrorCause cause;
        const char* why;
    };
    // With false the number was translated to a named code, as a sharing conflict becomes 5. With
    // true the system's own number is kept, as 21 for a drive not ready. The flag is what tells
    // {6, true} from a named code 6.
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, {2, false}, "a missing file: 2"},
        {ERROR_PATH_NOT_FOUND, {3, false}, "a missing directory: 3"},
        {ERROR_FILENAME_EXCED_RANGE, {3, false}, "a name too long: 3"},
        {ERROR_INVALID_NAME, {3, false}, "a name the file system cannot take: 3"},
        {ERROR_TOO_MANY_OPEN_FILES, {4, false}, "too many open files: 4"},
        {ERROR_ACCESS_DENIED, {5, false}, "access refused: 5"},
        {ERROR_SHARING_VIOLATION, {5, false}, "a sharing conflict: 5"},
        {ERROR_LOCK_VIOLATION, {5, false}, "a locked range: 5"},
        {ERROR_DISK_FULL, {101, false}, "a full disk: 101"},
        {ERROR_HANDLE_DISK_FULL, {101, false}, "a full disk on a handle: 101"},
        {ERROR_NOT_READY, {21, true}, "a drive not ready keeps its number, unnamed"},
        {ERROR_INVALID_HANDLE, {6, true}, "a number equal to a named code is still unnamed"},
        {ERROR_BAD_NETPATH, {53, true}, "a network path that has gone keeps its number"},
    };
    for (const Case& c : cases) check(os::error_cause(c.error) == c.cause, c.why);
}

void write_file(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS matters here because the work directory is not cleared: a ten.bin from an
    // earlier run is emptied and written again, so its size is ten bytes each time.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

// The order counts: the objects opened on ten.bin live to the end of the function, and the last
// check relies on them to refuse a writer.
void files(const std::wstring& dir) {
    std::puts("the existence rule, opening, sizing, reading:");
    const std::wstring file = dir + L"\\ten.bin";
    write_file(file, "0123456789");
    ::CreateDirectoryW((dir + L"\\a directory").c_str(), nullptr);

    check(os::names_existing_file(file), "a file exists");
    check(!os::names_existing_file(dir + L"\\a directory"), "a directory is no file");
    check(!os::names_existing_file(L""), "an empty path is no file");
    check(!os::names_existing_file(dir + L"\\missing"), "a missing file is none");

    os::ReadOnlyFile missing = os::ReadOnlyFile::open_existing(dir + L"\\missing");
    // The cause is read only when the open has failed, and before another system call can replace
    // the error.
    check(!missing.is_open() && os::last_error_cause() == os::ErrorCause{2, false},
          "opening a missing file: 2");
    os::ReadOnlyFile no_path = os::ReadOnlyFile::open_existing(dir + L"\\nowhere\\x");
    // A missing directory on the way gives 3, while a missing last name in an existing directory
    // gives 2.
    check(!no_path.is_open() && os::last_error_cause() == os::ErrorCause{3, false},
          "opening below a missing directory: 3");
    os::ReadOnlyFile directory = os::ReadOnlyFile::open_existing(dir + L"\\a directory");
    // Windows refuses to open a directory as a plain file with ERROR_ACCESS_DENIED, which the
    // table above turns into 5.
    check(!directory.is_open() && os::last_error_cause() == os::ErrorCause{5, false},
          "opening a directory: 5");

    os::ReadOnlyFile opened = os::ReadOnlyFile::open_existing(file);
    std::uint64_t size = 0;
    check(opened.is_open() && opened.size_in_bytes(size) && size == 10,
          "a file opens and has its size");
    bool regular = false;
    check(opened.size_in_bytes(size, regular) && regular && size == 10,
          "a file on disk is a regular file, with its size");
    unsigned char bytes[8] = {};
    // From offset 6 of ten bytes only "6789" is left, so the count is 4 although 8 were asked for.
    check(opened.read_at(6, bytes, 8) == 4 && bytes[0] == '6' && bytes[3] == '9',
          "a read at an offset near the end");
    check(opened.read_at(10, bytes, 8) == 0, "a read at the end delivers nothing");
    // An offset beyond the end is treated like the end itself, as 0 bytes and not as a failure.
    check(opened.read_at(1000, bytes, 8) == 0, "a read past the end delivers nothing");

    // A fresh object, so that its reads start at byte 0 independently of the reads by offset
    // above.
    os::ReadOnlyFile sequential = os::ReadOnlyFile::open_existing(file);
    check(sequential.read_next(bytes, 4) == 4 && bytes[0] == '0', "a first read from the start");
    // Four bytes are gone, so six of the eight asked for arrive, beginning with '4'.
    check(sequential.read_next(bytes, 8) == 6 && bytes[0] == '4',
          "the next read goes on where the first ended");
    check(sequential.read_next(bytes, 8) == 0, "then the end");

    os::ReadOnlyFile moved = std::move(sequential);
    // The handle must leave the old object with the move, so that one object alone is responsible
    // for it.
    check(moved.is_open() && !sequential.is_open(), "a moved file has one owner");

    // Standard input from a pipe: no size that counts, and its end once the writer has gone.
    HANDLE pipe_read = nullptr, pipe_write = nullptr;
    ::CreatePipe(&pipe_read, &pipe_write, nullptr, 0);
    // The usual handle is kept so that the process gets its standard input back as soon as input
    // has been made.
    const HANDLE usual_input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::SetStdHandle(STD_INPUT_HANDLE, pipe_read);
    // The reads below come after pipe_read is closed, so they need input to have its own handle to
    // the pipe.
    os::ReadOnlyFile input = os::ReadOnlyFile::standard_input();
    ::SetStdHandle(STD_INPUT_HANDLE, usual_input);
    ::CloseHandle(pipe_read);
    DWORD written = 0;
    ::WriteFile(pipe_write, "abc", 3, &written, nullptr);
    ::CloseHandle(pipe_write);
    // The checks on disk files left 10 and true here; a size of 99 and a true flag make sure that
    // the answers for the pipe are newly set.
    size = 99;
    regular = true;
    check(input.is_open() && input.size_in_bytes(size, regular) && !regular && size == 0,
          "a pipe as standard input is no regular file");
    check(input.read_next(bytes, 8) == 3 && bytes[2] == 'c', "a pipe delivers what was written");
    // The write end is already closed, so this read ends with 0 instead of waiting for more bytes.
    check(input.read_next(bytes, 8) == 0, "a pipe whose writer has gone is at its end");

    // This writer would share reading and writing, so what refuses it is the share mode of opened
    // and moved, which are both still open.
    HANDLE writer = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    check(writer == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION,
          "an open file refuses a writer");
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
}

// The failure path: the routine that failed hands its caller's frame to the walk, whose
// first caller is then the return address out of that caller.
std::uintptr_t return_into_outer = 0;
int walked = 0;
std::uintptr_t callers[16];

[[gnu::noinline]] void failing_routine() {
    // Reading through the own frame address gives the caller's saved frame pointer, so the walk
    // skips this routine and reports first where its caller returns to.
    walked = os::walk_callers(*static_cast<void**>(__builtin_frame_address(0)), callers, 16);
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void caller_of_failing_routine() {
    // Recorded in the frame where the walk starts, to be compared with callers[0] afterwards.
    return_into_outer = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    failing_routine();
    // Keeps the call above from becoming a tail jump, which would replace this frame instead of
    // leaving it for the walk.
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void outer() {
    caller_of_failing_routine();
    asm volatile("" ::: "memory");
}

// outer has to run first, since it fills walked, callers and return_into_outer for the checks.
void caller_walk() {
    std::puts("the walk of the callers:");
    outer();
    // The count is tested before callers[0], so an empty walk fails without its first entry being
    // compared.
    check(walked >= 2 && callers[0] == return_into_outer,
          "the first caller is the return into the outer routine");
    check(walked <= 16, "at most 16 callers");
}

}  // namespace

// The wide form passes the directory on in UTF-16, as the file calls take it. The exit status is 2
// for wrong arguments, 1 when a check failed and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::puts("usage: windows_system_test WORK_DIRECTORY");
        return 2;
    }
    const std::wstring dir = argv[1];
    // Missing parent directories are created too, and a directory that already exists is no error.
    // It has to be there before files writes into it.
    std::filesystem::create_directories(dir);
    error_numbers();
    files(dir);
    caller_walk();
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
