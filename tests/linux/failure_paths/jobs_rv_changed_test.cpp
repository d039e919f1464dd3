// An RV file shortened while kestran --jobs converts: held in memory, the run goes on with the
// file as it was read, whole and without a warning; over the budget (KESTRAN_RV_MEMORY=0) the
// probes read the file, and a probe or re-read past its new end fails at its place, as in a
// plain run. Never a signal, never a wrong row. Every positioned read waits first (strace's
// delay), so none made after the header is out reads before the cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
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
    // The run, the RV file cut to `size` bytes once the header is out.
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

TEST_F(JobsRvFileShortened, HeldAsReadOrAFailureWhereAPlainRunFails) {
    const RunResult whole = run_kestran({"stars.stbk"}, in_directory(dir.path()));
    ASSERT_EQ(whole.exit_status, 0);
    ASSERT_EQ(whole.standard_error, "");
    struct Case {
        const char* why;
        off_t size;
        int whole_rows;  // of the plain run
    };
    const Case cases[] = {
        {"emptied: the first probe fails", 0, 0},
        {"cut to 5 records and 7 bytes: star 8's second probe fails", off_t{5} * 24 + 7, 2},
        {"cut to 7 records: star 8's last probe fails", off_t{7} * 24, 2},
    };
    const std::string cut_fine = "KESTRAN_BLOCK_RECORDS=1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RunResult plain = cut_during({"stars.stbk"}, {}, c.size);
        expect_in_out_failure(plain, "Read past end of file");
        EXPECT_EQ(std::count(plain.standard_output.begin(), plain.standard_output.end(), '\n'),
                  1 + c.whole_rows);
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            const RunResult over_budget =
                cut_during({"-j", jobs, "stars.stbk"}, {cut_fine, "KESTRAN_RV_MEMORY=0"}, c.size);
            EXPECT_EQ(over_budget.standard_output, plain.standard_output);
            EXPECT_EQ(over_budget.exit_status, plain.exit_status);
            expect_in_out_failure(over_budget, "Read past end of file");

            const RunResult held = cut_during({"-j", jobs, "stars.stbk"}, {cut_fine}, c.size);
            EXPECT_EQ(held.standard_output, whole.standard_output);
            EXPECT_EQ(held.standard_error, "");
            EXPECT_EQ(held.exit_status, 0);
        }
    }
}

}  // namespace
