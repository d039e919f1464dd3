// The operating-system interface on Windows: wide-character paths, sharing modes, the
// standard handles written as raw bytes, the command line split by the converter's own rule.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

#include "os/command_line_split.h"
#include "os/console_text.h"
#include "os/prepared_blanking.h"
#include "os/system.h"

namespace kestran::os {
namespace {

thread_local DWORD last_error = ERROR_SUCCESS;

HANDLE channel_handle(Channel channel) {
    return ::GetStdHandle(channel == Channel::standard_output ? STD_OUTPUT_HANDLE
                                                              : STD_ERROR_HANDLE);
}

// At most one DWORD's worth per call; every caller asks for far less.
DWORD read_count(std::size_t count) {
    return count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
}

}  // namespace

PathText path_text_from_ascii(std::string_view ascii) {
    return PathText(ascii.begin(), ascii.end());
}

std::string text_of_path(const PathText& path) {
    if (path.empty()) return {};
    const int wide_count = static_cast<int>(path.size());
    const int count =
        ::WideCharToMultiByte(CP_UTF8, 0, path.data(), wide_count, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(count > 0 ? count : 0), '?');
    if (count > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, path.data(), wide_count, text.data(), count, nullptr,
                              nullptr);
    return text;
}

std::vector<PathText> command_line_arguments(int, char**) {
    return split_command_line(std::wstring_view(::GetCommandLineW()));
}

namespace {

// Held by the writer of a block of kestran --jobs for its write (InterruptionsHeld); set
// once a handler waits for it, so that the writer takes it no more (the lock is not fair).
SRWLOCK block_write = SRWLOCK_INIT;
std::atomic<bool> process_ending{false};

// The process is ending: waits for a block's write in progress (and the meter's move after
// it) to end, and keeps any later one from starting. The handlers of one event run one after
// the other on one thread, which takes the lock once and keeps it.
void stop_block_writes() {
    thread_local bool stopped = false;
    if (stopped) return;
    process_ending.store(true);
    ::AcquireSRWLockExclusive(&block_write);
    stopped = true;
}

// Ctrl-C and Ctrl-Break end the process with the status that says so, as the system's own
// handler does (not every console host's does): at once and whatever its threads are doing,
// but never in the middle of a block's write.
BOOL WINAPI end_on_interruption(DWORD kind) {
    if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT) return FALSE;
    stop_block_writes();
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

}  // namespace

void prepare_process() {
    // A drive that is not ready, a missing floppy: the failed call reports its error number
    // instead of waiting on a dialog box that nobody may see.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Registered first, so called last: the meter's handler blanks its line before.
    ::SetConsoleCtrlHandler(end_on_interruption, TRUE);
}

bool names_existing_file(const PathText& path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Devices and pipes (\\.\ names) are no files on disk; the open's own type check stands
// behind this one.
bool names_regular_file(const PathText& path) {
    if (!names_existing_file(path)) return false;
    return (::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DEVICE) == 0;
}

// A device (NUL, CON) may have no attributes at all: the open's type check tells.
PathKind path_kind(const PathText& path) {
    if (path.empty()) return PathKind::missing;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return PathKind::directory;
    const HANDLE handle =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return attributes == INVALID_FILE_ATTRIBUTES ? PathKind::missing : PathKind::other;
    const bool on_disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    return on_disk && (attributes & FILE_ATTRIBUTE_DEVICE) == 0 ? PathKind::regular
                                                                : PathKind::other;
}

SystemError system_error(int system_error_number) {
    switch (system_error_number) {
        case ERROR_FILE_NOT_FOUND:
            return {ErrorKind::missing_file, system_error_number};
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_PATHNAME:
            return {ErrorKind::unusable_path, system_error_number};
        case ERROR_TOO_MANY_OPEN_FILES:
            return {ErrorKind::too_many_open_files, system_error_number};
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return {ErrorKind::access_refused, system_error_number};
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return {ErrorKind::disk_full, system_error_number};
        case ERROR_INVALID_HANDLE:
            return {ErrorKind::invalid_handle, system_error_number};
        case ERROR_INVALID_DRIVE:
            return {ErrorKind::invalid_drive, system_error_number};
        default:
            return {ErrorKind::other, system_error_number};
    }
}

SystemError last_system_error() {
    return system_error(static_cast<int>(last_error));
}

NativeHandle OwnedHandle::none() {
    return INVALID_HANDLE_VALUE;
}

void OwnedHandle::close() {
    if (handle_ != none()) ::CloseHandle(handle_);
    handle_ = none();
}

ReadOnlyFile ReadOnlyFile::open_existing(const PathText& path) {
    // Others may read the file while the run holds it; a writer, present or to come, is refused.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) last_error = ::GetLastError();
    return ReadOnlyFile(handle);
}

// No FIFO lives in a folder here: an open never waits for a writer.
ReadOnlyFile ReadOnlyFile::open_existing_without_waiting(const PathText& path) {
    return open_existing(path);
}

bool ReadOnlyFile::is_open() const {
    return handle_.is_open();
}

ReadOnlyFile ReadOnlyFile::standard_input() {
    HANDLE copy = INVALID_HANDLE_VALUE;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, ::GetStdHandle(STD_INPUT_HANDLE), process, &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        last_error = ::GetLastError();
        copy = INVALID_HANDLE_VALUE;
    }
    return ReadOnlyFile(copy);
}

bool ReadOnlyFile::standard_input_closed() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    return input == nullptr || input == INVALID_HANDLE_VALUE;
}

