// Started programs on Windows: CreateProcessW with one command line quoted so that kestran's
// own split gives the arguments back, the standard handles passed by inheritance, each
// program's standard error into a scratch file read once it has ended, and the console's
// interruptions turned into an event that the wait watches. The programs belong to a job
// object that ends them when this process ends, however it ends.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>

#include "os/command_line_quote.h"
#include "os/subprocess.h"

namespace kestran::os {
namespace {

// Exists only while a ProgramGroup lives; null otherwise, which the handler checks before it
// signals.
HANDLE interruption_event = nullptr;
// The console's kind plus one, so that 0 can mean none: CTRL_C_EVENT is itself 0 and is kept as 1,
// Ctrl-Break as 2. Atomic because the system calls the handler on a thread of its own.
std::atomic<DWORD> interruption_kind{0};
std::deque<int> pending_interruptions;

// Returning TRUE marks the interruption as handled, which keeps the default handler from ending
// the process before wait() has reported it.
BOOL WINAPI note_interruption(DWORD kind) {
    interruption_kind = kind + 1;
    if (interruption_event != nullptr) ::SetEvent(interruption_event);
    // A closing console ends the process once this returns: the main thread gets a moment.
    if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT)
        ::Sleep(2000);
    return TRUE;
}

// A second handle to the same object, with the same access, that a child process can inherit; null
// when it cannot be made. The caller closes the copy, and the original stays as it was.
HANDLE inheritable(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// Made at the first start and shared by each later one. The handle is deliberately held to the end
// of the process: its closing by the system is what ends the programs still in the job. Null when
// the job could not be made; programs then start without it.
HANDLE the_job() {
    static HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                      sizeof limits);
        }
        return made;
    }();
    return job;
}

// Starts the program with the given standard handles; its process handle, or null.
HANDLE start_process(const PathText& program, const std::vector<PathText>& arguments, HANDLE output,
                     HANDLE error_output, DWORD& error) {
    // No command line can be made from these arguments, so nothing has been opened yet and the
    // failure is reported as an invalid name.
    std::optional<std::wstring> line = quoted_command_line(arguments);
    if (!line) {
        error = ERROR_INVALID_NAME;
        return nullptr;
    }
    // CreateProcessW below passes on each inheritable handle this process has, not just these
    // three. Making the copies here and closing them right after the start keeps them from leaking
    // into the next program, where a stray copy would hold a scratch file open.
    HANDLE handles[3] = {inheritable(::GetStdHandle(STD_INPUT_HANDLE)), inheritable(output),
                         inheritable(error_output)};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    PROCESS_INFORMATION process{};
    // The command line must be writable, since CreateProcessW may change it in place; hence data()
    // of a string owned here. The program starts suspended so that it joins the job before its
    // first instruction runs, and programs that it starts in turn fall under the job too.
    const BOOL started = ::CreateProcessW(program.c_str(), line->data(), nullptr, nullptr, TRUE,
                                          CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    // Taken before the handles are closed, because those calls may replace the thread's last
    // error.
    error = started ? ERROR_SUCCESS : ::GetLastError();
    for (HANDLE handle : handles)
        if (handle != nullptr) ::CloseHandle(handle);
    if (!started) return nullptr;
    if (the_job() != nullptr) ::AssignProcessToJobObject(the_job(), process.hProcess);
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    // The caller owns the process handle; the thread's handle was needed only to resume it.
    return process.hProcess;
}

}  // namespace

// ---- scratch files

PathText temporary_folder() {
    // A result above MAX_PATH is the size that would have been needed, not a length, and 0 is a
    // failure; both fall back to the current folder.
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    return length > 0 && length <= MAX_PATH ? PathText(folder, length) : PathText(L".\\");
}

ScratchFile ScratchFile::create(SystemError& error) {
    wchar_t name[MAX_PATH + 1];
    // The number 0 makes the system choose a free name and create the empty file at once, which
    // reserves the name until CreateFileW opens it again.
    if (::GetTempFileNameW(temporary_folder().c_str(), L"kpp", 0, name) == 0) {
        error = system_error(static_cast<int>(::GetLastError()));
        return {};
    }
    // Removed with its last handle, a started program's among them.
    HANDLE file = ::CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Read before DeleteFileW, which could replace it with an error of its own.
        error = system_error(static_cast<int>(::GetLastError()));
        ::DeleteFileW(name);
        return {};
    }
    return ScratchFile(file);
}

std::int64_t ScratchFile::size() const {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(handle_.get(), &size) ? size.QuadPart : -1;
}

// The offset travels in two 32-bit halves: 5 GiB becomes OffsetHigh 1 and Offset 0x40000000. A
// start at or past the end fails with ERROR_HANDLE_EOF, which counts as 0 bytes and not as a
// failure. One call delivers at most 1 GiB, so a larger request comes back short.
std::int64_t ScratchFile::read_at(std::uint64_t offset, char* bytes, std::size_t count) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD asked = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    if (!::ReadFile(handle_.get(), bytes, asked, &got, &at))
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

