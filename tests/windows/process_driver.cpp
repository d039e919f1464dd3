// Starts kestran.exe as a child process with exact raw command lines and standard handles of
// its own choosing, the way a Windows shell would, and checks what each run did: which file
// was converted, the not-found message, the usage text, or the failure report. A GoogleTest
// suite with a main of its own, which takes the program and a work directory.
//
//   process_driver KESTRAN_EXE WORK_DIRECTORY [GOOGLETEST OPTION...]
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// The program under test and the directory of its fixture files, from the command line.
std::wstring exe;
std::wstring dir;

// One expectation of a run: what it shows, and what the run gave when it is not met.
void check(bool ok, const char* what, std::string_view detail = {}) {
    EXPECT_TRUE(ok) << what << (detail.empty() ? "" : " -- ") << detail;
}

struct RunResult {
    std::string out;
    std::string err;
    DWORD status = 0;
};

std::string read_all(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

void make_pipe(HANDLE& read_end, HANDLE& write_end) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) std::abort();
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
}

struct Child {
    PROCESS_INFORMATION process{};
    HANDLE out_read = nullptr;
    HANDLE err_read = nullptr;
};

// Starts `exe` with `command_line` exactly as given; `output` replaces the captured standard
// output when not null.
Child start(const std::wstring& exe, std::wstring command_line, const std::wstring& directory,
            HANDLE output = nullptr, HANDLE input = nullptr) {
    Child child;
    HANDLE out_write = nullptr, err_write = nullptr;
    if (output == nullptr) make_pipe(child.out_read, out_write);
    make_pipe(child.err_read, err_write);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = input != nullptr ? input : ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = output != nullptr ? output : out_write;
    start.hStdError = err_write;
    if (!::CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          directory.c_str(), &start, &child.process)) {
        std::printf("CreateProcessW failed: error %lu\n", ::GetLastError());
        std::exit(2);
    }
    if (out_write != nullptr) ::CloseHandle(out_write);
    ::CloseHandle(err_write);
    return child;
}

RunResult finish(Child& child) {
    RunResult result;
    if (child.out_read != nullptr) result.out = read_all(child.out_read);
    result.err = read_all(child.err_read);
    ::WaitForSingleObject(child.process.hProcess, INFINITE);
    ::GetExitCodeProcess(child.process.hProcess, &result.status);
    ::CloseHandle(child.process.hProcess);
    ::CloseHandle(child.process.hThread);
    if (child.out_read != nullptr) ::CloseHandle(child.out_read);
    ::CloseHandle(child.err_read);
    return result;
}

RunResult run(const std::wstring& exe, const std::wstring& command_line,
              const std::wstring& directory, HANDLE output = nullptr) {
    Child child = start(exe, command_line, directory, output);
    return finish(child);
}

// A star file of one record whose identifier tells which file was converted; every other
// field is zero, every optional field absent.
void write_star_file(const std::wstring& path, std::uint64_t id, int records = 1) {
    unsigned char record[39] = {};
    for (int i = 0; i < 8; ++i) record[i] = static_cast<unsigned char>(id >> (8 * i));
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    for (int i = 0; i < records; ++i) ::WriteFile(file, record, sizeof record, &written, nullptr);
    ::CloseHandle(file);
}

const std::string not_found = "Fichier non trouve/File not found: ";
const std::string header = "source_id,AD,Declinaison,mag_G,mag_BP,mag_RP,parallaxe,PMRA,PMDec\r\n";

// What a run shows: "file N" for the star file with identifier N, "not found PATH", "usage",
// "refused" (a command line it cannot take).
std::string outcome(const RunResult& r) {
    // A path that names no file: the line that names it on standard error, nothing on
    // standard output, 1.
    if (r.status == 1 && r.out.empty() && r.err.rfind(not_found, 0) == 0 &&
        r.err.size() >= not_found.size() + 2 && r.err.substr(r.err.size() - 2) == "\r\n")
        return "not found " + r.err.substr(not_found.size(), r.err.size() - not_found.size() - 2);
    // No argument: the usage text on standard output, and no success.
    if (r.status == 2 && r.err.empty() && r.out.rfind("Usage : KESTRAN fichier.stbk\r\n", 0) == 0)
        return "usage";
    if (r.status == 2 && r.out.empty() && r.err.rfind("kestran: ", 0) == 0) return "refused";
    if (r.status == 0 && r.err.empty() && r.out.rfind("Usage : KESTRAN fichier.stbk\r\n", 0) == 0 &&
        r.out.find("--help") != std::string::npos)
        return "help";
    if (r.status != 0 || !r.err.empty())
        return "failure " + std::to_string(r.status) + ": " + r.err;
    if (r.out.rfind(header, 0) == 0) {
        const std::string row = r.out.substr(header.size());
        return "file " + row.substr(0, row.find(','));
    }
    return "unexpected output: " + r.out;
}

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

struct LineCase {
    const char* why;
    const wchar_t* command_line;
    const char* expected;
};

