// kestran under `ulimit -s 100` (a stack of 100 KiB for the process and, as the system gives
// it, for each thread): plain and with -j 2, it converts as with the default stack, whichever
// passes over the RV file in order it makes (--rv before the first row, the order check after
// the rows, --check-rv).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture_files.h"
#include "support/plain_star.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;

void stack_of_100_kib() {
    constexpr rlim_t bytes = rlim_t{100} * 1024;
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_STACK, &limit) != 0) ::_exit(125);
}

TEST(SmallStack, ConvertsAsWithTheDefaultStack) {
    TempDir dir;
    // 5,000 stars, every third flagged; an RV file of the even ids, 4,000 records, two of them
    // swapped at the start: some flagged stars are missed, so the order is read after the rows.
    std::vector<kestran::records::T_STAR> stars;
    for (std::uint64_t id = 0; id < 5000; ++id) {
        stars.push_back(plain_star(id));
        if (id % 3 == 0) stars.back().flags |= kestran::records::HASRV;
    }
    write_file(dir / "stars.stbk", star_file_bytes(stars));
    std::vector<kestran::records::T_STARRV> records;
    for (std::uint64_t id = 0; id < 8000; id += 2)
        records.push_back({id, 1.25F, 5000.0F, 1.0F, 2.0F});
    write_file(dir / "named.rv", rv_file_bytes(records));
    std::swap(records[0], records[1]);
    write_file(dir / "TESKAR_RV.data", rv_file_bytes(records));

    const std::vector<std::vector<std::string>> runs = {
        {"stars.stbk"},
        {"-j", "2", "stars.stbk"},
        {"--rv", "named.rv", "stars.stbk"},
        {"-j", "2", "--rv", "named.rv", "stars.stbk"},
        {"--check-rv"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        std::string command;
        for (const std::string& argument : arguments) command += " " + argument;
        SCOPED_TRACE("kestran" + command);
        RunOptions options = in_directory(dir.path());
        options.environment = {"KESTRAN_BLOCK_RECORDS=1000"};
        const RunResult usual = run_kestran(arguments, options);
        ASSERT_GT(usual.standard_output.size(), 0U);
        options.in_child_before_exec = stack_of_100_kib;
        const RunResult small = run_kestran(arguments, options);
        EXPECT_EQ(small.terminating_signal, 0);
        EXPECT_EQ(small.exit_status, usual.exit_status);
        EXPECT_EQ(small.standard_output, usual.standard_output);
        EXPECT_EQ(small.standard_error, usual.standard_error);
    }
}

}  // namespace
