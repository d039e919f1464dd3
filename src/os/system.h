#pragma once
// Everything a run asks of the operating system, behind one small interface: the rest of the
// program includes no system header, and nothing here looks at the layers above it. One
// implementation per platform (posix_system.cpp, windows_system.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestran::os {

// Paths travel in the platform's own characters, so a name reaches the file system unchanged.
#if defined(_WIN32)
using PathChar = wchar_t;
using NativeHandle = void*;
#else
using PathChar = char;
using NativeHandle = int;
#endif
using PathText = std::basic_string<PathChar>;

PathText path_text_from_ascii(std::string_view ascii);

// A path as UTF-8 text for a message (the platform's own bytes where they are already narrow).
std::string text_of_path(const PathText& path);

// The command line as arguments, the program's own name left out. Where the platform hands
// the command line over as one text, it is split by the converter's own rule, not the C
// runtime's; argc and argv serve only where the platform already splits it.
std::vector<PathText> command_line_arguments(int argc, char** argv);

// What the run needs of the process before anything can fail (a reader that leaves a pipe
// must make the write fail, not end the process by a signal).
void prepare_process();

// An entry that the file system reports and that is not a directory; an empty path is none.
bool names_existing_file(const PathText& path);

// An existing file with a size that counts: no directory, pipe, FIFO or device.
bool names_regular_file(const PathText& path);

// What a path names, for a line that says why it cannot serve: nothing, a directory, a
// regular file, or something else (a FIFO, a device).
enum class PathKind { missing, directory, regular, other };
PathKind path_kind(const PathText& path);

// What kind of error a failed open or size query met, in the system's own neutral terms; what
// it means to the user (a failure code and its message) is decided in failure/, not here.
enum class ErrorKind {
    missing_file,         // the file does not exist
    unusable_path,        // a directory on the path does not exist, or the name is too long
    too_many_open_files,  // of the process or of the system
    access_refused,       // missing permission, a sharing conflict, an entry in the way
    disk_full,
    invalid_handle,  // where the platform names it apart from the others
    invalid_drive,   // where the platform has drives
    other,           // none of these: only the number tells what happened
};

struct SystemError {
    ErrorKind kind = ErrorKind::other;
    int number = 0;  // the system's own error number (errno, GetLastError())
    friend bool operator==(const SystemError&, const SystemError&) = default;
};

// The system's error number as the platform reports it, with its kind.
SystemError system_error(int system_error_number);

// The error of the latest failed call of this interface on this thread.
SystemError last_system_error();

// What tells one version of an open file from another: which file it is, its size and links,
// and the times the system moves when it is written (modification) or when anything of it
// changes (change, which no program can set back). Times are in the platform's own units
// (seconds and nanoseconds; 100-nanosecond ticks), only ever compared.
struct FileStamp {
    std::uint64_t device = 0;  // the device, or the volume's serial number
    std::uint64_t index = 0;   // the inode, or the file index on the volume
    std::uint64_t size = 0;
    std::uint64_t links = 0;
    std::int64_t modified[2] = {};
    std::int64_t changed[2] = {};
};

// The one owner of an open handle: it moves, never copies, and closes the handle once, when
// it goes. Its owners hold files only read or already handed their bytes, so a failed close
// loses nothing and is not asked about.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(NativeHandle handle) : handle_(handle) {}
    ~OwnedHandle() { close(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, none())) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, none());
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    bool is_open() const { return handle_ != none(); }
    NativeHandle get() const { return handle_; }
    void close();

  private:
    static NativeHandle none();
    NativeHandle handle_ = none();
};

// The one owner of an open file: opened for reading only (sharing reading only where the
// platform has sharing modes), closed when the owner goes. A failed close is no failure: the
// file was only read.
class ReadOnlyFile {
  public:
    ReadOnlyFile() = default;
    ReadOnlyFile(ReadOnlyFile&& other) noexcept = default;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept = default;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // An existing file; the result is not open when the system refused (last_system_error()).
    static ReadOnlyFile open_existing(const PathText& path);

    // The same, without waiting in the open for a FIFO's writer: for a file that is only
    // looked up, where a FIFO holds no records (reads then block as usual).
    static ReadOnlyFile open_existing_without_waiting(const PathText& path);

    // The standard input of the process, owned apart from it: closing the owner leaves
    // standard input as it was. Not open when the system refused (last_system_error()).
    static ReadOnlyFile standard_input();

    // Whether the process has no standard input at all (it was closed before the start).
    static bool standard_input_closed();

    bool is_open() const;

    // False when the system refused (last_system_error()).
    bool size_in_bytes(std::uint64_t& size) const;