// The program's own name is whatever the first piece says; the program is always kestran.exe.
const LineCase line_cases[] = {
    {"one plain argument", L"kestran.exe x.stbk", "file 1"},
    {"no argument", L"kestran.exe", "usage"},
    {"blanks and tabs after the name only", L"kestran.exe \t  \t", "usage"},
    {"blanks and tabs around the argument", L"kestran.exe \t x.stbk\t ", "file 1"},
    {"a quoted program name with blanks", L"\"C:\\Program Files\\kestran.exe\" x.stbk", "file 1"},
    {"quotes around a name with a blank", L"kestran.exe \"x y.stbk\"", "file 2"},
    {"quotes inside the argument", L"kestran.exe x\" \"y.stbk", "file 2"},
    {"a doubled quote inside quoting keeps quoting on", L"kestran.exe \"x\"\" y.stbk\"", "file 2"},
    {"a doubled quote outside quoting is dropped", L"kestran.exe x\"\".stbk", "file 1"},
    {"a backslash before a quote is ordinary", L"kestran.exe \"sub\\\"x.stbk", "file 3"},
    {"a backslash before a doubled quote", L"kestran.exe sub\\\"\"x.stbk", "file 3"},
    {"an empty pair is an argument naming no file", L"kestran.exe \"\"", "not found ''"},
    {"a missing file is named", L"kestran.exe \"no such.stbk\"", "not found no such.stbk"},
    {"--rv names a missing RV file", L"kestran.exe --rv no.rv x.stbk", "not found no.rv"},
    {"/? is --help", L"kestran.exe /?", "help"},
    {"an empty pair first, the file second: two operands", L"kestran.exe \"\" x.stbk", "refused"},
    {"one star file per run", L"kestran.exe missing.stbk x.stbk", "refused"},
    {"an unclosed quote runs to the end", L"kestran.exe \"x.stbk", "file 1"},
    {"codes 1 and 31 separate", L"kestran.exe\x01x.stbk\x1fmissing.stbk", "refused"},
    {"a part of the star file", L"kestran.exe --part 1/1 x.stbk", "file 1"},
    {"every control code separates", L"kestran.exe\x02\x03\x07\x08\x0b\x0c\x0d\x0ax.stbk\x1b",
     "file 1"},
    {"a name outside every code page reaches the file system", L"kestran.exe \u661f\u00e9.stbk",
     "file 4"},
};

TEST(CommandLine, SplitByTheConvertersRule) {
    for (const LineCase& c : line_cases) {
        const std::string got = outcome(run(exe, c.command_line, dir));
        check(got == c.expected, c.why,
              got == c.expected ? "" : "got " + got + ", wanted " + c.expected);
    }
}

// The file held by another process while the run opens it.
struct Holder {
    HANDLE handle;
    Holder(const std::wstring& path, DWORD access, DWORD share)
        : handle(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
        if (handle == INVALID_HANDLE_VALUE)
            std::printf("holder: CreateFileW failed, error %lu\n", ::GetLastError());
    }
    ~Holder() { ::CloseHandle(handle); }
};

bool ends_in_failure(const RunResult& r, std::string_view message) {
    const std::string line = "EInOutError: " + std::string(message) + "\r\n";
    return r.status == 217 && r.out.empty() && r.err.find(line) != std::string::npos;
}

