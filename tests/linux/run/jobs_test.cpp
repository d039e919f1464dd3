// kestran --jobs N on the real binary: the bytes, the status and the closing lines of a plain
// run for every number of workers and every block size, to a file and to a pipe, on a
// terminal and not, with --part; standard input and FIFOs are a plain run; the one open file
// never sees a file renamed over it; no temporary folder is asked for; a signal ends the output
// on a row; threads and memory refused mean fewer workers, never a failure.
// KESTRAN_BLOCK_RECORDS=1 cuts a file of a few records into one-record blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/cannot_run.h"
#include "support/fixture_files.h"
#include "support/plain_star.h"
#include "support/run_binary.h"
#include "support/small_tmpfs.h"

namespace {

using namespace std::chrono_literals;
using namespace kestran::testing;
using kestran::records::HASRV;
using kestran::records::T_STAR;

const std::string every_record_a_part = "KESTRAN_BLOCK_RECORDS=1";

// In the child, before exec: `path` in place of standard channel `channel`.
void open_as(const std::string& path, int channel, int flags) {
    const int descriptor = ::open(path.c_str(), flags, 0600);
    if (descriptor < 0 || ::dup2(descriptor, channel) < 0) ::_exit(125);
    ::close(descriptor);
}

RunOptions cut_fine(const std::filesystem::path& directory) {
    RunOptions options = in_directory(directory);
    options.environment.push_back(every_record_a_part);
    return options;
}

// A catalogue whose every cut meets the lookup's corners, and --rv's sound file with a
// duplicate.
class Jobs : public ::testing::Test {
  protected:
    static constexpr int records = CutCatalogue::records;
    TempDir dir;
    const CutCatalogue catalogue = cut_catalogue();