// Reads from offset 0 in pieces of up to 1 MiB until read_at gives 0, so the size is never asked
// and an empty file succeeds without a write. Pieces already written stay written when a later one
// fails.
bool ScratchFile::append_to_standard_output(SystemError& error) const {
    std::vector<char> bytes(1 << 20);
    std::uint64_t offset = 0;
    while (true) {
        const std::int64_t got = read_at(offset, bytes.data(), bytes.size());
        if (got < 0) {
            error = system_error(static_cast<int>(::GetLastError()));
            return false;
        }
        if (got == 0) return true;
        if (!write_bytes(Channel::standard_output, bytes.data(), static_cast<std::size_t>(got))) {
            error = system_error(static_cast<int>(::GetLastError()));
            return false;
        }
        offset += static_cast<std::uint64_t>(got);
    }
}

// ---- the group of programs

struct ProgramGroup::Running {
    // Stays open after the program has ended; the group's destructor closes it.
    HANDLE process = nullptr;
    ScratchFile error_file;
    std::string error_text;
    // Set once by finish(); from then on wait() leaves the program out and end() does nothing.
    bool ended = false;
};

namespace {

// Call only once the process has ended, or the text may be cut short. An unknown size (-1) or an
// empty file leaves error_text empty, and a short read trims it to the bytes that came.
void finish(ProgramGroup::Running& program) {
    program.ended = true;
    const std::int64_t size = program.error_file.size();
    if (size > 0) {
        program.error_text.resize(static_cast<std::size_t>(size));
        const std::int64_t got =
            program.error_file.read_at(0, program.error_text.data(), program.error_text.size());
        program.error_text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    }
    // The text is in memory now, so this handle need not keep the file alive until the group goes.
    program.error_file.close();
}

}  // namespace

ProgramGroup::ProgramGroup() {
    // A manual-reset event, unset at first: it stays signalled until wait() resets it, so an
    // interruption between two waits is not missed. It is made before the handler is installed,
    // which signals it.
    interruption_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(note_interruption, TRUE);
}

// Programs are ended first, while their handles are still open to wait on. The handler comes off
// before the event it signals is closed.
ProgramGroup::~ProgramGroup() {
    end_all();
    for (Running* program : programs_) {
        if (program->process != nullptr) ::CloseHandle(program->process);
        delete program;
    }
    ::SetConsoleCtrlHandler(note_interruption, FALSE);
    if (interruption_event != nullptr) ::CloseHandle(interruption_event);
    interruption_event = nullptr;
}

// A program enters programs_ only once it runs, and entries are never taken out before the group
// goes, so a number stays good for the group's whole life. After a failed start the numbers are as
// before.
int ProgramGroup::start(const PathText& program, const std::vector<PathText>& arguments,
                        const ScratchFile* output, SystemError& error) {
    auto* running = new Running;
    running->error_file = ScratchFile::create(error);
    if (!running->error_file.is_open()) {
        delete running;
        return -1;
    }
    DWORD failure = ERROR_SUCCESS;
    running->process =
        start_process(program, arguments,
                      output != nullptr ? output->handle() : ::GetStdHandle(STD_OUTPUT_HANDLE),
                      running->error_file.handle(), failure);
    if (running->process == nullptr) {
        error = system_error(static_cast<int>(failure));
        delete running;
        return -1;
    }
    programs_.push_back(running);
    return static_cast<int>(programs_.size()) - 1;
}

ProgramGroup::Event ProgramGroup::wait(int milliseconds) {
    if (pending_interruptions.empty() && interruption_kind != 0)
        pending_interruptions.push_back(static_cast<int>(interruption_kind.exchange(0)));
    if (!pending_interruptions.empty()) {
        Event event;
        event.kind = Event::Kind::interrupted;
        event.interruption = pending_interruptions.front();
        pending_interruptions.pop_front();
        return event;
    }
    // The event stands first because WaitForMultipleObjects reports the lowest signalled index, so
    // an interruption wins over a program that ended at the same time.
    std::vector<HANDLE> handles{interruption_event};
    // Maps a handle's place back to its program. With program 0 ended and 1 and 2 running, numbers
    // is {-1, 1, 2}, and a result of 2 means program 2.
    std::vector<int> numbers{-1};
    // One wait takes at most MAXIMUM_WAIT_OBJECTS handles, the event among them. Running programs
    // beyond that are watched as earlier ones end and are skipped.
    for (std::size_t i = 0; i < programs_.size() && handles.size() < MAXIMUM_WAIT_OBJECTS; ++i) {
        if (programs_[i]->ended) continue;
        handles.push_back(programs_[i]->process);
        numbers.push_back(static_cast<int>(i));
    }
    const DWORD which =
        ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                 milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds));
    if (which == WAIT_OBJECT_0) {
        ::ResetEvent(interruption_event);
        Event event;
        event.kind = Event::Kind::interrupted;
        event.interruption = static_cast<int>(interruption_kind.exchange(0));
        if (event.interruption == 0) event.interruption = CTRL_C_EVENT + 1;
        return event;
    }
    // A timeout or a failed wait lies outside the range of handles and gives the default event,
    // quiet.
    if (which <= WAIT_OBJECT_0 || which >= WAIT_OBJECT_0 + handles.size()) return {};
    const int number = numbers[which - WAIT_OBJECT_0];
    Running& program = *programs_[static_cast<std::size_t>(number)];
    DWORD code = 0;
    ::GetExitCodeProcess(program.process, &code);
    // Marks the program as ended before the event is returned: its handle stays signalled, and the
    // next wait would otherwise report it again.
    finish(program);
    Event event;
    event.kind = Event::Kind::ended;
    event.program = number;
    event.end.status = static_cast<int>(code);
    return event;
}