TEST(Sharing, OthersMayReadTheFilesNoneMayWriteThem) {
    const std::wstring stars = dir + L"\\x.stbk";
    const std::wstring rv_dir = dir + L"\\rv";
    const std::wstring rv = rv_dir + L"\\TESKAR_RV.data";
    {
        Holder writer(stars, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        check(ends_in_failure(run(exe, L"kestran.exe x.stbk", dir), "Access denied"),
              "a writer holds the star file: Access denied, 217");
    }
    {
        Holder writer(rv, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        check(ends_in_failure(run(exe, L"kestran.exe ..\\x.stbk", rv_dir), "Access denied"),
              "a writer holds the RV file: Access denied before the header, 217");
    }
    {
        Holder reader(stars, GENERIC_READ, 0);
        check(ends_in_failure(run(exe, L"kestran.exe x.stbk", dir), "Access denied"),
              "a reader that denies others reading: Access denied, 217");
    }
    {
        Holder reader(stars, GENERIC_READ, FILE_SHARE_READ);
        Holder rv_reader(rv, GENERIC_READ, FILE_SHARE_READ);
        const RunResult r = run(exe, L"kestran.exe ..\\x.stbk", rv_dir);
        check(r.status == 0 && r.err.empty() && r.out.rfind("source_id,", 0) == 0,
              "readers of both files do not stop the run");
    }
    // The run itself, held up by a full output pipe while it has the star file open: a writer
    // is refused, a reader that shares reading is let in.
    Child child = start(exe, L"kestran.exe big.stbk", dir);
    char first[64];
    DWORD got = 0;
    ::ReadFile(child.out_read, first, sizeof first, &got, nullptr);
    HANDLE writer =
        ::CreateFileW((dir + L"\\big.stbk").c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD writer_error = writer == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
    check(got > 0 && writer_error == ERROR_SHARING_VIOLATION,
          "while a run holds the star file, another process cannot open it for writing");
    Holder reader(dir + L"\\big.stbk", GENERIC_READ, FILE_SHARE_READ);
    check(reader.handle != INVALID_HANDLE_VALUE,
          "while a run holds the star file, a reader opens it");
    const RunResult rest = finish(child);
    check(rest.status == 0 && rest.err.empty(), "the held-up run ends normally");
}

TEST(StandardOutput, ThatCannotTakeTheBytesEndsInDiskFull) {
    HANDLE read_end = nullptr, write_end = nullptr;
    make_pipe(read_end, write_end);
    ::CloseHandle(read_end);
    const RunResult r = run(exe, L"kestran.exe big.stbk", dir, write_end);
    ::CloseHandle(write_end);
    check(r.status == 217 && r.err.find("EInOutError: Disk Full\r\n") != std::string::npos,
          "a pipe whose reader has gone: Disk Full, 217", r.err);
    HANDLE nothing = INVALID_HANDLE_VALUE;
    const RunResult none = run(exe, L"kestran.exe big.stbk", dir, nothing);
    check(none.status == 217 && none.err.find("EInOutError: Disk Full\r\n") != std::string::npos,
          "no usable standard output: Disk Full, 217", none.err);
}

// Standard input is a pipe fed in pieces that cut the records: the same rows as the file.
TEST(StandardInput, APipeFedInPiecesGivesTheRowsOfTheFile) {
    for (const int records : {0, 1, 3}) {
        for (const int tail : {0, 20}) {
            std::string bytes;
            unsigned char record[39] = {};
            for (int i = 0; i < records; ++i) {
                record[0] = static_cast<unsigned char>(10 + i);
                bytes.append(reinterpret_cast<const char*>(record), sizeof record);
            }
            bytes.append(static_cast<std::size_t>(tail), '\x7f');
            HANDLE file = ::CreateFileW((dir + L"\\piped.stbk").c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            ::CloseHandle(file);
            const RunResult expected = run(exe, L"kestran.exe piped.stbk", dir);

            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            HANDLE read_end = nullptr, write_end = nullptr;
            if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) std::abort();
            ::SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
            Child child = start(exe, L"kestran.exe -", dir, nullptr, read_end);
            ::CloseHandle(read_end);
            for (std::size_t at = 0; at < bytes.size(); at += 17) {
                const DWORD piece =
                    static_cast<DWORD>(std::min<std::size_t>(17, bytes.size() - at));
                ::WriteFile(write_end, bytes.data() + at, piece, &written, nullptr);
                ::Sleep(1);
            }
            ::CloseHandle(write_end);
            const RunResult got = finish(child);
            const std::string what = std::to_string(records) + " records and " +
                                     std::to_string(tail) + " bytes through a pipe";
            // Bytes after the last record are warned about as the file's run warns.
            check(got.status == 0 && expected.status == 0 && got.err == expected.err &&
                      got.out == expected.out,
                  what.c_str(), got.out + got.err);
        }
    }
}

// What only the Windows program has: its help points into the ZIP, and its manifest makes it
// long-path aware.
TEST(WindowsProgram, HelpAndManifest) {
    const RunResult help = run(exe, L"kestran.exe -h", dir);
    const std::string last = "Reference: kestran.txt, beside kestran.exe in the ZIP\r\n";
    check(help.status == 0 && help.out.size() > last.size() &&
              help.out.compare(help.out.size() - last.size(), last.size(), last) == 0 &&
              help.out.find("man kestran") == std::string::npos,
          "-h ends by pointing to kestran.txt, not to man", help.out);

    HMODULE image = ::LoadLibraryExW(exe.c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HRSRC found = image != nullptr
                      ? ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))
                      : nullptr;
    std::string manifest;
    if (found != nullptr) {
        const char* text = static_cast<const char*>(::LockResource(::LoadResource(image, found)));
        if (text != nullptr) manifest.assign(text, ::SizeofResource(image, found));
    }
    if (image != nullptr) ::FreeLibrary(image);
    check(manifest.find("longPathAware>true</") != std::string::npos,
          "the manifest of kestran.exe (resource 1 of type RT_MANIFEST) says longPathAware",
          manifest);
}

}  // namespace

// The fixture files, then the suite; GoogleTest takes its own options after the two
// arguments.
int wmain(int argc, wchar_t** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::puts("usage: process_driver KESTRAN_EXE WORK_DIRECTORY");
        return 2;
    }
    exe = argv[1];
    dir = argv[2];
    std::filesystem::create_directories(dir);
    ::CreateDirectoryW((dir + L"\\sub").c_str(), nullptr);
    ::CreateDirectoryW((dir + L"\\rv").c_str(), nullptr);
    write_star_file(dir + L"\\x.stbk", 1);
    write_star_file(dir + L"\\x y.stbk", 2);
    write_star_file(dir + L"\\sub\\x.stbk", 3);
    write_star_file(dir + L"\\\u661f\u00e9.stbk", 4);
    write_star_file(dir + L"\\big.stbk", 5, 10000);
    write_star_file(dir + L"\\rv\\TESKAR_RV.data", 6, 0);
    std::printf("kestran: %s\n", narrow(exe).c_str());
    return RUN_ALL_TESTS();
}
