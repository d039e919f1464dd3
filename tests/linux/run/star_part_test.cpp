// kestran --part K/N: each part converts its own records, and the parts in order give the
// bytes of the whole run, whatever N, on catalogues that probe the RV lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fixture_files.h"
#include "support/plain_star.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;

class StarPart : public ::testing::Test {
  protected:
    TempDir dir;
    std::string star_path() const { return (dir / "stars.stbk").string(); }

    RunResult run(const std::vector<std::string>& arguments) {
        return run_kestran(arguments, in_directory(dir.path()));
    }
};

// Every cut of a catalogue that probes the lookup and ends in a partial record. The parts run
// quiet: their warnings of those files are not what is tested here.
TEST_F(StarPart, PartsConcatenateToTheWhole) {
    const CutCatalogue catalogue = cut_catalogue();
    write_file(dir / "stars.stbk", catalogue.stars);
    for (const bool with_rv : {true, false}) {
        std::filesystem::remove(dir / "TESKAR_RV.data");
        if (with_rv) write_file(dir / "TESKAR_RV.data", catalogue.rv);
        const RunResult whole = run({star_path()});
        ASSERT_EQ(whole.exit_status, 0);
        ASSERT_EQ(crlf_lines(whole.standard_output).size(), 24u);
        for (const std::uint64_t parts : {1, 2, 3, 7, 22, 23, 28}) {
            SCOPED_TRACE("N = " + std::to_string(parts) + (with_rv ? ", RV file" : ""));
            std::string joined;
            for (std::uint64_t k = 1; k <= parts; ++k) {
                const RunResult part =
                    run({"--quiet", "--part", std::to_string(k) + "/" + std::to_string(parts),
                         star_path()});
                EXPECT_EQ(part.exit_status, 0);
                EXPECT_EQ(part.standard_error, "");
                joined += part.standard_output;
            }
            EXPECT_EQ(joined, whole.standard_output);
        }
    }
}

// Part 1 writes the header even when it holds no record; the others write only rows; a file
// without a whole record gives no output in any part, as the whole run gives none.
TEST_F(StarPart, HeaderGoesWithPartOneOnly) {
    write_file(dir / "stars.stbk", star_file_bytes({plain_star(5), plain_star(6)}));
    const std::string row5 = fields_of(5) + ",,,\r\n";
    const std::string row6 = fields_of(6) + ",,,\r\n";
    struct Case {
        const char* part;
        std::string output;
    };
    const Case cases[] = {
        {"1/1", header + row5 + row6},
        {"1/2", header + row5},
        {"2/2", row6},
        {"1/3", header},
        {"2/3", row5},
        {"3/3", row6},
        {"--part=2/2", row6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const std::string part = c.part;
        const RunResult result =
            part.starts_with("--") ? run({part, star_path()}) : run({star_path(), "--part", part});
        EXPECT_EQ(result.standard_output, c.output);
        EXPECT_EQ(result.exit_status, 0);
    }
    write_file(dir / "short.stbk", Bytes(38, 0));
    for (const char* part : {"1/1", "1/2", "2/2"}) {
        const RunResult result = run({"--part", part, (dir / "short.stbk").string()});
        EXPECT_EQ(result.standard_output, "") << part;
        EXPECT_EQ(result.exit_status, 0) << part;
    }
}

// A part that cannot be taken: one line on standard error, status 2, nothing converted.
TEST_F(StarPart, MalformedPartsAndStreamsAreUsageErrors) {
    write_file(dir / "stars.stbk", star_file_bytes({plain_star(5)}));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string malformed = "kestran: --part takes K/N, whole numbers with 1 <= K <= N, not ";
    const std::string stream =
        "kestran: --part needs a regular file: a pipe or standard input cannot be cut into "
        "parts; kestran --help gives the usage\r\n";
    const std::string help = "; kestran --help gives the usage\r\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"--part", "0/3", star_path()}, malformed + "'0/3'" + help},
        {{"--part", "4/3", star_path()}, malformed + "'4/3'" + help},
        {{"--part", "3", star_path()}, malformed + "'3'" + help},
        {{"--part", "a/b", star_path()}, malformed + "'a/b'" + help},
        {{"--part", "+1/2", star_path()}, malformed + "'+1/2'" + help},
        {{"--part", "1/2 ", star_path()}, malformed + "'1/2 '" + help},
        {{"--part", "1/4294967296", star_path()}, malformed + "'1/4294967296'" + help},
        {{"--part", "1/-2", star_path()}, malformed + "'1/-2'" + help},
        {{star_path(), "--part"}, "kestran: --part needs a value" + help},
        {{"--part", "1/2", "-"}, stream},
        {{"--part", "1/2", (dir / "fifo").string()}, stream},
        {{"--part", "1/2", "--check-rv"},
         "kestran: --part is for a star file, not --check-rv" + help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.standard_output, "");
        EXPECT_EQ(result.standard_error, c.error);
        EXPECT_EQ(result.exit_status, 2);
    }
}

// Offsets are 64-bit: the last parts of a sparse file over 4 GiB hold its last records.
TEST_F(StarPart, PartsOfAFileOver4GiB) {
    const std::uint64_t records = (std::uint64_t{1} << 32) / 39 + 1000;  // past 4 GiB
    {
        std::ofstream file(star_path(), std::ios::binary);
        file.seekp(static_cast<std::streamoff>((records - 2) * 39));
        const Bytes last = star_file_bytes({plain_star(41), plain_star(42)});
        file.write(reinterpret_cast<const char*>(last.data()),
                   static_cast<std::streamsize>(last.size()));
        ASSERT_TRUE(file.good());
    }
    const std::string n = std::to_string(records);
    EXPECT_EQ(run({"--part", n + "/" + n, star_path()}).standard_output, fields_of(42) + ",,,\r\n");
    const std::string k = std::to_string(records - 1);
    EXPECT_EQ(run({"--part", k + "/" + n, star_path()}).standard_output, fields_of(41) + ",,,\r\n");
}

}  // namespace
