// tools/make_catalogue refuses to guess: without arguments, or with a word it does not know,
// it prints its usage and writes no file; a file that exists is replaced only with --force.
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
        {"--no-rv-file", "--rv-file", "rv"},
        {"--rv-records", "3", "--no-rv-file"},
        {"--force=yes"},
        {"--stars="},
        {"-hx"},
        {"--"},
        {"--stars", "10", "--rv-file"},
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

    // A long option's value after '=', as kestran takes it: the same files.
    TempDir joined;
    EXPECT_EQ(make_catalogue(joined, {"--stars=10", "--rv-file=TESKAR_RV.data"}).exit_status, 0);
    for (const char* name : {"catalogue.stbk", "TESKAR_RV.data"})
        EXPECT_EQ(read_file(joined / name), read_file(dir / name)) << name;

    // --no-rv-file: the same star file alone; an RV file already there is neither a
    // refusal nor touched.
    TempDir alone;
    const std::string old_bytes = "an RV file of someone's own\n";
    write_file(alone / "TESKAR_RV.data", Bytes(old_bytes.begin(), old_bytes.end()));
    EXPECT_EQ(make_catalogue(alone, {"--stars", "10", "--no-rv-file"}).exit_status, 0);
    EXPECT_EQ(read_file(alone / "catalogue.stbk"), read_file(dir / "catalogue.stbk"));
    EXPECT_EQ(read_file(alone / "TESKAR_RV.data"), old_bytes);
}

// The defaults name files of the current directory, which may hold a real catalogue: one
// file there that exists stops the run before either is written, whichever it is.
TEST(MakeCatalogue, NeverReplacesAFileWithoutForce) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> existing;
        std::string named;  // the file the message names
    };
    const std::vector<Case> cases = {
        {{"--stars", "10"}, {"catalogue.stbk"}, "catalogue.stbk"},
        {{"--stars", "10"}, {"TESKAR_RV.data"}, "TESKAR_RV.data"},
        {{"--stars", "10"}, {"catalogue.stbk", "TESKAR_RV.data"}, "catalogue.stbk"},
        {{"--star-file", "my stars $(x).stbk", "--rv-file", "rv", "--stars", "10"}, {"rv"}, "rv"},
    };
    const std::string old_bytes = "a catalogue of someone's own\n";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.existing.back());
        TempDir dir;
        for (const std::string& name : test.existing)
            write_file(dir / name, Bytes(old_bytes.begin(), old_bytes.end()));
        const RunResult refused = make_catalogue(dir, test.arguments);
        EXPECT_EQ(refused.exit_status, 1);
        EXPECT_EQ(refused.standard_output, "");
        EXPECT_EQ(refused.standard_error, "make_catalogue: " + test.named +
                                              " exists, nothing written (--force replaces it)\n");
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            ++files;
            EXPECT_EQ(read_file(entry.path()), old_bytes) << entry.path();
        }
        EXPECT_EQ(files, test.existing.size());

        std::vector<std::string> forced = test.arguments;
        forced.push_back("--force");
        EXPECT_EQ(make_catalogue(dir, forced).exit_status, 0);
        const std::string star_file =
            test.arguments[0] == "--star-file" ? test.arguments[1] : "catalogue.stbk";
        EXPECT_EQ(std::filesystem::file_size(dir / star_file), 390u);
    }
}

}  // namespace