bool ReadOnlyFile::size_in_bytes(std::uint64_t& size, bool& regular) const {
    // A pipe or a console has no size that counts; only a file on disk is sized.
    regular = ::GetFileType(handle_.get()) == FILE_TYPE_DISK;
    if (!regular) {
        size = 0;
        return true;
    }
    return size_in_bytes(size);
}

bool ReadOnlyFile::size_in_bytes(std::uint64_t& size) const {
    LARGE_INTEGER bytes;
    if (!::GetFileSizeEx(handle_.get(), &bytes)) {
        last_error = ::GetLastError();
        return false;
    }
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return true;
}

std::int64_t ReadOnlyFile::read_at(std::uint64_t offset, unsigned char* bytes,
                                   std::size_t count) const {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD delivered = 0;
    if (!::ReadFile(handle_.get(), bytes, read_count(count), &delivered, &where)) {
        // A positioned read at or past the end reports the end as an error of its own.
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return delivered;
}

std::int64_t ReadOnlyFile::read_next(unsigned char* bytes, std::size_t count) const {
    DWORD delivered = 0;
    if (!::ReadFile(handle_.get(), bytes, read_count(count), &delivered, nullptr)) {
        // A pipe whose writer has gone reports its end as an error of its own.
        return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return delivered;
}

bool ReadOnlyFile::move_to(std::uint64_t offset) const {
    LARGE_INTEGER where;
    where.QuadPart = static_cast<LONGLONG>(offset);
    if (::SetFilePointerEx(handle_.get(), where, nullptr, FILE_BEGIN)) return true;
    last_error = ::GetLastError();
    return false;
}

bool ReadOnlyFile::read_position(std::uint64_t& offset) const {
    LARGE_INTEGER where;
    where.QuadPart = 0;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(handle_.get(), where, &position, FILE_CURRENT)) {
        last_error = ::GetLastError();
        return false;
    }
    offset = static_cast<std::uint64_t>(position.QuadPart);
    return true;
}

bool ReadOnlyFile::is_directory() const {
    BY_HANDLE_FILE_INFORMATION information;
    return ::GetFileType(handle_.get()) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(handle_.get(), &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ReadOnlyFile::stamp(FileStamp& taken) const {
    BY_HANDLE_FILE_INFORMATION information;
    FILE_BASIC_INFO times;
    if (::GetFileType(handle_.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handle_.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !::GetFileInformationByHandleEx(handle_.get(), FileBasicInfo, &times, sizeof times))
        return false;
    taken.device = information.dwVolumeSerialNumber;
    taken.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    taken.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    taken.links = information.nNumberOfLinks;
    taken.modified[0] = times.LastWriteTime.QuadPart;
    taken.changed[0] = times.ChangeTime.QuadPart;
    return true;
}

namespace {

// A console shows bytes through its code page, not as the UTF-8 they are: it is given the
// text as UTF-16 instead. Whether a channel's handle is a console is asked once per handle.
struct ConsoleChannel {
    HANDLE handle = nullptr;
    bool is_console = false;
    ConsoleText text;
    std::wstring units;
};
ConsoleChannel console_channels[2];

bool write_to_console(ConsoleChannel& console, HANDLE handle, const char* bytes,
                      std::size_t count) {
    console.units.clear();
    console.text.append_utf16(bytes, count, console.units);
    // Older consoles refuse one call of more than about 64 KiB.
    constexpr std::size_t most_per_call = 8192;
    for (std::size_t at = 0; at < console.units.size();) {
        const DWORD wanted = static_cast<DWORD>(std::min(most_per_call, console.units.size() - at));
        DWORD written = 0;
        if (!::WriteConsoleW(handle, console.units.data() + at, wanted, &written, nullptr) ||
            written == 0)
            return false;
        at += written;
    }
    return true;
}

}  // namespace

bool write_bytes(Channel channel, const char* bytes, std::size_t count) {
    const HANDLE handle = channel_handle(channel);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || count > MAXDWORD) return false;
    ConsoleChannel& console = console_channels[channel == Channel::standard_output ? 0 : 1];
    if (handle != console.handle) {
        DWORD mode = 0;
        console = ConsoleChannel{handle, ::GetConsoleMode(handle, &mode) != 0, {}, {}};
    }
    if (console.is_console) return write_to_console(console, handle, bytes, count);
    // Anything but a console gets the bytes as they are, through WriteFile: no line-end or
    // code-page translation.
    DWORD written = 0;
    return ::WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr) &&
           written == count;
}

// WriteFile takes every byte of a blocking handle, or fails.
bool write_all_bytes(Channel channel, const char* bytes, std::size_t count) {
    constexpr std::size_t most_a_write = std::size_t{1} << 30;
    for (; count > most_a_write; bytes += most_a_write, count -= most_a_write)
        if (!write_bytes(channel, bytes, most_a_write)) return false;
    return write_bytes(channel, bytes, count);
}

InterruptionsHeld::InterruptionsHeld() : before_{} {
    // The handler ends the process; no block starts meanwhile.
    if (process_ending.load()) ::Sleep(INFINITE);
    ::AcquireSRWLockExclusive(&block_write);
}

InterruptionsHeld::~InterruptionsHeld() {
    ::ReleaseSRWLockExclusive(&block_write);
}

int processor_count() {
    const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? static_cast<int>(count) : 1;
}

bool is_terminal(Channel channel) {
    DWORD mode = 0;
    return ::GetConsoleMode(channel_handle(channel), &mode) != 0;
}

int terminal_columns(Channel channel) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(channel_handle(channel), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// A console tells of no change of its width: it is asked again at every redraw.
void watch_terminal_size() {}

bool terminal_resized() {
    return true;
}

namespace {

PreparedBlanking blanking;
std::atomic<HANDLE> blanked_channel{nullptr};
bool handler_set = false;

BOOL WINAPI blank_on_control_event(DWORD) {
    // After a block's write and the meter's draw that follows it, never before one.
    stop_block_writes();
    std::size_t count = 0;
    const char* bytes = blanking.bytes(count);
    DWORD written = 0;
    if (count != 0)
        ::WriteFile(blanked_channel.load(), bytes, static_cast<DWORD>(count), &written, nullptr);
    return FALSE;  // the next handler, in the end the system's own, ends the process
}

}  // namespace

void blank_line_on_interruption(Channel channel, int columns) {
    if (columns <= 0) {
        if (!handler_set) return;
        ::SetConsoleCtrlHandler(blank_on_control_event, FALSE);
        blanking.clear();
        handler_set = false;
        return;
    }
    blanked_channel.store(channel_handle(channel));
    blanking.prepare(columns);
    if (handler_set) return;
    // A process started with Ctrl-C ignored keeps it ignored: the system does not call
    // handlers for it then.
    handler_set = ::SetConsoleCtrlHandler(blank_on_control_event, TRUE) != 0;
}

// The callers are found from the unwind tables that every x64 routine carries, not by frame
// pointers: the compiler may set the frame pointer anywhere inside a frame on this platform.
namespace {

// Each thread notes its own: a part's failure is walked on the stack of its thread.
thread_local std::uintptr_t stack_top = 0;

std::uintptr_t highest_stack_address() {
    ULONG_PTR low = 0;
    ULONG_PTR base = 0;
    ::GetCurrentThreadStackLimits(&low, &base);
    // The address noted by the entry point bounds the walk only when it lies on this stack.
    return stack_top != 0 && stack_top < base ? stack_top : base;
}

// Moves `context` from a routine to the routine that called it; false at the outermost.
bool unwind_one(CONTEXT& context) {
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION function = ::RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
    if (function == nullptr) {
        // A leaf routine keeps no unwind data: its return address is at the stack pointer.
        context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
        context.Rsp += sizeof(DWORD64);
    } else {
        void* handler_data = nullptr;
        DWORD64 establisher_frame = 0;
        ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context,
                           &handler_data, &establisher_frame, nullptr);
    }
    return context.Rip != 0;
}

}  // namespace

void note_stack_top(const void* address) {
    stack_top = reinterpret_cast<std::uintptr_t>(address);
}

int walk_callers(const void* frame, std::uintptr_t* callers, int max_callers) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(frame);
    const std::uintptr_t top = highest_stack_address();
    CONTEXT context;
    ::RtlCaptureContext(&context);
    // Climb to the routine whose frame holds `frame`: the one whose stack pointer lies at or
    // below it while its caller's lies above it.
    for (;;) {
        const DWORD64 below = context.Rsp;
        if (!unwind_one(context) || context.Rsp >= top) return 0;
        if (below <= wanted && wanted < context.Rsp) break;
    }
    int count = 0;
    while (count < max_callers) {
        callers[count++] = static_cast<std::uintptr_t>(context.Rip);
        if (!unwind_one(context) || context.Rsp >= top) break;
    }
    return count;
}

// A file mapped here cannot be cut shorter (the system refuses it while a view lives, and the
// run's sharing mode refuses writers anyway): no page is ever lost.
MappedFile MappedFile::map(const ReadOnlyFile& file, std::uint64_t size) {
    MappedFile mapped;
    if (size == 0 || size > std::numeric_limits<SIZE_T>::max() / 2) return mapped;
    const HANDLE mapping =
        ::CreateFileMappingW(file.handle_.get(), nullptr, PAGE_READONLY,
                             static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr);
    if (mapping == nullptr) return mapped;
    void* bytes = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    // The view keeps the mapping object as long as it lives.
    ::CloseHandle(mapping);
    if (bytes == nullptr) return mapped;
    mapped.bytes_ = static_cast<const unsigned char*>(bytes);
    mapped.size_ = size;
    return mapped;
}

bool MappedFile::lost_pages() const {
    return false;
}

void MappedFile::unmap() {
    if (bytes_ != nullptr) ::UnmapViewOfFile(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

}  // namespace kestran::os
