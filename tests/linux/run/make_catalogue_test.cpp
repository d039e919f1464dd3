// tools/make_catalogue refuses to guess: without arguments, or with a word it does not know,
// it prints its usage and writes no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_files.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;

// make_catalogue run in `dir` with exactly `arguments`: the shell drops the kestran path that
// run_kestran puts first.
RunResult make_catalogue(const TempDir& dir, const std::vector<std::string>& arguments) {
    RunOptions options = in_directory(dir.path());
    options.wrapper = {"sh", "-c", "shift; exec \"$0\" \"$@\"", KESTRAN_MAKE_CATALOGUE};
    return run_kestran(arguments, options);
}

TEST(MakeCatalogue, UsageErrorsWriteNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus"},
        {"--bogus", "5"},
        {"stars.stbk"},
        {"--stars"},
        {"--stars", "10", "--star-file"},
        {"--stars", "ten"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.empty() ? "no arguments" : arguments.back());
        TempDir dir;
        const RunResult result = make_catalogue(dir, arguments);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.standard_output, "");
        EXPECT_NE(result.standard_error.find("usage: make_catalogue"), std::string::npos)
            << result.standard_error;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

TEST(MakeCatalogue, WritesWhatItIsAskedFor) {
    TempDir dir;
    const RunResult help = make_catalogue(dir, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.standard_output.find("usage: make_catalogue"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    const RunResult made = make_catalogue(dir, {"--stars", "10"});
    EXPECT_EQ(made.exit_status, 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "catalogue.stbk"), 390u);
    EXPECT_TRUE(std::filesystem::exists(dir / "TESKAR_RV.data"));
}

}  // namespace
