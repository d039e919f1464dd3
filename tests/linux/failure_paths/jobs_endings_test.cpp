// The endings of kestran --jobs N: the first failure in file order wins. With block K failing,
// standard output holds blocks 1 to K-1 whole, then block K's rows before its failure, then
// the report follows as a plain run gives it, status 217. Each kind of failure meets a block
// at the start, in the middle and at the end of the file: a star file shortened under the
// run, an RV file shortened under it, a write of standard output refused. A failing block
// stops the other workers: the blocks read after its failure are bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_texts.h"
#include "support/cannot_run.h"
#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/run_binary.h"
#include "traced_run.h"

namespace {

using namespace kestran::testing;

const std::string blocks_of_1000 = "KESTRAN_BLOCK_RECORDS=1000";

// The header and the first `rows` rows of numbered_stars(count, false).
std::string first_rows(int rows) {
    std::string text = header;
    for (int id = 0; id < rows; ++id) text += row_of(id, false);
    return text;
}

// Line 2 of the report of a run, or nothing.
std::string class_line(const RunResult& result) {
    const std::vector<std::string> lines = crlf_lines(result.standard_error);
    return lines.size() > 1 ? lines[1] : "";
}

// 3000 stars in 3 blocks of 1000 records, shortened once the header is out. Every read of the
// star file waits half a second first (strace's delay), so none of them reads before the cut.
class JobsShortenedStarFile : public TracedRun {};

TEST_F(JobsShortenedStarFile, BlocksBeforeWholeThenTheRowsBeforeTheCut) {
    constexpr int stars = 3000;
    struct Case {
        const char* where;
        off_t size;  // after the cut
        int rows;    // whole rows before it
    };
    const Case cases[] = {
        {"block 1, middle", off_t{500} * 39 + 7, 500},
        {"block 2, start", off_t{1000} * 39, 1000},
        {"block 2, middle", off_t{1500} * 39 + 5, 1500},
        {"block 2, end: its last record cut short", off_t{2000} * 39 - 1, 1999},
        {"block 3, end", off_t{2999} * 39 + 20, 2999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(stars, false)));
        RunOptions options;
        options.environment.push_back(blocks_of_1000);
        options.on_first_output = [&](pid_t) {
            ASSERT_EQ(::truncate((dir / "stars.stbk").c_str(), c.size), 0);
        };
        const RunResult result = traced({"-e", "inject=pread64:delay_enter=500000"},
                                        {"--jobs", "3", "stars.stbk"}, options);
        EXPECT_EQ(result.standard_output, first_rows(c.rows));
        expect_in_out_failure(result, "Read past end of file");
    }
}

