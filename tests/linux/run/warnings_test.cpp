// Input that is wrong in itself gives a plainly wrong catalogue with status 0: each such run
// warns once on standard error after the rows, whatever standard error is, and --quiet gives
// the bytes of a run without warnings. Normal conditions (no TESKAR_RV.data, a star file
// without a whole record) stay silent for scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_files.h"
#include "support/plain_star.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;
using kestran::records::T_STAR;
using kestran::records::T_STARRV;

constexpr int star_count = 40;  // stars 100, 101, ...: the even ones flagged, 20 of them

Bytes stars() {
    std::vector<T_STAR> list;
    for (int i = 0; i < star_count; ++i) {
        list.push_back(plain_star(100 + static_cast<std::uint64_t>(i)));
        if (i % 2 == 0) list.back().flags |= kestran::records::HASRV;
    }
    return star_file_bytes(list);
}

Bytes rv_with_ids(const std::vector<std::uint64_t>& ids) {
    std::vector<T_STARRV> records;
    records.reserve(ids.size());
    for (std::uint64_t id : ids) records.push_back({id, 12.5f, 5778.0f, 1.0f, 100000.0f});
    return rv_file_bytes(records);
}

// The RV records of the 20 flagged stars, in order.
std::vector<std::uint64_t> flagged_ids() {
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < star_count; i += 2) ids.push_back(100 + static_cast<std::uint64_t>(i));
    return ids;
}

