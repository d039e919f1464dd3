// Standard output that cannot take what the run writes: the run ends with "Disk Full" and
// status 217, and everything written before the failed write stays written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "catalogue_texts.h"
#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/run_binary.h"
#include "traced_run.h"

namespace {

using namespace kestran::testing;

// Each case runs against both kinds of unwritable output. A case with `fails` set is checked only
// through the failure report, so its status and error are never read; the other cases must end
// with exactly their own status and standard error.
TEST(UnwritableStandardOutput, TheFirstWriteFailsAndNothingFollowsIt) {
    TempDir dir;
    // Kept for the comparison after the loops: the star file is not rewritten between runs, so one
    // look at the end covers all eight.
    const Bytes stars = star_file_bytes(numbered_stars(3, false));
    write_file(dir / "stars.stbk", stars);
    // A star record takes 39 bytes, so 38 bytes are one short of a whole record and no row can
    // come of them.
    write_file(dir / "short.stbk", Bytes(38, 0));
    write_file(dir / "TESKAR_RV.data", rv_file_bytes(numbered_rv_records(3)));
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
        bool fails;
        int status;  // when it does not fail
        std::string error;
    };
    const Case cases[] = {
        {"the usage text", {}, true, 0, ""},
        {"the header of a star file", {(dir / "stars.stbk").string()}, true, 0, ""},
        {"a star file without a whole record writes nothing, so nothing fails",
         {(dir / "short.stbk").string()},
         false,
         0,
         ""},
        {"the not-found message goes to standard error, so nothing fails",
         {(dir / "missing.stbk").string()},
         false,
         1,
         "Fichier non trouve/File not found: " + (dir / "missing.stbk").string() + "\r\n"},
    };
    for (const auto kind : {StandardOutputKind::dev_full, StandardOutputKind::closed}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(
                std::string(kind == StandardOutputKind::closed ? "closed: " : "/dev/full: ") +
                c.why);
            RunOptions options = in_directory(dir.path());
            options.standard_output = kind;
            const RunResult result = run_kestran(c.arguments, options);
            if (c.fails) {
                expect_in_out_failure(result, "Disk Full");
            } else {
                EXPECT_EQ(result.exit_status, c.status);
                EXPECT_EQ(result.standard_error, c.error);
            }
        }
    }
    // With standard output closed, the star file is opened as descriptor 1; the header
    // written there must fail, not land in the catalogue.
    EXPECT_EQ(read_file(dir / "stars.stbk"), std::string(stars.begin(), stars.end()));
}

// Standard error that cannot take the report either: the run still comes to its end, with
// status 217.
TEST(UnwritableStandardError, TheRunStillEndsWithItsStatus) {
    TempDir dir;
    write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(3, false)));
    struct Case {
        const char* why;
        void (*spoil_standard_error)();
    };
    // Both leave descriptor 2 leading away from the test's capture, so not even a part of the
    // report can reach `standard_error`.
    const Case cases[] = {
        {"closed", [] { ::close(STDERR_FILENO); }},
        {"a full device", [] { ::dup2(::open("/dev/full", O_WRONLY), STDERR_FILENO); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RunOptions options = in_directory(dir.path());
        // Standard output has to fail as well: without that failure the run would have no report
        // to write, and the spoiled standard error would go untested.
        options.standard_output = StandardOutputKind::dev_full;
        options.in_child_before_exec = c.spoil_standard_error;
        const RunResult result = run_kestran({(dir / "stars.stbk").string()}, options);
        EXPECT_EQ(result.exit_status, 217);
        EXPECT_EQ(result.terminating_signal, 0);
        EXPECT_EQ(result.standard_error, "");
    }
}

TEST(ReaderThatLeavesEarly, TheNextWriteFailsAndEveryRowReadIsWhole) {
    TempDir dir;
    // If the whole catalogue fitted in the pipe, the run could finish with status 0 before the
    // reader left.
    constexpr int star_count = 20000;  // far more output than the pipe holds
    write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(star_count, false)));
    std::string expected = header;
    for (int id = 0; id < star_count; ++id) expected += row_of(id, false);

    RunOptions options = in_directory(dir.path());
    options.stop_reading_output_after = 10000;
    const RunResult result = run_kestran({(dir / "stars.stbk").string()}, options);

    expect_in_out_failure(result, "Disk Full");
    const std::string& got = result.standard_output;
    // The reader may take more than the 10000 bytes asked for, so only bounds are checked. They
    // also guard the comparisons below: the output is long enough to have a last line end, and
    // shorter than the catalogue, so the run was really cut off.
    ASSERT_GE(got.size(), 10000u);
    ASSERT_LT(got.size(), expected.size());
    EXPECT_EQ(expected.compare(0, got.size(), got), 0)
        << "what was read is not the start of the catalogue";
    // A row split over two writes could leave the reader holding only its first part.
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n") << "what was read ends inside a row";
}

