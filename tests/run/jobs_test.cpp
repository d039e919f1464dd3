// --jobs on the command line, and how many workers a run in blocks is given for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "block_run.h"
#include "command_line.h"
#include "os/system.h"

namespace {

using kestran::CommandLine;
using kestran::os::PathText;

// Checks two steps that follow one another: the command line turns the words after the program
// name into an optional jobs number or an error, and worker_count turns that number and a block
// count into a number of workers. The parsing tests go through read, which passes names_no_file as
// the callback that tells whether an argument names a file, so the results do not depend on the
// directory the tests run in. The worker test calls worker_count directly with plain numbers.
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
        // Not given and 0 are different results: nullopt when the option is absent, 0 when one
        // worker per core is asked for.
        std::optional<std::uint64_t> jobs;
        bool refused;
    };
    const Case cases[] = {
        {"long form", {"--jobs", "4", "f"}, 4, false},
        {"short form", {"-j", "2", "f"}, 2, false},
        {"short form, value attached", {"-j2", "f"}, 2, false},
        {"short form, zero attached", {"-j0", "f"}, 0, false},
        {"short form, many digits attached", {"f", "-j16"}, 16, false},
        {"attached value not a whole number", {"-j2x", "f"}, std::nullopt, true},
        {"attached to the long form is no option", {"--jobs2", "f"}, std::nullopt, true},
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
        // A refused line is checked for its error only, so the nullopt in those rows says nothing
        // about what jobs holds then.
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
    // The joined value already fills the operand, so the separate word b is one too many and the
    // line is refused.
    EXPECT_FALSE(read({"--check-rv=a", "b"}).error.empty());
}

TEST(WorkerCount, NoMoreThanTheBlocksOrTheJobsAndAtLeastOne) {
    struct Case {
        const char* why;
        std::int64_t blocks;
        std::uint64_t jobs;
        std::int64_t workers;
    };
    // The smallest of blocks, jobs and most_jobs wins, but never less than 1: 3 blocks with 8 jobs
    // give 3, 0 blocks with 4 jobs give 1.
    const Case cases[] = {
        {"three blocks, three jobs", 3, 3, 3},
        {"more jobs than blocks", 3, 8, 3},
        {"one job is one worker", 1000, 1, 1},
        {"the jobs bound the workers", 1000000, 4, 4},
        {"no block still one", 0, 4, 1},
        {"jobs beyond the most are the most", 1 << 20, 1u << 30,
         static_cast<std::int64_t>(kestran::most_jobs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(kestran::worker_count(c.blocks, c.jobs), c.workers);
    }
    const auto cores = static_cast<std::int64_t>(kestran::os::processor_count());
    EXPECT_GE(cores, 1);
    // The expected value depends on the machine: 8 cores give 8 workers, while more than 1000
    // cores would still be bounded by the 1000 blocks.
    EXPECT_EQ(kestran::worker_count(1000, 0), std::min<std::int64_t>(cores, 1000))
        << "0 jobs: one per core";
}

}  // namespace