    void SetUp() override {
        write_file(dir / "stars.stbk", catalogue.stars);
        write_file(dir / "sound rv.bin", rv_file_bytes({{1003, 1, 2, 3, 4},
                                                        {1003, 1, 2, 3, 4},
                                                        {1009, 5, 6, 7, 8},
                                                        {1021, 9, 10, 11, 12}}));
    }
    void rv_file(bool present) {
        std::filesystem::remove(dir / "TESKAR_RV.data");
        if (present) write_file(dir / "TESKAR_RV.data", catalogue.rv);
    }
};

void expect_same_run(const RunResult& jobs, const RunResult& plain) {
    EXPECT_EQ(jobs.standard_output, plain.standard_output);
    EXPECT_EQ(jobs.standard_error, plain.standard_error);
    EXPECT_EQ(jobs.exit_status, plain.exit_status);
    EXPECT_EQ(jobs.terminating_signal, 0);
}

TEST_F(Jobs, SameBytesAndEndingForEveryCutToAPipeAndToAFile) {
    const std::string stars = (dir / "stars.stbk").string();
    const std::string output_file = (dir / "out.csv").string();
    const std::vector<std::string> rv_ways[] = {{}, {"--rv", "sound rv.bin"}};
    for (const bool with_rv_file : {true, false})
        for (const auto& rv_way : rv_ways) {
            rv_file(with_rv_file);
            std::vector<std::string> plain_arguments = rv_way;
            plain_arguments.push_back(stars);
            const RunResult plain = run_kestran(plain_arguments, in_directory(dir.path()));
            ASSERT_EQ(plain.exit_status, 0);
            ASSERT_EQ(crlf_lines(plain.standard_output).size(), records + 1u);
            // 1, 2, 3, 7, R - 1, R, R + 5, and the spellings of the option.
            for (const std::string jobs : {"1", "2", "3", "7", "22", "23", "28"})
                for (const std::vector<std::string>& option :
                     {std::vector<std::string>{"--jobs", jobs}, {"-j", jobs}, {"--jobs=" + jobs}}) {
                    SCOPED_TRACE(option.front() + " " + jobs + (with_rv_file ? ", RV file" : "") +
                                 (rv_way.empty() ? "" : ", --rv"));
                    std::vector<std::string> arguments = option;
                    arguments.insert(arguments.end(), plain_arguments.begin(),
                                     plain_arguments.end());
                    expect_same_run(run_kestran(arguments, cut_fine(dir.path())), plain);

                    RunOptions to_file = cut_fine(dir.path());
                    to_file.in_child_before_exec = [&] {
                        open_as(output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
                    };
                    const RunResult filed = run_kestran(arguments, to_file);
                    EXPECT_EQ(read_file(output_file), plain.standard_output);
                    EXPECT_EQ(filed.standard_error, plain.standard_error);
                    EXPECT_EQ(filed.exit_status, 0);
                }
        }
}

// Blocks of every size, --part K/N with --jobs J: the bytes of the same part's plain run.
// A setting that is no whole number above 0 is no setting.
TEST_F(Jobs, EveryBlockSizeAndPartGivesThePlainBytes) {
    rv_file(true);
    const char* parts[] = {nullptr, "1/3", "2/3", "3/3", "5/7"};
    for (const char* part : parts) {
        std::vector<std::string> plain_arguments = {"stars.stbk"};
        if (part != nullptr) plain_arguments.insert(plain_arguments.begin(), {"--part", part});
        const RunResult plain = run_kestran(plain_arguments, in_directory(dir.path()));
        ASSERT_EQ(plain.exit_status, 0);
        for (const char* setting :
             {"", "KESTRAN_BLOCK_RECORDS=1", "KESTRAN_BLOCK_RECORDS=2", "KESTRAN_BLOCK_RECORDS=5",
              "KESTRAN_BLOCK_RECORDS=22", "KESTRAN_BLOCK_RECORDS=1000", "KESTRAN_BLOCK_RECORDS=0",
              "KESTRAN_BLOCK_RECORDS=-3", "KESTRAN_BLOCK_RECORDS=2x"})
            for (const char* jobs : {"0", "1", "2", "3"}) {
                SCOPED_TRACE(std::string(part == nullptr ? "whole" : part) + ", " + setting +
                             ", --jobs " + jobs);
                RunOptions options = in_directory(dir.path());
                if (*setting != '\0') options.environment.push_back(setting);
                std::vector<std::string> arguments = plain_arguments;
                arguments.insert(arguments.begin(), {"--jobs", jobs});
                expect_same_run(run_kestran(arguments, options), plain);
            }
    }
}

// A pseudo-terminal in raw mode for standard error; what the child wrote to it is read once
// the child has ended (a few lines: the terminal holds them meanwhile).
class Terminal {
  public:
    bool open() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
        path_ = ::ptsname(master_);
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode;
        if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0) return false;
        ::cfmakeraw(&mode);
        return ::tcsetattr(slave_, TCSANOW, &mode) == 0 &&
               ::fcntl(master_, F_SETFL, O_NONBLOCK) == 0;
    }
    ~Terminal() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const std::string& path() const { return path_; }
    std::string text() {
        std::string text;
        char chunk[4096];
        for (ssize_t got; (got = ::read(master_, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(got));
        return text;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// What a terminal shows of a run's standard error, line by line: a carriage return goes back to
// the line's start, so the meter's status lines, which it draws only when a run takes more than
// a second (a loaded machine, a sanitizer) and blanks before the next line, leave nothing.
std::string lines_shown(const std::string& said) {
    std::string shown;
    for (std::size_t start = 0; start < said.size();) {
        const std::size_t end = std::min(said.find("\r\n", start), said.size());
        const std::string line = said.substr(start, end - start);
        shown += line.substr(line.rfind('\r') + 1);  // npos + 1: the whole line
        if (end == said.size()) break;
        shown += "\r\n";
        start = end + 2;
    }
    return shown;
}

// The closing lines come once, from the summed counts: every line a run in one piece says,
// with the same numbers, whether standard error is a terminal or not. In one-record blocks
// each star is counted apart, so counts that were not summed show.
TEST(JobsClosingLines, EveryLineOnceFromTheSums) {
    TempDir dir;
    std::vector<T_STAR> stars;
    for (std::uint64_t id : {1, 2, 3, 4, 5}) stars.push_back(plain_star(id));
    for (std::size_t i : {0, 1, 3, 4}) stars[i].flags |= HASRV;
    const Bytes star_bytes = star_file_bytes(stars);
    Bytes with_trailing_bytes = star_bytes;
    with_trailing_bytes.resize(star_bytes.size() + 7, 0xEE);
    const Bytes unflagged = star_file_bytes({plain_star(1), plain_star(3)});
    // Stars 2 and 4 found, one in each half: "none of the 2" in both halves would be wrong.
    const Bytes ours = rv_file_bytes({{2, 1, 1, 1, 1}, {4, 1, 1, 1, 1}});
    const Bytes another_catalogue = rv_file_bytes({{100, 1, 1, 1, 1}});
    const Bytes duplicates = rv_file_bytes({{2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}, {5, 1, 1, 1, 1}});
    write_file(dir / "ours.rv", ours);
    write_file(dir / "another.rv", another_catalogue);
    write_file(dir / "duplicates.rv", duplicates);
    const std::string trailing_warning =
        "kestran: warning: 7 bytes after the last whole record ignored: the star file may be "
        "cut short\r\n";
    struct Case {
        const char* why;
        const Bytes* rv_file;  // TESKAR_RV.data, or none
        const Bytes* star_file;
        std::vector<std::string> options;
        std::string error;  // not on a terminal
    };
    const Case cases[] = {
        {"found in both halves", &ours, &star_bytes, {}, ""},
        {"no RV file, stars flagged", nullptr, &star_bytes, {}, ""},
        {"no RV file, no star flagged", nullptr, &unflagged, {}, ""},
        {"another catalogue's RV file: warned of once, from the sums",
         &another_catalogue,
         &star_bytes,
         {},
         "kestran: warning: none of the 4 flagged stars is in TESKAR_RV.data: is it this "
         "catalogue's RV file?\r\n"},
        {"bytes after the last whole record: warned of once",
         &ours,
         &with_trailing_bytes,
         {},
         trailing_warning},
        {"--rv: found in both halves",
         nullptr,
         &star_bytes,
         {"--rv", "ours.rv"},
         "5 stars written, 4 flagged with RV data, 2 found in ours.rv\r\n"},
        {"--rv another catalogue's: one line for the whole run",
         nullptr,
         &star_bytes,
         {"--rv", "another.rv"},
         "5 stars written, 4 flagged with RV data, 0 found in another.rv\r\n"
         "kestran: none of the 4 flagged stars is in another.rv: is it this catalogue's RV "
         "file?\r\n"},
        {"--rv with duplicates: said once; the trailing bytes warned of after",
         nullptr,
         &with_trailing_bytes,
         {"--rv", "duplicates.rv"},
         "kestran: --rv duplicates.rv: 1 duplicate id, the lookup finds one of its records\r\n"
         "5 stars written, 4 flagged with RV data, 2 found in duplicates.rv\r\n" +
             trailing_warning},
    };
    const std::string output_file = (dir / "out.csv").string();
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "TESKAR_RV.data");
        if (c.rv_file != nullptr) write_file(dir / "TESKAR_RV.data", *c.rv_file);
        write_file(dir / "stars.stbk", *c.star_file);
        std::string on_terminal;
        for (const char* jobs : {"", "2", "3", "5"}) {
            SCOPED_TRACE(std::string(c.why) + ", --jobs " + jobs);
            std::vector<std::string> arguments = c.options;
            if (*jobs != '\0') arguments.insert(arguments.begin(), {"--jobs", jobs});
            arguments.push_back("stars.stbk");
            const RunResult quiet = run_kestran(arguments, cut_fine(dir.path()));
            EXPECT_EQ(quiet.standard_error, c.error);
            EXPECT_EQ(quiet.exit_status, 0);

            Terminal terminal;
            if (!terminal.open()) KESTRAN_CANNOT_RUN("no pseudo-terminal here");
            RunOptions watched = cut_fine(dir.path());
            const std::string terminal_path = terminal.path();
            watched.in_child_before_exec = [&] {
                open_as(output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
                open_as(terminal_path, STDERR_FILENO, O_RDWR);
            };
            EXPECT_EQ(run_kestran(arguments, watched).exit_status, 0);
            EXPECT_EQ(read_file(output_file), quiet.standard_output);
            // What a run in one piece says there: the first pass of the loop, its record.
            const std::string said = lines_shown(terminal.text());
            if (*jobs == '\0')
                on_terminal = said;
            else
                EXPECT_EQ(said, on_terminal);
        }
        // Only a catalogue without flagged stars and without RV file leaves nothing to say.
        EXPECT_EQ(on_terminal.empty(), c.star_file == &unflagged) << on_terminal;
    }
}

// Standard input read from where it was left, a pipe, a FIFO: one part, a plain run, never a
// usage error (--jobs is a wish).
TEST(JobsOnStreams, OnePartAsAPlainRun) {
    TempDir dir;
    write_file(dir / "stars.stbk", star_file_bytes({plain_star(5), plain_star(6), plain_star(7),
                                                    plain_star(8), plain_star(9)}));
    const std::string stars = (dir / "stars.stbk").string();
    const std::string fifo = (dir / "stars.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* why;
        const char* operand;
        off_t read_before;  // -1: standard input is the FIFO
    };
    const Case cases[] = {
        {"- on a regular file", "-", 0},
        {"- on a regular file of which 2 records were read before", "-", off_t{2} * 39},
        {"- on a regular file read 5 bytes into a record", "-", 5},
        {"- on a FIFO", "-", -1},
        {"a FIFO named", "stars.fifo", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RunResult results[2];
        for (const bool jobs : {false, true}) {
            RunOptions options = cut_fine(dir.path());
            const off_t skip = c.read_before;
            const bool fifo_in = std::string(c.operand) == "-" && skip < 0;
            options.in_child_before_exec = [&, skip, fifo_in] {
                if (skip >= 0) {
                    open_as(stars, STDIN_FILENO, O_RDONLY);
                    if (::lseek(STDIN_FILENO, skip, SEEK_SET) != skip) ::_exit(125);
                } else if (fifo_in) {
                    open_as(fifo, STDIN_FILENO, O_RDONLY);
                }
            };
            std::thread writer;
            if (skip < 0)
                writer = std::thread([&] {
                    const Bytes bytes = star_file_bytes({plain_star(5), plain_star(6)});
                    const int descriptor = ::open(fifo.c_str(), O_WRONLY);
                    (void)!::write(descriptor, bytes.data(), bytes.size());
                    ::close(descriptor);
                });
            std::vector<std::string> arguments = {c.operand};
            if (jobs) arguments.insert(arguments.begin(), {"--jobs", "3"});
            results[jobs] = run_kestran(arguments, options);
            if (writer.joinable()) writer.join();
        }
        EXPECT_EQ(results[0].exit_status, 0);
        EXPECT_GT(crlf_lines(results[0].standard_output).size(), 1u);
        expect_same_run(results[1], results[0]);
    }
}

// Many stars, each row the plain star's with its own id.
Bytes numbered_catalogue(std::uint64_t first_id, int count) {
    std::vector<T_STAR> stars;
    stars.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) stars.push_back(plain_star(first_id + i));
    return star_file_bytes(stars);
}

// A catalogue refreshed during the run, by a longer file renamed over it: the run goes on in
// the file it opened, every block of it. The writer is held on the output pipe after the
// header.
TEST(JobsOnOneOpenFile, AFileRenamedOverIsNeverSeen) {
    TempDir dir;
    constexpr int stars = 30000;
    write_file(dir / "stars.stbk", numbered_catalogue(0, stars));
    const RunResult plain = run_kestran({"stars.stbk"}, in_directory(dir.path()));
    ASSERT_EQ(plain.exit_status, 0);
    for (const char* jobs : {"2", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        write_file(dir / "stars.stbk", numbered_catalogue(0, stars));
        RunOptions options = cut_fine(dir.path());
        options.on_first_output = [&](pid_t) {
            write_file(dir / "refreshed.stbk", numbered_catalogue(500000, stars + 20000));
            std::filesystem::rename(dir / "refreshed.stbk", dir / "stars.stbk");
        };
        expect_same_run(run_kestran({"--jobs", jobs, "stars.stbk"}, options), plain);
    }
}

// Whether the thread `task` of process `pid` is in a write to standard output.
bool writing_standard_output(pid_t pid, pid_t task) {
    const std::string text =
        read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(task) + "/syscall");
    return text.rfind("1 0x1 ", 0) == 0;  // write(1, ...)
}

// A signal while the writer is held in a block's write on the output pipe (a block is larger
// than the pipe): it takes effect once the write has returned, so the output is the header
// and whole rows, then the process dies by it and nothing of it is left. SIGKILL gives the
// run no say at all.
TEST(JobsKilled, DuringABlocksWriteTheOutputEndsOnARow) {
    TempDir dir;
    constexpr int stars = 60000;
    write_file(dir / "stars.stbk", numbered_catalogue(0, stars));
    const RunResult plain = run_kestran({"stars.stbk"}, in_directory(dir.path()));
    ASSERT_EQ(plain.exit_status, 0);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(::strsignal(signal));
        RunOptions options = in_directory(dir.path());
        pid_t killed = 0;
        bool held_in_write = false;
        options.on_first_output = [&](pid_t child) {
            killed = child;
            const auto until = std::chrono::steady_clock::now() + 30s;
            while (!(held_in_write = writing_standard_output(child, child)) &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            ::kill(child, signal);
            // Standard output is read on from here: the held write goes on to its end.
            std::this_thread::sleep_for(50ms);
        };
        const RunResult result = run_kestran({"--jobs", "3", "stars.stbk"}, options);
        EXPECT_TRUE(held_in_write) << "the writer was never seen in a write";
        EXPECT_EQ(result.terminating_signal, signal);
        ASSERT_NE(killed, 0);
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(killed) + "/fd"));
        EXPECT_EQ(
            plain.standard_output.compare(0, result.standard_output.size(), result.standard_output),
            0)
            << "not a beginning of the catalogue";
        if (signal != SIGKILL) {
            ASSERT_GT(result.standard_output.size(), 2u);
            EXPECT_EQ(result.standard_output.substr(result.standard_output.size() - 2), "\r\n")
                << "the last row is torn";
            // The block held in its write went out whole: more than the pipe took.
            EXPECT_GT(result.standard_output.size(), std::size_t{1} << 16);
        }
    }
}

// No temporary folder is asked for: one missing, one that is a file, one full from the start
// change nothing.
TEST(JobsNeedNoTemporaryFolder, MissingOrFullChangesNothing) {
    TempDir dir;
    write_file(dir / "stars.stbk", numbered_catalogue(0, 9000));
    write_file(dir / "a file", {});
    const RunResult plain = run_kestran({"stars.stbk"}, in_directory(dir.path()));
    ASSERT_EQ(plain.exit_status, 0);
    SmallTmpfs full(dir / "tmp", 4096);
    if (!full.mounted()) KESTRAN_CANNOT_RUN("cannot mount a tmpfs (not root?)");
    write_file(full.path() / "filler", Bytes(4096, 0));
    for (const std::string& setting :
         {std::string("TMPDIR=/nonexistent"), "TMPDIR=" + (dir / "a file").string(),
          full.tmpdir_setting()}) {
        SCOPED_TRACE(setting);
        for (const char* jobs : {"1", "2", "4"}) {
            RunOptions options = in_directory(dir.path());
            options.environment.push_back(setting);
            options.environment.push_back("KESTRAN_BLOCK_RECORDS=100");
            expect_same_run(run_kestran({"--jobs", jobs, "stars.stbk"}, options), plain);
        }
    }
}

// A sanitizer reserves terabytes of address space for its shadow memory: under a limit of
// address space its build cannot start at all, with or without --jobs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRAN_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTRAN_SHADOW_MEMORY 1
#endif
#endif

// --jobs is a wish: threads, memory or descriptors the system refuses mean fewer workers, down
// to the plain run on the run's own thread, never a failure a plain run would not have.
TEST(JobsUnderLimits, FewerWorkersNeverAFailure) {
    TempDir dir;
    write_file(dir / "stars.stbk", numbered_catalogue(0, 20000));
    struct Case {
        const char* why;
        int resource;
        rlim_t limit;
        std::vector<std::string> jobs;
    };
    const Case cases[] = {
#ifndef KESTRAN_SHADOW_MEMORY
        {"-j 8 in 60,000 KiB of address space", RLIMIT_AS, rlim_t{60000} * 1024, {"-j", "8"}},
        {"-j 64 in 60,000 KiB of address space", RLIMIT_AS, rlim_t{60000} * 1024, {"-j", "64"}},
#endif
        {"-j 1024 with 1024 descriptors", RLIMIT_NOFILE, 1024, {"-j", "1024"}},
        {"-j 1024 with 8 descriptors", RLIMIT_NOFILE, 8, {"-j", "1024"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RunResult results[2];
        for (const bool jobs : {false, true}) {
            RunOptions options = in_directory(dir.path());
            options.environment.push_back("KESTRAN_BLOCK_RECORDS=100");
            options.environment.push_back(asan_options_without_leak_check());
            const int resource = c.resource;
            const rlim_t limit = c.limit;
            options.in_child_before_exec = [resource, limit] {
                const rlimit lowered{limit, limit};
                if (::setrlimit(resource, &lowered) != 0) ::_exit(125);
            };
            std::vector<std::string> arguments = {"stars.stbk"};
            if (jobs) arguments.insert(arguments.begin(), c.jobs.begin(), c.jobs.end());
            results[jobs] = run_kestran(arguments, options);
        }
        if (results[0].exit_status != 0)
            KESTRAN_CANNOT_RUN("a plain run fails under this limit here (a sanitizer build?)");
        expect_same_run(results[1], results[0]);
    }
}

}  // namespace