Bytes operator+(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}
Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::size_t line_count(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

const std::string warning = "kestran: warning: ";

TEST(Warnings, EachWrongInputIsHeardOnceAndQuietGivesTheBytesOfACleanRun) {
    TempDir dir;
    const std::vector<std::uint64_t> ids = flagged_ids();
    std::vector<std::uint64_t> swapped = ids;
    std::swap(swapped[7], swapped[8]);
    const std::vector<std::uint64_t> reversed(ids.rbegin(), ids.rend());
    const Bytes compressed_tail(200, 0xB7);
    const std::string csv = run_kestran({"stars.stbk"},
                                        [&] {
                                            write_file(dir / "stars.stbk", stars());
                                            return in_directory(dir.path());
                                        }())
                                .standard_output;
    write_file(dir / "csv.stbk", bytes_of(csv));
    write_file(dir / "gzip.stbk", Bytes{0x1F, 0x8B, 0x08, 0x00} + compressed_tail);
    write_file(dir / "bzip2.stbk", bytes_of("BZh9") + compressed_tail);
    write_file(dir / "xz.stbk", Bytes{0xFD, '7', 'z', 'X', 'Z', 0x00} + compressed_tail);
    write_file(dir / "zstd.stbk", Bytes{0x28, 0xB5, 0x2F, 0xFD} + compressed_tail);
    write_file(dir / "zip.stbk", bytes_of("PK\x03\x04") + compressed_tail);
    write_file(dir / "rv as stars.stbk", rv_with_ids(ids));  // 480 bytes: 12 records and 12
    write_file(dir / "cut.stbk", stars() + Bytes(17, 0x00));
    write_file(dir / "one byte.stbk", stars() + Bytes(1, 0x00));
    write_file(dir / "empty.stbk", {});
    write_file(dir / "short.stbk", Bytes(38, 0x1F));
    const std::string name_with_blanks = "a $(b) 'c'.stbk";
    write_file(dir / name_with_blanks, Bytes{0x1F, 0x8B, 0x08} + compressed_tail);

    struct Case {
        const char* input;
        std::vector<std::string> arguments;
        Bytes rv;           // TESKAR_RV.data in the folder; none when empty
        std::string error;  // exact
        std::vector<std::string> environment = {};
    };
    const Bytes ours = rv_with_ids(ids);
    const std::string unsound = " is unsound (";
    const std::string may_have_missed =
        "): the lookup may have missed flagged stars; kestran --check-rv says more\r\n";
    const Case cases[] = {
        // Silent: a clean run, no RV file (the one tolerated absence), no whole record.
        {"a clean run", {"stars.stbk"}, ours, ""},
        {"no TESKAR_RV.data", {"stars.stbk"}, {}, ""},
        {"an empty star file", {"empty.stbk"}, ours, ""},
        {"a star file of 38 bytes", {"short.stbk"}, ours, ""},
        {"a clean run in blocks",
         {"--jobs", "4", "stars.stbk"},
         ours,
         "",
         {"KESTRAN_BLOCK_RECORDS=1"}},
        // Heard.
        {"TESKAR_RV.data with one swapped pair",
         {"stars.stbk"},
         rv_with_ids(swapped),
         warning + "TESKAR_RV.data" + unsound + "1 record out of order" + may_have_missed},
        {"TESKAR_RV.data reversed",
         {"stars.stbk"},
         rv_with_ids(reversed),
         warning + "TESKAR_RV.data" + unsound + "19 records out of order" + may_have_missed},
        {"TESKAR_RV.data reversed, in blocks: the file is read again once",
         {"-j", "3", "stars.stbk"},
         rv_with_ids(reversed),
         warning + "TESKAR_RV.data" + unsound + "19 records out of order" + may_have_missed,
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"TESKAR_RV.data with a partial last record",
         {"stars.stbk"},
         ours + Bytes(5, 0),
         warning + "TESKAR_RV.data" + unsound + "a partial last record of 5 bytes" +
             may_have_missed},
        {"TESKAR_RV.data of another catalogue",
         {"stars.stbk"},
         rv_with_ids({1, 2, 3}),
         warning + "none of the 20 flagged stars is in TESKAR_RV.data: is it this catalogue's RV "
                   "file?\r\n"},
        {"TESKAR_RV.data of another catalogue, in blocks: the summed counts",
         {"--jobs", "4", "stars.stbk"},
         rv_with_ids({1, 2, 3}),
         warning + "none of the 20 flagged stars is in TESKAR_RV.data: is it this catalogue's RV "
                   "file?\r\n",
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"a star file cut short",
         {"cut.stbk"},
         ours,
         warning +
             "17 bytes after the last whole record ignored: the star file may be cut short\r\n"},
        {"a star file cut short by one byte, in blocks",
         {"--jobs", "4", "one byte.stbk"},
         {},
         warning + "1 byte after the last whole record ignored: the star file may be cut short\r\n",
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"the RV file given as the star file",
         {"rv as stars.stbk"},
         {},
         warning +
             "rv as stars.stbk looks like an RV file: its size is a multiple of 24 bytes, not "
             "of 39 (is it the star file?)\r\n"},
        {"a gzip-compressed star file, with an RV file that its garbage misses",
         {"gzip.stbk"},
         ours,
         warning + "gzip.stbk looks gzip-compressed: zcat gzip.stbk | kestran -\r\n"},
        {"bzip2",
         {"bzip2.stbk"},
         {},
         warning + "bzip2.stbk looks bzip2-compressed: bzcat bzip2.stbk | kestran -\r\n"},
        {"xz",
         {"xz.stbk"},
         {},
         warning + "xz.stbk looks xz-compressed: xzcat xz.stbk | kestran -\r\n"},
        {"zstd",
         {"zstd.stbk"},
         {},
         warning + "zstd.stbk looks zstd-compressed: zstdcat zstd.stbk | kestran -\r\n"},
        {"zip",
         {"zip.stbk"},
         {},
         warning + "zip.stbk looks like a zip archive: unzip -p zip.stbk | kestran -\r\n"},
        {"a name of blanks, quotes and $(...), as given",
         {name_with_blanks},
         {},
         warning + name_with_blanks + " looks gzip-compressed: zcat " + name_with_blanks +
             " | kestran -\r\n"},
        {"a CSV given as the star file",
         {"csv.stbk"},
         {},
         warning + "csv.stbk looks like text (a CSV?), not star records of 39 bytes\r\n"},
    };
    bool short_option = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::filesystem::remove(dir / "TESKAR_RV.data");
        if (!c.rv.empty()) write_file(dir / "TESKAR_RV.data", c.rv);
        RunOptions options = in_directory(dir.path());
        options.environment = c.environment;
        const RunResult heard = run_kestran(c.arguments, options);
        EXPECT_EQ(heard.standard_error, c.error);
        EXPECT_EQ(heard.exit_status, 0);
        // The rows are those of any run: the header and a row per whole record.
        std::vector<std::string> quiet_arguments = c.arguments;
        quiet_arguments.insert(quiet_arguments.begin(),
                               (short_option = !short_option) ? "-q" : "--quiet");
        const RunResult quiet = run_kestran(quiet_arguments, options);
        EXPECT_EQ(quiet.standard_error, "");
        EXPECT_EQ(quiet.exit_status, 0);
        EXPECT_EQ(quiet.standard_output, heard.standard_output);
    }
}

