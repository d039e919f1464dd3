// The endings of kestran --jobs N: the first failure in file order wins. With part K failing,
// standard output holds parts 1 to K-1 whole, then part K's rows before its failure, then the
// report follows as a run in one piece gives it, status 217. Each kind of failure meets a
// part at its start, in its middle and at its end: a star file shortened under the run, a
// write of standard output refused, a TMPDIR missing or full.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_texts.h"
#include "support/cannot_run.h"
#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/run_binary.h"
#include "support/small_tmpfs.h"
#include "traced_run.h"

namespace {

using namespace kestran::testing;

const std::string every_record_a_part = "KESTRAN_MIN_PART=1";

// The header and the first `rows` rows of numbered_stars(count, false).
std::string first_rows(int rows) {
    std::string text = header;
    for (int id = 0; id < rows; ++id) text += row_of(id, false);
    return text;
}

// Whether `text` is the header and a number of whole rows: how many, or -1.
int whole_rows_in(const std::string& text, int count) {
    int rows = 0;
    std::size_t at = header.size();
    if (text.compare(0, header.size(), header) != 0) return -1;
    for (; at < text.size() && rows < count; ++rows) {
        const std::string row = row_of(rows, false);
        if (text.compare(at, row.size(), row) != 0) return -1;
        at += row.size();
    }
    return at == text.size() ? rows : -1;
}

// Line 2 of the report of a run, or nothing.
std::string class_line(const RunResult& result) {
    const std::vector<std::string> lines = crlf_lines(result.standard_error);
    return lines.size() > 1 ? lines[1] : "";
}

// 3000 stars in 3 parts of 1000 records, shortened once the header is out. Every read of the
// star file waits half a second first (strace's delay), so none of them reads before the cut.
class JobsShortenedStarFile : public TracedRun {};

TEST_F(JobsShortenedStarFile, PartsBeforeWholeThenTheRowsBeforeTheCut) {
    constexpr int stars = 3000;
    struct Case {
        const char* where;
        off_t size;  // after the cut
        int rows;    // whole rows before it
    };
    const Case cases[] = {
        {"part 1, middle", off_t{500} * 39 + 7, 500},
        {"part 2, start", off_t{1000} * 39, 1000},
        {"part 2, middle", off_t{1500} * 39 + 5, 1500},
        {"part 2, end: its last record cut short", off_t{2000} * 39 - 1, 1999},
        {"part 3, end", off_t{2999} * 39 + 20, 2999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(stars, false)));
        RunOptions options;
        options.environment.push_back(every_record_a_part);
        options.on_first_output = [&](pid_t) {
            ASSERT_EQ(::truncate((dir / "stars.stbk").c_str(), c.size), 0);
        };
        const RunResult result = traced({"-e", "inject=pread64:delay_enter=500000"},
                                        {"--jobs", "3", "stars.stbk"}, options);
        EXPECT_EQ(result.standard_output, first_rows(c.rows));
        expect_in_out_failure(result, "Read past end of file");
    }
}

