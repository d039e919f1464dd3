// kestran --jobs, which probes the RV file in its mapping: the plain run's bytes, closing
// lines, warnings and status, for RV files sorted, out of order, with duplicate ids, with a
// partial last record, empty, holding only a partial record (neither mapped), and a FIFO
// (never mapped); as TESKAR_RV.data and by --rv.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_files.h"
#include "support/plain_star.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;
using kestran::records::HASRV;
using kestran::records::T_STAR;
using kestran::records::T_STARRV;

// 40 stars, ids 1 to 40, all flagged but every fifth.
Bytes flagged_catalogue() {
    std::vector<T_STAR> stars;
    for (std::uint64_t id = 1; id <= 40; ++id) {
        stars.push_back(plain_star(id));
        if (id % 5 != 0) stars.back().flags |= HASRV;
    }
    return star_file_bytes(stars);
}

Bytes rv_of(const std::vector<std::uint64_t>& ids, std::size_t partial = 0) {
    std::vector<T_STARRV> records;
    records.reserve(ids.size());
    for (const std::uint64_t id : ids)
        records.push_back({id, static_cast<float>(id) / 4, 5000.0F + static_cast<float>(id), 1.5F,
                           static_cast<float>(id) * 3});
    Bytes bytes = rv_file_bytes(records);
    bytes.resize(bytes.size() + partial, 0x5A);
    return bytes;
}

struct RvCase {
    const char* why;
    Bytes bytes;
    int named_status;  // of a plain run with --rv: 2 where the lookup may miss records
    bool fifo = false;
};

std::vector<RvCase> rv_cases() {
    std::vector<std::uint64_t> sorted;
    for (std::uint64_t id = 2; id <= 60; id += 2) sorted.push_back(id);
    return {
        {"sorted", rv_of(sorted), 0},
        {"out of order", rv_of({30, 2, 14, 8, 40, 4, 22, 36, 6, 12}), 2},
        {"duplicate ids", rv_of({2, 2, 4, 6, 6, 6, 8, 13, 13, 21, 38, 38}), 0},
        {"partial last record", rv_of(sorted, 11), 2},
        {"empty", {}, 0},
        {"a partial record alone", rv_of({}, 5), 2},
        {"a FIFO", {}, 1, true},
    };
}

RunResult run_in(const TempDir& dir, std::vector<std::string> arguments,
                 const std::vector<std::string>& environment) {
    RunOptions options = in_directory(dir.path());
    options.environment = environment;
    arguments.push_back("stars.stbk");
    return run_kestran(arguments, options);
}

TEST(JobsRvMapped, PlainRunsBytesAndLines) {
    TempDir dir;
    write_file(dir / "stars.stbk", flagged_catalogue());
    for (const RvCase& rv : rv_cases()) {
        for (const bool named : {false, true}) {
            // --rv takes regular files only: a FIFO there is refused before any read.
            const std::filesystem::path rv_path = dir / (named ? "named.rv" : "TESKAR_RV.data");
            std::filesystem::remove(dir / "TESKAR_RV.data");
            std::filesystem::remove(dir / "named.rv");
            if (rv.fifo)
                ASSERT_EQ(::mkfifo(rv_path.c_str(), 0600), 0);
            else
                write_file(rv_path, rv.bytes);
            const std::vector<std::string> rv_option =
                named ? std::vector<std::string>{"--rv", "named.rv"} : std::vector<std::string>{};
            const RunResult plain = run_in(dir, rv_option, {});
            ASSERT_EQ(plain.exit_status, named ? rv.named_status : 0) << rv.why;
            for (const char* jobs : {"1", "3"}) {
                SCOPED_TRACE(std::string(rv.why) + (named ? ", --rv" : "") + ", -j " + jobs);
                std::vector<std::string> arguments = {"-j", jobs};
                arguments.insert(arguments.end(), rv_option.begin(), rv_option.end());
                const RunResult jobs_run = run_in(dir, arguments, {"KESTRAN_BLOCK_RECORDS=1"});
                EXPECT_EQ(jobs_run.standard_output, plain.standard_output);
                EXPECT_EQ(jobs_run.standard_error, plain.standard_error);
                EXPECT_EQ(jobs_run.exit_status, plain.exit_status);
                EXPECT_EQ(jobs_run.terminating_signal, 0);
            }
        }
    }
}

}  // namespace