// A star file read from standard input is judged from the records it delivered: through a
// pipe, redirected from the file, and from a file whose first record someone else had read.
TEST(Warnings, StandardInputIsJudgedFromWhatItDelivered) {
    TempDir dir;
    const Bytes gzip_start = Bytes{0x1F, 0x8B, 0x08} + Bytes(100, 0x41);
    write_file(dir / "stars.gz", gzip_start);
    const Bytes star = stars();
    write_file(dir / "after a star.gz", Bytes(star.begin(), star.begin() + 39) + gzip_start);
    write_file(dir / "cut.stbk", star + Bytes(3, 0));
    struct Way {
        const char* why;
        const char* shell;  // the paths are arguments, never text of the command
    };
    const Way ways[] = {
        {"a pipe", "cat -- \"$1\" | \"$0\" -"},
        {"redirected from the file", "\"$0\" - < \"$1\""},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.why);
        RunOptions options = in_directory(dir.path());
        options.wrapper = {"sh", "-c", way.shell};
        const RunResult gzip = run_kestran({"stars.gz"}, options);
        EXPECT_EQ(gzip.standard_error,
                  warning + "standard input looks gzip-compressed: zcat FILE | kestran -\r\n");
        EXPECT_EQ(line_count(gzip.standard_output), 1u + 2u);
        const RunResult cut = run_kestran({"cut.stbk"}, options);
        EXPECT_EQ(cut.standard_error, warning +
                                          "3 bytes after the last whole record ignored: the star "
                                          "file may be cut short\r\n");
        EXPECT_EQ(cut.exit_status, 0);
    }
    RunOptions read_in_part = in_directory(dir.path());
    read_in_part.wrapper = {"sh", "-c",
                            "{ dd bs=39 count=1 of=/dev/null 2>/dev/null; \"$0\" -; } < \"$1\""};
    const RunResult after = run_kestran({"after a star.gz"}, read_in_part);
    EXPECT_EQ(after.standard_error,
              warning + "standard input looks gzip-compressed: zcat FILE | kestran -\r\n");
}

// Whatever a star file begins with, it is converted: a warning at most, never a refusal.
TEST(Warnings, RandomFirstBytesAreConvertedAllTheSame) {
    TempDir dir;
    std::uint64_t state = 7;
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<unsigned char>(state >> 56);
    };
    const std::vector<std::string> heads = {"", "\x1F\x8B\x08", "BZh1", "PK\x03\x04", "id,ra\n"};
    for (int file = 0; file < 60; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        Bytes bytes = bytes_of(heads[static_cast<std::size_t>(file) % heads.size()]);
        const std::size_t size = 39 + static_cast<std::size_t>(file) * 13;
        while (bytes.size() < size) bytes.push_back(next());
        write_file(dir / "random.stbk", bytes);
        const RunResult result = run_kestran({"random.stbk"}, in_directory(dir.path()));
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(line_count(result.standard_output), 1 + size / 39);
        EXPECT_LE(line_count(result.standard_error), 1u);
        if (!result.standard_error.empty()) {
            EXPECT_EQ(result.standard_error.rfind(warning, 0), 0u) << result.standard_error;
        }
    }
}

// A FIFO as TESKAR_RV.data holds no records: the run keeps its 13 names and ends, without
// waiting for a writer. --rv names only a regular file, and says what else it was given.
TEST(Warnings, RvFilesThatAreNoRegularFiles) {
    TempDir dir;
    write_file(dir / "stars.stbk", stars());
    ASSERT_EQ(::mkfifo((dir / "TESKAR_RV.data").c_str(), 0600), 0);
    const RunResult fifo = run_kestran({"stars.stbk"}, in_directory(dir.path()));
    EXPECT_EQ(fifo.exit_status, 0);
    EXPECT_EQ(fifo.standard_output.substr(0, header_with_rv.size()), header_with_rv);
    EXPECT_EQ(fifo.standard_error,
              warning +
                  "none of the 20 flagged stars is in TESKAR_RV.data: is it this catalogue's "
                  "RV file?\r\n");
    std::filesystem::create_directory(dir / "a folder");
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"/dev/null", "kestran: --rv /dev/null: is not a regular file\r\n"},
        {"TESKAR_RV.data", "kestran: --rv TESKAR_RV.data: is not a regular file\r\n"},
        {"a folder", "kestran: --rv a folder: is a directory\r\n"},
        {"missing", "Fichier non trouve/File not found: missing\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const RunResult result =
            run_kestran({"--rv", c.path, "stars.stbk"}, in_directory(dir.path()));
        EXPECT_EQ(result.standard_output, "");
        EXPECT_EQ(result.standard_error, c.error);
        EXPECT_EQ(result.exit_status, 1);
    }
}

}  // namespace