    // The same one query, telling also whether the file is a regular file, which has a size;
    // a pipe, a FIFO or a device has none that counts (its size is given as 0).
    bool size_in_bytes(std::uint64_t& size, bool& regular) const;

    // One read; the count of bytes delivered, 0 at the end of the file, -1 when the read
    // failed. Reads keep no error cause: the caller only needs to know the bytes are missing.
    std::int64_t read_at(std::uint64_t offset, unsigned char* bytes, std::size_t count) const;
    std::int64_t read_next(unsigned char* bytes, std::size_t count) const;

    // Moves the read position of read_next to `offset`; false when the system refused.
    bool move_to(std::uint64_t offset) const;

    // The read position of read_next, for a file that another program may have read in
    // part before handing it over; false when the system refused (last_system_error()).
    bool read_position(std::uint64_t& offset) const;

    // Whether the open file is a directory, which no read can take records from.
    bool is_directory() const;

    // The stamp of a regular file; false for anything else (a pipe, a FIFO, a device has no
    // version) and when the system refused.
    bool stamp(FileStamp& taken) const;

  private:
    friend class MappedFile;
    explicit ReadOnlyFile(NativeHandle handle) : handle_(handle) {}

    OwnedHandle handle_;
};

// The first bytes of an open file mapped read-only into memory: the system's cache of the
// file itself, shared with every other reader, and read page by page as pages are touched.
// The one owner of the mapping: it moves, never copies, and unmaps once, when it goes. While
// one lives, a page that the file no longer holds (cut shorter since) reads as zeros instead
// of ending the process by a signal, and lost_pages() tells so from then on.
class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile() { unmap(); }
    MappedFile(MappedFile&& other) noexcept
        : bytes_(std::exchange(other.bytes_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          watched_(std::exchange(other.watched_, -1)) {}
    MappedFile& operator=(MappedFile&& other) noexcept {
        if (this != &other) {
            unmap();
            bytes_ = std::exchange(other.bytes_, nullptr);
            size_ = std::exchange(other.size_, 0);
            watched_ = std::exchange(other.watched_, -1);
        }
        return *this;
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The first `size` bytes of a regular file; none mapped (bytes() null) for 0 bytes or when
    // the system refuses.
    static MappedFile map(const ReadOnlyFile& file, std::uint64_t size);

    const unsigned char* bytes() const { return bytes_; }
    bool lost_pages() const;

  private:
    void unmap();

    const unsigned char* bytes_ = nullptr;
    std::uint64_t size_ = 0;
    int watched_ = -1;  // where the platform watches it for lost pages; -1 where it need not
};

enum class Channel { standard_output, standard_error };

// One write of all the bytes; true only when the system took every one of them.
bool write_bytes(Channel channel, const char* bytes, std::size_t count);

// All the bytes, in as many writes as the system takes; true only when it took every one.
bool write_all_bytes(Channel channel, const char* bytes, std::size_t count);

// While one lives, an interruption (SIGINT, SIGTERM, SIGHUP; Ctrl-C and the like on Windows)
// waits, its blanking of the meter's line included: it takes effect once the holder is gone,
// so a block of rows being written is out whole before the process ends. Threads started
// meanwhile never take an interruption for the process (on POSIX they inherit the held
// signals; on Windows the console's own thread takes it). One at a time, on the thread that
// writes standard output.
class InterruptionsHeld {
  public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

  private:
    // The signal mask before, on POSIX (a sigset_t, kept out of this header).
    alignas(8) unsigned char before_[128];
};

// The processors this process may run on: at least 1.
int processor_count();

// Whether a person may be watching the channel (a terminal or console).
bool is_terminal(Channel channel);

// The width of the terminal or console of the channel in columns; 0 when it cannot be told.
int terminal_columns(Channel channel);

// Starts watching for changes of the terminal's size (on POSIX a handler of SIGWINCH that
// only sets a flag). terminal_resized() then tells, once per change, that the width should be
// asked again; where no change can be watched it answers true every time.
void watch_terminal_size();
bool terminal_resized();

// While `columns` is above 0, an interruption (SIGINT, SIGTERM, SIGHUP; Ctrl-C and the like
// on Windows) first blanks that many columns of the channel's current line between two
// carriage returns, then ends the process by its usual way for that interruption. 0 puts the
// usual behaviour back. An interruption that was ignored when the process started stays
// ignored. Only prepared bytes and one write are used at the interruption.
void blank_line_on_interruption(Channel channel, int columns);

// The walk of the callers for the failure report. The walk never climbs above the noted
// stack top; `frame` is the frame of the routine whose callers are wanted. Returns the
// number of return addresses stored, innermost first.
void note_stack_top(const void* address);
int walk_callers(const void* frame, std::uintptr_t* callers, int max_callers);

}  // namespace kestran::os
