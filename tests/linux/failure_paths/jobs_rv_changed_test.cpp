// An RV file shortened while kestran --jobs converts, which probes it in its mapping: a probe
// of a page the file no longer holds fails at its place, as a plain run's read past the new
// end does (217, the report after the rows before it); a probe past the new end within a page
// it still holds reads zeros there, and the change is said after the rows. Never a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_texts.h"
#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/run_binary.h"
#include "traced_run.h"

namespace {

using namespace kestran::testing;

class JobsRvFileShortened : public TracedRun {
  protected:
    // Stars 1, 4 and 8, all flagged, over RV records 1 to 8: star 1 is found by probes of
    // records 4, 2 and 1, star 4 by a probe of record 4, star 8 by probes of records 4, 6, 7
    // and 8 (numbered from 1).
    void SetUp() override {
        TracedRun::SetUp();
        std::vector<kestran::records::T_STAR> stars;
        for (const std::uint64_t id : {1, 4, 8}) {
            stars.push_back(plain_star(id));
            stars.back().flags |= kestran::records::HASRV;
        }
        write_file(dir / "stars.stbk", star_file_bytes(stars));
        write_whole_rv_file();
    }
    void write_whole_rv_file() {
        std::vector<kestran::records::T_STARRV> records;
        for (std::uint64_t id = 1; id <= 8; ++id) records.push_back(rv_record_of(id));
        write_file(dir / "TESKAR_RV.data", rv_file_bytes(records));
    }
    // The run, the RV file cut to `size` bytes once the header is out. Every positioned read
    // waits first (strace's delay): in a plain run, every probe; under --jobs, every read of a
    // block of stars, so no block is converted before the cut.
    RunResult cut_during(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, off_t size) {
        write_whole_rv_file();
        RunOptions options;
        options.environment = environment;
        options.on_first_output = [&](pid_t) {
            ASSERT_EQ(::truncate((dir / "TESKAR_RV.data").c_str(), size), 0);
        };
        return traced({"-e", "inject=pread64:delay_enter=200000"}, arguments, options);
    }
};

TEST_F(JobsRvFileShortened, AFailureWhereAPlainRunFailsOrSaidAfterTheRows) {
    const RunResult whole = run_kestran({"stars.stbk"}, in_directory(dir.path()));
    ASSERT_EQ(whole.exit_status, 0);
    ASSERT_EQ(whole.standard_error, "");
    struct Case {
        const char* why;
        off_t size;
        int whole_rows;  // of the plain run
        bool page_kept;  // the page of every record: the probes past the end read zeros
    };
    const Case cases[] = {
        {"emptied: the first probe fails", 0, 0, false},
        {"cut to 5 records and 7 bytes: star 8's second probe fails", off_t{5} * 24 + 7, 2, true},
        {"cut to 7 records: star 8's last probe fails", off_t{7} * 24, 2, true},
    };
    // The rows of a run where star 8 is not found.
    std::vector<kestran::records::T_STARRV> records;
    for (std::uint64_t id = 1; id <= 7; ++id) records.push_back(rv_record_of(id));
    write_file(dir / "TESKAR_RV.data", rv_file_bytes(records));
    const RunResult star_8_missed = run_kestran({"stars.stbk"}, in_directory(dir.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RunResult plain = cut_during({"stars.stbk"}, {}, c.size);
        expect_in_out_failure(plain, "Read past end of file");
        EXPECT_EQ(std::count(plain.standard_output.begin(), plain.standard_output.end(), '\n'),
                  1 + c.whole_rows);
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            const RunResult mapped =
                cut_during({"-j", jobs, "stars.stbk"}, {"KESTRAN_BLOCK_RECORDS=1"}, c.size);
            EXPECT_EQ(mapped.terminating_signal, 0);
            if (!c.page_kept) {
                EXPECT_EQ(mapped.standard_output, plain.standard_output);
                expect_in_out_failure(mapped, "Read past end of file");
                continue;
            }
            // Stars 1 and 4 are found before the records cut; star 8 is missed.
            EXPECT_EQ(mapped.exit_status, 0);
            EXPECT_TRUE(mapped.standard_error.starts_with(
                "kestran: warning: TESKAR_RV.data changed while it was read: the rows may mix "
                "two versions\r\n"))
                << mapped.standard_error;
            EXPECT_EQ(mapped.standard_output, star_8_missed.standard_output);
        }
    }
}

// A -j 2 run held on its output pipe, which the test does not read, while its workers fill
// the pool and wait; the RV file is cut, then the output read on. The blocks converted after
// the cut probe pages the file no longer holds: the run ends with status 217 and the report
// after the rows before it, never by SIGBUS.
TEST(JobsRvFileCutWhileMapped, EndsAsAReadPastItsEndNeverByASignal) {
    TempDir dir;
    constexpr int stars = 3000;
    write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(stars, true)));
    write_file(dir / "TESKAR_RV.data", rv_file_bytes(numbered_rv_records(stars)));
    const RunResult whole = run_kestran({"stars.stbk"}, in_directory(dir.path()));
    ASSERT_EQ(whole.exit_status, 0);
    // Every star's first probe is of record 1,499, on the ninth page: past every cut here.
    for (const off_t size : {off_t{0}, off_t{4096}, off_t{1000} * 24 + 7}) {
        SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
        write_file(dir / "TESKAR_RV.data", rv_file_bytes(numbered_rv_records(stars)));
        RunOptions options = in_directory(dir.path());
        options.environment = {"KESTRAN_BLOCK_RECORDS=100"};
        options.on_first_output = [&](pid_t) {
            // Meanwhile the workers fill the pool and wait for the writer.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_EQ(::truncate((dir / "TESKAR_RV.data").c_str(), size), 0);
        };
        const RunResult cut = run_kestran({"-j", "2", "stars.stbk"}, options);
        EXPECT_EQ(cut.terminating_signal, 0);
        expect_in_out_failure(cut, "Read past end of file");
        // The rows before the failing star's, then its fields: the whole run's bytes so far.
        EXPECT_LT(cut.standard_output.size(), whole.standard_output.size());
        EXPECT_EQ(whole.standard_output.substr(0, cut.standard_output.size()), cut.standard_output);
    }
}

}  // namespace