// Standard output refused: full, closed, or a reader that leaves in block 1, 2 or 3. The run
// ends as a run in one piece ends: the same status, the same report, and standard output a
// beginning of the catalogue holding at least what the reader took, never a gap.
TEST(JobsStandardOutputRefused, EndsAsARunInOnePiece) {
    TempDir dir;
    constexpr int stars = 9000;  // blocks of 3000 records, about 270 kB each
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
        {"reader leaves in block 1", StandardOutputKind::captured, part / 2},
        {"reader leaves at the start of block 2", StandardOutputKind::captured, part + 100},
        {"reader leaves in the middle of block 2", StandardOutputKind::captured, part * 3 / 2},
        {"reader leaves at the end of block 3", StandardOutputKind::captured, whole.size() - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RunResult results[2];
        for (const bool jobs : {false, true}) {
            RunOptions options = in_directory(dir.path());
            options.environment.push_back("KESTRAN_BLOCK_RECORDS=3000");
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
        // A block leaves in one write, which can fill the pipe as fast as the leaving reader
        // empties it: then every byte was taken, and the run succeeded.
        if (jobs.exit_status == 0 && c.reader_leaves_after > 0) {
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

// Whether a line of the trace tells of a read that delivered nothing.
bool read_nothing(const std::string& line) {
    const std::size_t at = line.rfind(" = 0");
    return at != std::string::npos && (at + 4 == line.size() || line[at + 4] == ' ');
}

// Star-file reads (descriptor 3) begun after the RV file failed a lookup, in the trace of every
// thread: a read of it (descriptor 4) that delivered nothing, or under --jobs, which probes it
// in its mapping, the bus error of a page it no longer holds; -1 when there is none.
int block_reads_after_the_failure(const std::string& trace) {
    std::istringstream lines(trace);
    bool failed = false;
    int reads = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!failed) {
            failed =
                (read_nothing(line) && (line.find("pread64(4,") != std::string::npos ||
                                        line.find("<... pread64 resumed>") != std::string::npos)) ||
                line.find("--- SIGBUS {") != std::string::npos;
            continue;
        }
        if (line.find("pread64(3,") != std::string::npos) ++reads;
    }
    return failed ? reads : -1;
}

// One flagged star, in the first, the sixth or the last of 30 blocks, and its RV file emptied
// once the header is out (every read waits a while first, so none comes before): that block
// fails at the star's lookup. Standard output is the plain run's (the blocks before it whole,
// then the block's rows and the star's fields before the lookup), then the same report.
// Standard output is held for a second meanwhile, so the sixth block fails while the writer
// is still at the first: the other workers stop at once, and of the blocks after the failing
// one only those taken before its failure are read, never those the pool frees afterwards.
class JobsFailingBlock : public TracedRun {};

TEST_F(JobsFailingBlock, BlocksBeforeWholeThenItsRowsThenTheReportAndTheOthersStop) {
    constexpr int stars = 3000;
    for (const int flagged : {50, 550, 2950}) {
        std::vector<kestran::records::T_STAR> catalogue = numbered_stars(stars, false);
        catalogue[static_cast<std::size_t>(flagged)].flags |= kestran::records::HASRV;
        write_file(dir / "stars.stbk", star_file_bytes(catalogue));
        RunResult results[2];
        int reads_after = -1;
        std::string trace_text;
        for (const bool jobs : {false, true}) {
            SCOPED_TRACE("flagged star " + std::to_string(flagged) + (jobs ? ", --jobs 4" : ""));
            write_file(dir / "TESKAR_RV.data", rv_file_bytes(numbered_rv_records(stars)));
            RunOptions options;
            options.environment.push_back("KESTRAN_BLOCK_RECORDS=100");
            options.on_first_output = [&](pid_t) {
                ASSERT_EQ(::truncate((dir / "TESKAR_RV.data").c_str(), 0), 0);
                std::this_thread::sleep_for(std::chrono::seconds(1));
            };
            std::vector<std::string> arguments = {"stars.stbk"};
            if (jobs) arguments.insert(arguments.begin(), {"--jobs", "4"});
            const std::string trace = (dir / "trace").string();
            results[jobs] =
                traced({"-e", "trace=pread64", "-e", "inject=pread64:delay_enter=100000"},
                       arguments, options, trace);
            expect_in_out_failure(results[jobs], "Read past end of file");
            if (jobs) trace_text = read_file(trace);
            if (jobs) reads_after = block_reads_after_the_failure(trace_text);
        }
        SCOPED_TRACE("flagged star " + std::to_string(flagged));
        EXPECT_EQ(results[1].standard_output, results[0].standard_output);
        // The header and the rows before the star's; its fields go without a line end.
        const std::string& out = results[0].standard_output;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), flagged + 1);
        EXPECT_NE(out.substr(out.size() - 2), "\r\n");
        EXPECT_EQ(class_line(results[1]), class_line(results[0]));
        ASSERT_GE(reads_after, 0) << "no failed read of the RV file in the trace";
        // The bus error is traced as it is delivered, before the failing worker has said its
        // failure: each of the three other workers may begin one read meanwhile, and no more
        // (every read waits 0.1 s first). Without the stop they go on to the pool's end.
        EXPECT_LE(reads_after, 3) << "the workers went on after the failure:\n" << trace_text;
    }
}

}  // namespace
