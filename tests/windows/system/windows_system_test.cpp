// The Windows side of the operating-system interface, called directly: error numbers and
// the failures they become, the existence rule, opening, sizing and reading, the walk of the
// callers.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "failure/failure_code.h"
#include "failure/os_failure.h"
#include "os/system.h"

namespace {

namespace os = kestran::os;
using kestran::failure::failure_message;
using kestran::failure::MessageBuffer;
using kestran::failure::os_failure;

// The message in line 2 of the report for an error that the system reported.
std::string message_of(os::SystemError error) {
    // The number becomes a failure code with a flag, and failure_message needs both. The text is
    // copied into a std::string before buffer, which it may refer to, goes out of scope.
    const kestran::failure::OsFailure failure = os_failure(error);
    MessageBuffer buffer;
    return std::string(failure_message(failure.failure_code, failure.unnamed, buffer));
}

// Each number goes through system_error and then message_of, the path from a Windows error to the
// words of the report.
TEST(WindowsErrorNumbers, TakeTheMessagesOfTheirCauses) {
    struct Case {
        DWORD error;
        const char* message;
        const char* why;
    };
    // Several numbers may share one message: a refused access, a sharing conflict and a locked
    // range all give "Access denied". A number without a message of its own is shown in three
    // digits, so 21 becomes "021".
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, "File not found", "a missing file"},
        {ERROR_PATH_NOT_FOUND, "Invalid filename", "a missing directory"},
        {ERROR_FILENAME_EXCED_RANGE, "Invalid filename", "a name too long"},
        {ERROR_INVALID_NAME, "Invalid filename", "a name the file system cannot take"},
        {ERROR_BAD_PATHNAME, "Invalid filename", "a path the file system cannot take"},
        {ERROR_TOO_MANY_OPEN_FILES, "Too many open files", "too many open files"},
        {ERROR_ACCESS_DENIED, "Access denied", "access refused"},
        {ERROR_SHARING_VIOLATION, "Access denied", "a sharing conflict"},
        {ERROR_LOCK_VIOLATION, "Access denied", "a locked range"},
        {ERROR_DISK_FULL, "Disk Full", "a full disk"},
        {ERROR_HANDLE_DISK_FULL, "Disk Full", "a full disk on a handle"},
        // Windows' own numbers for these two are the codes of the table's rows.
        {ERROR_INVALID_HANDLE, "Invalid file handle", "an invalid handle (CON without console)"},
        {ERROR_INVALID_DRIVE, "Invalid drive specified", "an invalid drive"},
        {ERROR_NOT_READY, "Unknown Run-Time error : 021", "a drive not ready keeps its number"},
        {ERROR_BAD_NETPATH, "Unknown Run-Time error : 053", "a network path that has gone"},
        {ERROR_NETNAME_DELETED, "Unknown Run-Time error : 064", "a network name deleted"},
    };
    for (const Case& c : cases) {
        const os::SystemError error = os::system_error(static_cast<int>(c.error));
        // The original number has to survive in SystemError, because the unknown errors print it.
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(error.number, static_cast<int>(c.error)) << c.why;
        EXPECT_EQ(message_of(error), c.message) << c.why;
    }
}