// Empty until finish() has run. The reference outlives later starts, since each Running has its
// own allocation and only the pointers move; a number outside the group throws std::out_of_range.
const std::string& ProgramGroup::error_text(int program) const {
    return programs_.at(static_cast<std::size_t>(program))->error_text;
}

// TerminateProcess only asks for the end, so the wait must come before finish() reads the error
// file. A program ended here is not reported by wait() afterwards.
void ProgramGroup::end(int index) {
    Running& program = *programs_.at(static_cast<std::size_t>(index));
    if (program.ended) return;
    ::TerminateProcess(program.process, 1);
    ::WaitForSingleObject(program.process, INFINITE);
    finish(program);
}

// Two passes: all are told to end before the first is waited for, so they shut down side by side
// rather than one after another.
void ProgramGroup::end_all() {
    for (Running* program : programs_)
        if (!program->ended) ::TerminateProcess(program->process, 1);
    for (std::size_t i = 0; i < programs_.size(); ++i) end(static_cast<int>(i));
}

// The kind is not used: each interruption gives the same status. ExitProcess does not unwind the
// callers, so their destructors do not run.
void end_by_interruption(int) {
    // The status of a program ended by Ctrl-C.
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

void replace_process(const PathText& program, const std::vector<PathText>& arguments) {
    // No exec here: the program runs with this process's handles, and its status is this
    // process's. An interruption reaches it through the console it shares.
    DWORD error = ERROR_SUCCESS;
    HANDLE process = start_process(program, arguments, ::GetStdHandle(STD_OUTPUT_HANDLE),
                                   ::GetStdHandle(STD_ERROR_HANDLE), error);
    // The error is put back as the thread's last one, because the handles closed in start_process
    // may have changed it since the failure.
    if (process == nullptr) {
        ::SetLastError(error);
        return;
    }
    ::SetConsoleCtrlHandler(nullptr, TRUE);  // Ctrl-C ends the program; this one reports it
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    ::ExitProcess(code);
}

std::optional<PathText> find_program(const std::string& name) {
    const std::wstring file = path_text_from_ascii(name) + L".exe";
    std::wstring self(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    // A length equal to the buffer's size means the path was cut off; the search beside this
    // program is then skipped.
    if (length > 0 && length < self.size()) {
        self.resize(length);
        // Keeps the folder with its separator: C:\bin\a.exe becomes C:\bin\. Without a separator,
        // npos + 1 wraps to 0 and the text is emptied.
        self.erase(self.find_last_of(L"\\/") + 1);
        const std::wstring beside = self + file;
        const DWORD attributes = ::GetFileAttributesW(beside.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return beside;
    }
    std::wstring found(32768, L'\0');
    const DWORD got = ::SearchPathW(nullptr, file.c_str(), nullptr,
                                    static_cast<DWORD>(found.size()), found.data(), nullptr);
    // When the buffer is too small, the result is the size needed, so only a smaller value is a
    // length.
    if (got == 0 || got >= found.size()) return std::nullopt;
    found.resize(got);
    return found;
}

int processor_count() {
    const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? static_cast<int>(count) : 1;
}

bool standard_output_open(SystemError& error) {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // Null means the process has no such handle, INVALID_HANDLE_VALUE that the query failed.
    if (output != nullptr && output != INVALID_HANDLE_VALUE) return true;
    error = system_error(ERROR_INVALID_HANDLE);
    return false;
}

// Never tells of a gone reader here; callers can notice it only by a write that fails.
bool standard_output_reader_gone() {
    return false;
}

std::string error_text_of(const SystemError& error) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in `text`, hence the cast
    // and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 as they are, since no values
    // are passed for them.
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.number), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message =
        length > 0 ? std::string(text, length) : "error " + std::to_string(error.number);
    if (text != nullptr) ::LocalFree(text);
    // System texts end in a full stop and a line break, which would break up a longer message:
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace kestran::os
