// A star or RV file written in place while the run reads it is said after the rows, in every
// kind of run; a file renamed over its path is not (the open file is the old one, read
// whole), nor is a run held and let go with nothing changed. The run is held at a known read
// of the file (strace injects SIGSTOP there) while the test changes the file, then let go:
// no timing decides what the run reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_texts.h"
#include "support/fixture_files.h"
#include "support/run_binary.h"
#include "traced_run.h"

namespace {

using namespace kestran::testing;
namespace fs = std::filesystem;

// 234,000 bytes: four blocks of the reader, two a part under --jobs 2. Held after its first
// read of the file, every reader reads its next block from the file as it is then.
constexpr int stars = 6000;

// Stars numbered from `first`, every 50th flagged with RV data.
Bytes stars_from(std::uint64_t first) {
    std::vector<kestran::records::T_STAR> list;
    for (int i = 0; i < stars; ++i) {
        list.push_back(plain_star(first + static_cast<std::uint64_t>(i)));
        if (i % 50 == 0) list.back().flags |= kestran::records::HASRV;
    }
    return star_file_bytes(list);
}

// RV records of stars 0 to stars - 1, with their radial velocity `rv`.
Bytes rv_records(float rv) {
    std::vector<kestran::records::T_STARRV> list = numbered_rv_records(stars);
    for (auto& record : list) record.RV = rv;
    return rv_file_bytes(list);
}

// Written long ago, as a catalogue is: a rewrite now moves its modification time, whatever
// the grain of the file system's clock.
void write_old_file(const fs::path& path, const Bytes& bytes) {
    write_file(path, bytes);
    const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
}

// As `cp new path` does: the same file truncated and written again.
void rewrite_in_place(const fs::path& path, const Bytes& bytes) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(descriptor);
}

// As `cp new path.new && mv path.new path` does: another file takes the name.
void rename_over(const fs::path& path, const Bytes& bytes) {
    fs::path other = path;
    other += ".new";
    write_file(other, bytes);
    fs::rename(other, path);
}

enum class Change { none, rewritten, renamed_over };

class ChangedUnderTheRun : public TracedRun {
  protected:
    // kestran held at the `when`-th `call` on `file` (a thread of --jobs may hold it again);
    // once every thread of the first hold is held, `change` runs; every hold is let go.
    RunResult held_run(const std::string& call, const fs::path& file, int when,
                       const std::function<void()>& change,
                       const std::vector<std::string>& arguments, RunOptions options = {}) {
        const fs::path trace = dir / "trace.log";
        fs::remove(trace);  // no hold of an earlier run is let go again
        std::atomic<bool> ended{false};
        std::thread letting_go([&] {
            bool changed = false;
            std::size_t seen = 0;
            std::set<int> held;  // threads that said they are held, not yet let go
            for (; !ended.load(); std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
                const std::string text = fs::exists(trace) ? read_file(trace) : std::string();
                for (std::size_t end; (end = text.find('\n', seen)) != std::string::npos;
                     seen = end + 1)
                    if (text.find("--- stopped by SIGSTOP ---", seen) < end)
                        held.insert(std::stoi(text.substr(seen)));  // the thread's id first
                if (held.empty()) continue;
                // A thread not yet held may be in the middle of a read.
                if (!changed && !every_thread_in(*held.begin(), held)) continue;
                if (!changed) change();
                changed = true;
                for (const int thread : held) ::kill(thread, SIGCONT);
                held.clear();
            }
        });
        RunResult result =
            traced({"-P", file.string(), "-e", "trace=" + call, "-e",
                    "inject=" + call + ":signal=SIGSTOP:when=" + std::to_string(when)},
                   arguments, std::move(options), trace.string());
        ended.store(true);
        letting_go.join();
        return result;
    }

    // Whether every thread of the process of `thread` is among `threads`.
    static bool every_thread_in(int thread, const std::set<int>& threads) {
        const std::string status = read_file("/proc/" + std::to_string(thread) + "/status");
        const std::size_t at = status.find("\nTgid:");
        if (at == std::string::npos) return false;
        const fs::path tasks =
            "/proc/" + std::to_string(std::stoi(status.substr(at + 6))) + "/task";
        std::error_code error;
        for (const auto& task : fs::directory_iterator(tasks, error))
            if (!threads.contains(std::stoi(task.path().filename().string()))) return false;
        return !error;
    }
};

// The warning of a file written while the run read it.
std::string changed_warning(const std::string& name) {
    std::string line = "kestran: warning: ";
    line += name;
    line += " changed while it was read: the rows may mix two versions\r\n";
    return line;
}

