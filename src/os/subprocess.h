#pragma once
// Programs that this one starts and waits for, behind one interface: one implementation per
// platform (posix_subprocess.cpp: posix_spawn; windows_subprocess.cpp: CreateProcessW). The
// arguments always travel as an array, never as command text that something would parse
// again; where the platform hands a program one command line (Windows), each argument is
// quoted so that both the usual rule and kestran's own rule give it back unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/system.h"

namespace kestran::os {

// How a started program ended: its exit status, or the interruption that ended it.
struct ProgramEnd {
    int status = 0;
    int interruption = 0;  // the signal that ended it (POSIX); 0 when it exited
};

// A file under the temporary folder (TMPDIR; GetTempPath on Windows) that no other program
// can find by name and that goes with its last handle, so an ending of any kind leaves
// nothing behind.
class ScratchFile {
  public:
    ScratchFile() = default;
    ScratchFile(ScratchFile&& other) noexcept = default;
    ScratchFile& operator=(ScratchFile&& other) noexcept = default;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Not open, with `error`, when the folder refused: missing, full, not writable.
    static ScratchFile create(SystemError& error);

    bool is_open() const { return handle_.is_open(); }
    NativeHandle handle() const { return handle_.get(); }

    // The bytes written so far; -1 when the system cannot tell.
    std::int64_t size() const;
    std::int64_t read_at(std::uint64_t offset, char* bytes, std::size_t count) const;

    // Appends the whole file to standard output, by the kernel's own copy where it can;
    // false with `error` when standard output refused (or the file could not be read).
    bool append_to_standard_output(SystemError& error) const;

    // Closes (and so removes) the file now.
    void close() { handle_.close(); }

  private:
    explicit ScratchFile(NativeHandle handle) : handle_(handle) {}
    OwnedHandle handle_;
};

// The folder where scratch files go, as a message names it.
PathText temporary_folder();

// The programs started by this process. While a group exists, the interruptions (SIGINT,
// SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break and a closing console on Windows) no longer end this
// process at once: wait() reports them, so that the programs are ended and their files
// removed first. Only one group at a time.
class ProgramGroup {
  public:
    ProgramGroup();
    ~ProgramGroup();  // ends the programs still running
    ProgramGroup(const ProgramGroup&) = delete;
    ProgramGroup& operator=(const ProgramGroup&) = delete;

    // Starts `program` with `arguments` (its own name first), standard input this process's,
    // standard output into `output` or, when null, this process's own; its standard error is
    // collected (error_text). Returns the program's number in the group, from 0; -1 with
    // `error` when it could not be started.
    int start(const PathText& program, const std::vector<PathText>& arguments,
              const ScratchFile* output, SystemError& error);

    struct Event {
        enum class Kind { ended, interrupted, quiet } kind = Kind::quiet;
        int program = -1;      // ended: which one
        ProgramEnd end;        // ended: how
        int interruption = 0;  // interrupted: by what (end_by_interruption takes it)
    };
    // The next program that ended or interruption; quiet once `milliseconds` passed without.
    Event wait(int milliseconds);

    // What the program wrote on standard error: all of it once it has ended.
    const std::string& error_text(int program) const;

    // Ends one program, or every program still running, and waits for it.
    void end(int index);
    void end_all();

    struct Running;  // one started program, as the platform keeps it

  private:
    std::vector<Running*> programs_;
};

// Ends this process as the interruption would have ended it uncaught.
[[noreturn]] void end_by_interruption(int interruption);

// Becomes `program` with `arguments` (its own name first): the same standard handles, its
// exit status this process's. Returns only when it could not be started (last_system_error).
void replace_process(const PathText& program, const std::vector<PathText>& arguments);

// `name` (without ".exe") in this program's own folder, else the first on PATH.
std::optional<PathText> find_program(const std::string& name);

// The processors this process may run on.
int processor_count();

// Whether standard output is open at all; false with `error` when it is not.
bool standard_output_open(SystemError& error);

// Whether standard output is a pipe whose reader has gone.
bool standard_output_reader_gone();

// The system's text for an error, as UTF-8.
std::string error_text_of(const SystemError& error);

}  // namespace kestran::os