using FailedWrites = TracedRun;

// `when=N` spoils the Nth write alone, and the report's later writes go through. Write 1 is the
// header and write 2 + id is the row of star id, so `when=3` hits star 1 and leaves the header and
// row 0. With `retval=10` strace skips the call and only claims that 10 bytes were taken: none of
// row 2 arrives, and the short count must end the run as an error does.
TEST_F(FailedWrites, RowsBeforeTheFailedWriteStayAndItsOwnBytesAreLost) {
    write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(3, false)));
    struct Case {
        const char* why;
        const char* injection;
        std::string output;
    };
    const Case cases[] = {
        {"the header's write", "inject=write:error=ENOSPC:when=1", ""},
        {"the second row's write", "inject=write:error=ENOSPC:when=3", header + row_of(0, false)},
        {"the reader has gone", "inject=write:error=EPIPE:when=2", header},
        {"a write that takes fewer bytes than it was handed", "inject=write:retval=10:when=4",
         header + row_of(0, false) + row_of(1, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const RunResult result = traced({"-e", "trace=write", "-e", c.injection}, {"stars.stbk"});
        expect_in_out_failure(result, "Disk Full");
        EXPECT_EQ(result.standard_output, c.output);
    }
}

// Each row leaves in one write when its line ends; a failed write is not tried again; the
// report leaves one line per write, each as soon as it is made.
TEST_F(FailedWrites, EachRowAndEachReportLineIsOneWrite) {
    write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(3, false)));
    const std::string trace = (dir / "writes.trace").string();
    // `-s 0` keeps the written text out of the trace. Otherwise a comma or a bracket in a row
    // could be mistaken for the call's own by the search below.
    const RunResult result =
        traced({"-s", "0", "-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=3"},
               {"stars.stbk"}, {}, trace);
    expect_in_out_failure(result, "Disk Full");

    // Each traced line reads: pid write(descriptor, "", count)   = result [error]. Kept as
    // "descriptor:count=result".
    std::vector<std::string> writes;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t call = line.find("write(");
        // Lines that show no write, such as the one for the exit, are passed over.
        if (call == std::string::npos) continue;
        const std::size_t close = line.find(')', call);
        // The last comma before the closing bracket stands in front of the count, and the 2 steps
        // over the comma and its blank.
        const std::size_t count = line.rfind(", ", close) + 2;
        const std::size_t result = line.find("= ", close) + 2;
        // `write(` is 6 characters long, so the descriptor runs from there to the first comma. A
        // call on descriptor 1 with count 90 that failed with ENOSPC becomes "1:90=-1": the result
        // stops at the next blank, which drops the error's name.
        writes.push_back(line.substr(call + 6, line.find(',', call) - call - 6) + ":" +
                         line.substr(count, close - count) + "=" +
                         line.substr(result, line.find(' ', result) - result));
    }
    // The failed row stands here once, with its full size. A second try, or a write of the third
    // row, would add an entry and break the equality.
    std::vector<std::string> expected = {
        "1:" + std::to_string(header.size()) + "=" + std::to_string(header.size()),
        "1:" + std::to_string(row_of(0, false).size()) + "=" +
            std::to_string(row_of(0, false).size()),
        "1:" + std::to_string(row_of(1, false).size()) + "=-1",
    };
    // These entries are built from the report as captured, so they check how it is split into
    // writes, not its wording. `crlf_lines` drops the line end and the 2 puts it back: a line of
    // 20 characters is expected as "2:22=22".
    for (const auto& report_line : crlf_lines(result.standard_error)) {
        const std::string size = std::to_string(report_line.size() + 2);
        expected.push_back("2:" + size);
        expected.back().append("=").append(size);
    }
    EXPECT_EQ(writes, expected);
}

}  // namespace