TEST_F(ChangedUnderTheRun, AStarFileWrittenInPlaceIsSaidARenameOverItIsNot) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* call;  // the reads of the star file in this kind of run
        Change change;
        int tries;
        bool from_standard_input = false;
    };
    const Case cases[] = {
        {"plain, rewritten", {"stars.stbk"}, "read", Change::rewritten, 20},
        {"--jobs 2, rewritten", {"--jobs", "2", "stars.stbk"}, "pread64", Change::rewritten, 20},
        {"--part 2/2, rewritten", {"--part", "2/2", "stars.stbk"}, "read", Change::rewritten, 1},
        {"- a regular file, rewritten", {"-"}, "read", Change::rewritten, 1, true},
        {"-q drops it as any warning", {"-q", "stars.stbk"}, "read", Change::rewritten, 1},
        {"plain, renamed over", {"stars.stbk"}, "read", Change::renamed_over, 1},
        {"--jobs 2, renamed over",
         {"--jobs", "2", "stars.stbk"},
         "pread64",
         Change::renamed_over,
         1},
        {"plain, held and let go", {"stars.stbk"}, "read", Change::none, 1},
        {"--jobs 2, held and let go", {"--jobs", "2", "stars.stbk"}, "pread64", Change::none, 1},
    };
    const fs::path path = dir / "stars.stbk";
    const Bytes before = stars_from(0);
    const Bytes after = stars_from(1'000'000);  // the same size, other stars
    for (const Case& c : cases) {
        write_old_file(path, before);
        RunOptions whole;
        whole.working_directory = dir.path();
        const std::vector<std::string> whole_arguments(c.arguments.begin(), c.arguments.end() - 1);
        std::vector<std::string> plain_arguments = whole_arguments;
        plain_arguments.push_back("stars.stbk");
        const std::string old_rows = run_kestran(plain_arguments, whole).standard_output;
        for (int attempt = 1; attempt <= c.tries; ++attempt) {
            SCOPED_TRACE(std::string(c.what) + ", try " + std::to_string(attempt));
            write_old_file(path, before);
            RunOptions options;
            options.environment.push_back("KESTRAN_BLOCK_RECORDS=1000");
            if (c.from_standard_input)
                options.in_child_before_exec = [&] {
                    const int descriptor = ::open(path.c_str(), O_RDONLY);
                    ::dup2(descriptor, STDIN_FILENO);
                };
            const RunResult result = held_run(
                c.call, path, 1,
                [&] {
                    if (c.change == Change::rewritten) rewrite_in_place(path, after);
                    if (c.change == Change::renamed_over) rename_over(path, after);
                },
                c.arguments, options);
            EXPECT_EQ(result.exit_status, 0);
            if (c.change == Change::rewritten) {
                const std::string name = c.from_standard_input ? "standard input" : "stars.stbk";
                const bool quiet = c.arguments.front() == "-q";
                EXPECT_EQ(result.standard_error, quiet ? "" : changed_warning(name));
                EXPECT_TRUE(result.standard_output != old_rows);  // the two versions mixed
            } else {
                EXPECT_EQ(result.standard_error, "");
                EXPECT_TRUE(result.standard_output == old_rows);
            }
        }
    }
}

// The RV file is read by the lookup's probes, each a positioned read, where the run is held;
// --rv reads it in order first, and the run is held after that. Under --jobs the probes read
// it in place in its mapping, which shows a write at once: the run is held at a read of a
// block of stars instead, and the blocks after it take the new records.
TEST_F(ChangedUnderTheRun, AnRvFileWrittenInPlaceIsSaidARenameOverItIsNot) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* rv_name;
        Change change;
        int tries;
    };
    const std::string named_summary =
        "6000 stars written, 120 flagged with RV data, 120 found in mine.rv\r\n";
    const Case cases[] = {
        {"TESKAR_RV.data, plain, rewritten",
         {"stars.stbk"},
         "TESKAR_RV.data",
         Change::rewritten,
         20},
        {"TESKAR_RV.data, --jobs 2, rewritten",
         {"--jobs", "2", "stars.stbk"},
         "TESKAR_RV.data",
         Change::rewritten,
         20},
        {"--rv, rewritten", {"--rv", "mine.rv", "stars.stbk"}, "mine.rv", Change::rewritten, 1},
        {"TESKAR_RV.data, renamed over", {"stars.stbk"}, "TESKAR_RV.data", Change::renamed_over, 1},
        {"TESKAR_RV.data, --jobs 2, renamed over",
         {"--jobs", "2", "stars.stbk"},
         "TESKAR_RV.data",
         Change::renamed_over,
         1},
        {"--rv, held and let go", {"--rv", "mine.rv", "stars.stbk"}, "mine.rv", Change::none, 1},
    };
    write_old_file(dir / "stars.stbk", stars_from(0));
    for (const Case& c : cases) {
        const fs::path rv_path = dir / c.rv_name;
        for (int attempt = 1; attempt <= c.tries; ++attempt) {
            SCOPED_TRACE(std::string(c.what) + ", try " + std::to_string(attempt));
            write_old_file(rv_path, rv_records(1.5f));
            RunOptions options;
            options.environment.push_back("KESTRAN_BLOCK_RECORDS=1000");
            const bool jobs = c.arguments.front() == "--jobs";
            const bool seen = c.change == Change::rewritten;
            const RunResult result = held_run(
                "pread64", jobs ? dir / "stars.stbk" : rv_path, 3,
                [&] {
                    if (c.change == Change::rewritten) rewrite_in_place(rv_path, rv_records(9.5f));
                    if (c.change == Change::renamed_over) rename_over(rv_path, rv_records(9.5f));
                },
                c.arguments, options);
            EXPECT_EQ(result.exit_status, 0);
            std::string said = c.rv_name == std::string("mine.rv") ? named_summary : "";
            if (seen) said += changed_warning(c.rv_name);
            EXPECT_EQ(result.standard_error, said);
            const bool old_values_only =
                result.standard_output.find(",9.5000,") == std::string::npos;
            EXPECT_EQ(old_values_only, !seen);
        }
        fs::remove(rv_path);
    }
}

}  // namespace
