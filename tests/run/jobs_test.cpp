// --jobs on the command line, and how many parts a run is cut into for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "os/scratch_file.h"
#include "os/system.h"
#include "parts_run.h"

namespace {

using kestran::CommandLine;
using kestran::os::PathText;

bool names_no_file(const PathText&) {
    return false;
}

CommandLine read(std::initializer_list<const char*> words) {
    std::vector<PathText> arguments;
    for (const char* word : words) arguments.push_back(kestran::os::path_text_from_ascii(word));
    return kestran::read_command_line(arguments, names_no_file);
}

TEST(JobsOption, TakenInEachSpellingAndRefusedWhenNotAWholeNumber) {
    struct Case {
        const char* why;
        std::initializer_list<const char*> words;
        std::optional<std::uint64_t> jobs;
        bool refused;
    };
    const Case cases[] = {
        {"long form", {"--jobs", "4", "f"}, 4, false},
        {"short form", {"-j", "2", "f"}, 2, false},
        {"joined", {"--jobs=7", "f"}, 7, false},
        {"zero is one per core", {"-j", "0", "f"}, 0, false},
        {"after the file", {"f", "--jobs", "3"}, 3, false},
        {"with a part", {"--part", "2/3", "-j", "5", "f"}, 5, false},
        {"not given", {"f"}, std::nullopt, false},
        {"no value", {"f", "--jobs"}, std::nullopt, true},
        {"negative", {"--jobs", "-1", "f"}, std::nullopt, true},
        {"signed", {"--jobs=+2", "f"}, std::nullopt, true},
        {"not a number", {"-j", "many", "f"}, std::nullopt, true},
        {"beyond 64 bits", {"-j", "18446744073709551616", "f"}, std::nullopt, true},
        {"empty joined value", {"--jobs=", "f"}, std::nullopt, true},
        {"with --check-rv", {"--check-rv", "-j", "2"}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CommandLine line = read(c.words);
        EXPECT_EQ(!line.error.empty(), c.refused) << line.error;
        if (!c.refused) {
            EXPECT_EQ(line.jobs, c.jobs);
        }
    }
}

TEST(JobsOption, CheckRvTakesItsFileJoinedToo) {
    const CommandLine line = read({"--check-rv=my rv.data"});
    EXPECT_TRUE(line.error.empty()) << line.error;
    EXPECT_EQ(line.request, kestran::Request::check_rv);
    EXPECT_EQ(line.operand, kestran::os::path_text_from_ascii("my rv.data"));
    EXPECT_FALSE(read({"--check-rv=a", "b"}).error.empty());
}

TEST(PartCount, NoPartSmallerThanPaysAndNoMoreThanTheJobs) {
    struct Case {
        const char* why;
        std::int64_t records;
        std::uint64_t jobs;
        std::int64_t smallest;
        std::int64_t parts;
    };
    const Case cases[] = {
        {"three records cut in three", 3, 3, 1, 3},
        {"more jobs than records", 3, 8, 1, 3},
        {"one job is one part", 1000, 1, 1, 1},
        {"too small for two parts", 99, 4, 50, 1},
        {"just two parts", 100, 4, 50, 2},
        {"the jobs bound the parts", 1000000, 4, 10, 4},
        {"no record", 0, 4, 1, 1},
        {"a smallest part below one counts as one", 5, 8, 0, 5},
        {"jobs beyond the most are the most", 1 << 20, 1u << 30, 1,
         static_cast<std::int64_t>(kestran::most_jobs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(kestran::part_count(c.records, c.jobs, c.smallest), c.parts);
    }
    const auto cores = static_cast<std::int64_t>(kestran::os::processor_count());
    EXPECT_EQ(kestran::part_count(1000, 0, 1), std::min<std::int64_t>(cores, 1000))
        << "0 jobs: one per core";
}

}  // namespace