// Standard output refused: full, closed, or a reader that leaves in part 1, 2 or 3. The run
// ends as a run in one piece ends: the same status, the same report, and standard output a
// beginning of the catalogue holding at least what the reader took, never a gap.
TEST(JobsStandardOutputRefused, EndsAsARunInOnePiece) {
    TempDir dir;
    constexpr int stars = 9000;  // parts of 3000 records, about 270 kB each
    write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(stars, false)));
    const std::string whole = first_rows(stars);
    const std::size_t part = (whole.size() - header.size()) / 3;
    struct Case {
        const char* why;
        StandardOutputKind kind;
        std::size_t reader_leaves_after;  // 0: the reader stays
    };
    const Case cases[] = {
        {"/dev/full", StandardOutputKind::dev_full, 0},
        {"closed", StandardOutputKind::closed, 0},
        {"reader leaves in part 1", StandardOutputKind::captured, part / 2},
        {"reader leaves at the start of part 2", StandardOutputKind::captured, part + 100},
        {"reader leaves in the middle of part 2", StandardOutputKind::captured, part * 3 / 2},
        {"reader leaves at the end of part 3", StandardOutputKind::captured, whole.size() - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RunResult results[2];
        for (const bool jobs : {false, true}) {
            RunOptions options = in_directory(dir.path());
            options.environment.push_back(every_record_a_part);
            options.standard_output = c.kind;
            if (c.reader_leaves_after > 0)
                options.stop_reading_output_after = c.reader_leaves_after;
            std::vector<std::string> arguments = {"stars.stbk"};
            if (jobs) arguments.insert(arguments.begin(), {"--jobs", "3"});
            results[jobs] = run_kestran(arguments, options);
        }
        const RunResult& plain = results[0];
        const RunResult& jobs = results[1];
        EXPECT_EQ(whole.compare(0, jobs.standard_output.size(), jobs.standard_output), 0)
            << "not a beginning of the catalogue";
        EXPECT_GE(jobs.standard_output.size(), c.reader_leaves_after);
        // Parts 2 and 3 leave by the kernel's copy, which can fill the pipe as fast as the
        // leaving reader empties it: then every byte was taken, and the run succeeded.
        if (jobs.exit_status == 0 && c.reader_leaves_after > part) {
            EXPECT_EQ(jobs.standard_output, whole);
            continue;
        }
        EXPECT_EQ(jobs.exit_status, plain.exit_status);
        EXPECT_EQ(jobs.terminating_signal, plain.terminating_signal);
        FailureReport report;
        EXPECT_TRUE(parse_failure_report(jobs.standard_error, report)) << jobs.standard_error;
        EXPECT_EQ(class_line(jobs), class_line(plain));
        if (c.reader_leaves_after == 0) {
            EXPECT_EQ(jobs.standard_output, "");
        }
    }
}

// The temporary folder is where parts 2 to N wait: missing, not a folder, full from the start,
// full after one block of part 2, full for part 2's last block. Part 1 is out whole, then the
// blocks of part 2 that fitted, each a run of whole rows, then "Disk Full".
TEST(JobsTemporaryFolderRefused, AFailedWriteOfThePartThatMetIt) {
    TempDir dir;
    constexpr int stars = 50000;  // 2 parts of about 2.3 MB, the second in blocks of 1 MiB
    write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(stars, false)));
    const std::string part_one = first_rows(stars / 2);
    write_file(dir / "a file", {});
    constexpr std::uint64_t mib = 1 << 20;
    struct Case {
        const char* why;
        std::uint64_t tmpfs_size;  // 0: no tmpfs, TMPDIR as named
        std::string tmpdir;
        const char* jobs;
    };
    const Case cases[] = {
        {"missing", 0, (dir / "no such folder").string(), "2"},
        {"a file, not a folder", 0, (dir / "a file").string(), "2"},
        {"full from the start", 4096, "", "2"},
        {"full after the first block", mib + mib / 2, "", "2"},
        {"full for the last block", 2 * mib + mib / 8, "", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RunOptions options = in_directory(dir.path());
        options.environment.push_back(every_record_a_part);
        std::filesystem::remove_all(dir / "tmp");
        SmallTmpfs scratch(dir / "tmp", c.tmpfs_size == 0 ? 4096 : c.tmpfs_size);
        if (c.tmpfs_size == 0) {
            options.environment.push_back("TMPDIR=" + c.tmpdir);
        } else {
            if (!scratch.mounted()) KESTRAN_CANNOT_RUN("cannot mount a tmpfs (not root?)");
            // Full from the start: one block that takes the whole tmpfs.
            if (c.tmpfs_size == 4096) write_file(scratch.path() / "filler", Bytes(4096, 0));
            options.environment.push_back(scratch.tmpdir_setting());
        }
        const RunResult result = run_kestran({"--jobs", c.jobs, "stars.stbk"}, options);
        expect_in_out_failure(result, "Disk Full");
        const int rows = whole_rows_in(result.standard_output, stars);
        ASSERT_GE(rows, stars / 2) << "part 1 not out whole";
        ASSERT_LT(rows, stars) << "part 2 out whole";
        const std::uint64_t part_two_out = result.standard_output.size() - part_one.size();
        if (c.tmpfs_size <= 4096) {
            EXPECT_EQ(part_two_out, 0u);
        } else {
            // The blocks that fitted are out; the one that did not fit is not.
            EXPECT_LE(part_two_out, c.tmpfs_size);
            EXPECT_GT(part_two_out + mib, c.tmpfs_size);
        }
        if (c.tmpfs_size > 0) {
            EXPECT_EQ(scratch.used_bytes(), c.tmpfs_size == 4096 ? 4096u : 0u);
        }
    }
}

}  // namespace