void write_file(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS empties a file that already exists. The handle shares nothing, so it has to be
    // closed before the tests open the file.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

// A directory of its own for each test, under the prefix's temporary directory.
class WindowsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps runs that go on at the same time apart. A directory left by an
        // earlier process with the same id is removed first, so a test starts with no old files.
        dir_ = std::filesystem::temp_directory_path() /
               ("kestran-system-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        dir = dir_.wstring();
    }
    void TearDown() override {
        // With an error_code argument remove_all reports a failure there instead of throwing, so a
        // cleanup that fails does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::wstring dir;

  private:
    std::filesystem::path dir_;
};

// The files opened here stay in scope to the end of the test, which the last check needs: it
// expects them to keep a writer out.
TEST_F(WindowsFiles, ExistenceOpeningSizingReading) {
    const std::wstring file = dir + L"\\ten.bin";
    write_file(file, "0123456789");
    ::CreateDirectoryW((dir + L"\\a directory").c_str(), nullptr);

    EXPECT_TRUE(os::names_existing_file(file)) << "a file exists";
    EXPECT_FALSE(os::names_existing_file(dir + L"\\a directory")) << "a directory is no file";
    EXPECT_FALSE(os::names_existing_file(L"")) << "an empty path is no file";
    EXPECT_FALSE(os::names_existing_file(dir + L"\\missing")) << "a missing file is none";

    os::ReadOnlyFile missing = os::ReadOnlyFile::open_existing(dir + L"\\missing");
    EXPECT_FALSE(missing.is_open());
    // The error is read directly after the failed open, before another system call can replace it.
    EXPECT_EQ(message_of(os::last_system_error()), "File not found") << "opening a missing file";
    // Here the directory itself is missing, which Windows reports as ERROR_PATH_NOT_FOUND and not
    // as ERROR_FILE_NOT_FOUND, hence the other message.
    os::ReadOnlyFile no_path = os::ReadOnlyFile::open_existing(dir + L"\\nowhere\\x");
    EXPECT_FALSE(no_path.is_open());
    EXPECT_EQ(message_of(os::last_system_error()), "Invalid filename")
        << "opening below a missing directory";
    // CreateFileW answers ERROR_ACCESS_DENIED for a directory unless FILE_FLAG_BACKUP_SEMANTICS is
    // given.
    os::ReadOnlyFile directory = os::ReadOnlyFile::open_existing(dir + L"\\a directory");
    EXPECT_FALSE(directory.is_open());
    EXPECT_EQ(message_of(os::last_system_error()), "Access denied") << "opening a directory";

    os::ReadOnlyFile opened = os::ReadOnlyFile::open_existing(file);
    std::uint64_t size = 0;
    EXPECT_TRUE(opened.is_open() && opened.size_in_bytes(size) && size == 10)
        << "a file opens and has its size";
    bool regular = false;
    EXPECT_TRUE(opened.size_in_bytes(size, regular) && regular && size == 10)
        << "a file on disk is a regular file, with its size";
    unsigned char bytes[8] = {};
    // Eight bytes are asked for at offset 6 of ten, so only the four bytes "6789" are left to
    // deliver; a short count is no failure.
    EXPECT_TRUE(opened.read_at(6, bytes, 8) == 4 && bytes[0] == '6' && bytes[3] == '9')
        << "a read at an offset near the end";
    // The end is reported as a count of 0, both exactly at the size and far beyond it.
    EXPECT_EQ(opened.read_at(10, bytes, 8), 0) << "a read at the end delivers nothing";
    EXPECT_EQ(opened.read_at(1000, bytes, 8), 0) << "a read past the end delivers nothing";

    // A second object on the same file begins at byte 0 whatever the reads by offset did to the
    // first. Both are open at once, so each open has to let the other read.
    os::ReadOnlyFile sequential = os::ReadOnlyFile::open_existing(file);
    EXPECT_TRUE(sequential.read_next(bytes, 4) == 4 && bytes[0] == '0')
        << "a first read from the start";
    // The first read took "0123"; of the eight bytes asked for now, the six of "456789" remain.
    EXPECT_TRUE(sequential.read_next(bytes, 8) == 6 && bytes[0] == '4')
        << "the next read goes on where the first ended";
    EXPECT_EQ(sequential.read_next(bytes, 8), 0) << "then the end";

    os::ReadOnlyFile moved = std::move(sequential);
    // The source of the move is queried on purpose: it must have given up its handle, or two
    // objects would claim the same one.
    EXPECT_TRUE(moved.is_open() && !sequential.is_open()) << "a moved file has one owner";

    // The writer itself shares both reading and writing, so a refusal can only come from the share
    // mode of the handles that are already open.
    HANDLE writer = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(writer == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION)
        << "an open file refuses a writer";
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
}

// Standard input from a pipe: no size that counts, and its end once the writer has gone.
TEST(WindowsStandardInput, APipeIsNoRegularFileAndEndsWithItsWriter) {
    HANDLE pipe_read = nullptr, pipe_write = nullptr;
    ASSERT_TRUE(::CreatePipe(&pipe_read, &pipe_write, nullptr, 0));
    // Standard input belongs to the whole process, so it is replaced only around the call of
    // standard_input and then put back.
    const HANDLE usual_input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::SetStdHandle(STD_INPUT_HANDLE, pipe_read);
    // pipe_read is closed before anything is read, so the checks below can pass only if input
    // holds a handle of its own.
    os::ReadOnlyFile input = os::ReadOnlyFile::standard_input();
    ::SetStdHandle(STD_INPUT_HANDLE, usual_input);
    ::CloseHandle(pipe_read);
    // Three bytes fit in the pipe's buffer, so the write does not wait for a reader. The write end
    // is closed before the reads, as a read of an empty pipe would otherwise wait for more.
    DWORD written = 0;
    ::WriteFile(pipe_write, "abc", 3, &written, nullptr);
    ::CloseHandle(pipe_write);
    // Both start with values opposite to the expected ones, so the check shows that the call sets
    // them.
    std::uint64_t size = 99;
    bool regular = true;
    unsigned char bytes[8] = {};
    EXPECT_TRUE(input.is_open() && input.size_in_bytes(size, regular) && !regular && size == 0)
        << "a pipe as standard input is no regular file";
    EXPECT_TRUE(input.read_next(bytes, 8) == 3 && bytes[2] == 'c')
        << "a pipe delivers what was written";
    // ReadFile fails with ERROR_BROKEN_PIPE once the writer has gone; read_next has to turn that
    // into the ordinary end, 0.
    EXPECT_EQ(input.read_next(bytes, 8), 0) << "a pipe whose writer has gone is at its end";
}

// The failure path: the routine that failed hands its caller's frame to the walk, whose
// first caller is then the return address out of that caller.
std::uintptr_t return_into_outer = 0;
// The result of walk_callers, with the addresses it stored in callers, kept in globals so that the
// test can check them after the routines have returned.
int walked = 0;
std::uintptr_t callers[16];

[[gnu::noinline]] void failing_routine() {
    // The word at this routine's own frame address is taken as the saved frame pointer of its
    // caller. The walk therefore begins in caller_of_failing_routine, and the first address it
    // finds leads into outer.
    walked = os::walk_callers(*static_cast<void**>(__builtin_frame_address(0)), callers, 16);
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void caller_of_failing_routine() {
    // This must be taken here and not deeper: it is the return address of the very frame at which
    // the walk begins.
    return_into_outer = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    failing_routine();
    // Work after the call keeps the compiler from turning it into a tail jump, which would drop
    // this frame from the chain.
    asm volatile("" ::: "memory");
}

// Without noinline this routine could merge into the test body, and the chain would be one caller
// shorter.
[[gnu::noinline]] void outer() {
    caller_of_failing_routine();
    asm volatile("" ::: "memory");
}

TEST(WindowsCallerWalk, StartsAtTheReturnIntoTheOuterRoutine) {
    outer();
    // One caller would be the return into outer alone; the second shows that the walk also got
    // from outer's frame to the next.
    EXPECT_GE(walked, 2);
    EXPECT_EQ(callers[0], return_into_outer)
        << "the first caller is the return into the outer routine";
    EXPECT_LE(walked, 16) << "at most 16 callers";
}

}  // namespace
