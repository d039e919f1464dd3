// Input that is wrong in itself gives a plainly wrong catalogue with status 0: each such run
// warns once on standard error after the rows, whatever standard error is, and --quiet gives
// the bytes of a run without warnings. Normal conditions (no TESKAR_RV.data, a star file
// without a whole record) stay silent for scripts. --strict gives the same bytes with a status
// of its own, and warns of flagged stars that no RV file joins; --warnings=tagged gives each
// warning's kind and the run's counts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "records/little_endian.h"
#include "support/cannot_run.h"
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

// The arguments of a case with `options` before them.
template <class Case>
std::vector<std::string> with_options(std::vector<std::string> options, const Case& c) {
    options.insert(options.end(), c.arguments.begin(), c.arguments.end());
    return options;
}

// The warnings of `error` as --warnings=tagged writes them, each of `kind`; the other lines
// as they are.
std::vector<std::string> tagged_lines(const std::string& error, const char* kind) {
    std::vector<std::string> lines = crlf_lines(error);
    for (std::string& line : lines)
        if (line.starts_with(warning))
            line = "kestran: warning[" + std::string(kind) + "]: " + line.substr(warning.size());
    return lines;
}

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
    T_STAR flagged = plain_star(100);
    flagged.flags |= kestran::records::HASRV;
    write_file(dir / "one flagged.stbk", star_file_bytes({flagged, plain_star(101)}));
    write_file(dir / "empty.stbk", {});
    write_file(dir / "short.stbk", Bytes(38, 0x1F));
    write_file(dir / "zeros.stbk", Bytes(std::size_t{39} * 1000, 0));
    write_file(dir / "short.csv", bytes_of("a,b,c\n1,2,3\n4"));
    write_file(dir / "short utf-16.txt", bytes_of(std::string("\xFF\xFEh\0e\0l\0l\0o\0!\0", 14)));
    std::string fits;
    for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                    8",
                             "NAXIS   =                    0", "END"})
        fits += std::string(card) + std::string(80 - std::char_traits<char>::length(card), ' ');
    fits.resize(2880, ' ');
    write_file(dir / "header.fits", bytes_of(fits));
    const std::string name_with_blanks = "a $(b) 'c'.stbk";
    write_file(dir / name_with_blanks, Bytes{0x1F, 0x8B, 0x08} + compressed_tail);

    struct Case {
        const char* input;
        std::vector<std::string> arguments;
        Bytes rv;           // TESKAR_RV.data in the folder; none when empty
        const char* kind;   // as --warnings=tagged gives it; none for a silent run
        std::string error;  // exact
        std::vector<std::string> environment = {};
    };
    const Bytes ours = rv_with_ids(ids);
    // Out of order only past the largest flagged id: the lookup finds every flagged star.
    const Bytes disorder_after_ours = ours + rv_with_ids({900, 800});
    const std::string unsound = " is unsound (";
    const std::string may_have_missed =
        "): the lookup may have missed flagged stars; kestran --check-rv says more\r\n";
    const Case cases[] = {
        // Silent, and status 0 under --strict too: a clean run, no whole record.
        {"a clean run", {"stars.stbk"}, ours, "", ""},
        {"an empty star file", {"empty.stbk"}, ours, "", ""},
        {"a star file of 38 bytes", {"short.stbk"}, ours, "", ""},
        {"a clean run in blocks",
         {"--jobs", "4", "stars.stbk"},
         ours,
         "",
         "",
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"a clean part", {"--part", "2/3", "stars.stbk"}, ours, "", ""},
        // Heard.
        {"TESKAR_RV.data with one swapped pair",
         {"stars.stbk"},
         rv_with_ids(swapped),
         "rv-file-unsound",
         warning + "TESKAR_RV.data" + unsound + "1 record out of order" + may_have_missed},
        {"TESKAR_RV.data reversed",
         {"stars.stbk"},
         rv_with_ids(reversed),
         "rv-file-unsound",
         warning + "TESKAR_RV.data" + unsound + "19 records out of order" + may_have_missed},
        {"TESKAR_RV.data reversed, in blocks: the file is read again once",
         {"-j", "3", "stars.stbk"},
         rv_with_ids(reversed),
         "rv-file-unsound",
         warning + "TESKAR_RV.data" + unsound + "19 records out of order" + may_have_missed,
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"TESKAR_RV.data with a partial last record",
         {"stars.stbk"},
         ours + Bytes(5, 0),
         "rv-file-unsound",
         warning + "TESKAR_RV.data" + unsound + "a partial last record of 5 bytes" +
             may_have_missed},
        // Only a flagged star not found can have been missed for the order: with every one
        // found, the order is not read, and a partial last record is told by the size.
        {"TESKAR_RV.data out of order past every flagged star, all found: nothing to say",
         {"stars.stbk"},
         disorder_after_ours,
         "",
         ""},
        {"the same in blocks",
         {"-j", "3", "stars.stbk"},
         disorder_after_ours,
         "",
         "",
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"out of order past every flagged star and a partial last record: the partial record",
         {"stars.stbk"},
         disorder_after_ours + Bytes(23, 0),
         "rv-file-unsound",
         warning + "TESKAR_RV.data" + unsound + "a partial last record of 23 bytes" +
             may_have_missed},
        {"the same in blocks",
         {"-j", "2", "stars.stbk"},
         disorder_after_ours + Bytes(23, 0),
         "rv-file-unsound",
         warning + "TESKAR_RV.data" + unsound + "a partial last record of 23 bytes" +
             may_have_missed,
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"TESKAR_RV.data of another catalogue",
         {"stars.stbk"},
         rv_with_ids({1, 2, 3}),
         "rv-file-none-found",
         warning + "none of the 20 flagged stars is in TESKAR_RV.data: is it this catalogue's RV "
                   "file?\r\n"},
        {"TESKAR_RV.data of another catalogue, in blocks: the summed counts",
         {"--jobs", "4", "stars.stbk"},
         rv_with_ids({1, 2, 3}),
         "rv-file-none-found",
         warning + "none of the 20 flagged stars is in TESKAR_RV.data: is it this catalogue's RV "
                   "file?\r\n",
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"a star file cut short",
         {"cut.stbk"},
         ours,
         "star-file-cut-short",
         warning +
             "17 bytes after the last whole record ignored: the star file may be cut short\r\n"},
        {"a star file cut short by one byte, in blocks",
         {"--jobs", "4", "one byte.stbk"},
         ours,
         "star-file-cut-short",
         warning + "1 byte after the last whole record ignored: the star file may be cut short\r\n",
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"the RV file given as the star file",
         {"rv as stars.stbk"},
         {},
         "star-file-foreign",
         warning +
             "rv as stars.stbk looks like an RV file: its size is a multiple of 24 bytes, not "
             "of 39 (is it the star file?)\r\n"},
        {"a gzip-compressed star file, with an RV file that its garbage misses",
         {"gzip.stbk"},
         ours,
         "star-file-foreign",
         warning + "gzip.stbk looks gzip-compressed: zcat gzip.stbk | kestran -\r\n"},
        {"bzip2",
         {"bzip2.stbk"},
         {},
         "star-file-foreign",
         warning + "bzip2.stbk looks bzip2-compressed: bzcat bzip2.stbk | kestran -\r\n"},
        {"xz",
         {"xz.stbk"},
         {},
         "star-file-foreign",
         warning + "xz.stbk looks xz-compressed: xzcat xz.stbk | kestran -\r\n"},
        {"zstd",
         {"zstd.stbk"},
         {},
         "star-file-foreign",
         warning + "zstd.stbk looks zstd-compressed: zstdcat zstd.stbk | kestran -\r\n"},
        {"zip",
         {"zip.stbk"},
         {},
         "star-file-foreign",
         warning + "zip.stbk looks like a zip archive: unzip -p zip.stbk | kestran -\r\n"},
        {"a name of blanks, quotes and $(...), as given",
         {name_with_blanks},
         {},
         "star-file-foreign",
         warning + name_with_blanks + " looks gzip-compressed: zcat " + name_with_blanks +
             " | kestran -\r\n"},
        {"a CSV given as the star file",
         {"csv.stbk"},
         {},
         "star-file-foreign",
         warning + "csv.stbk looks like text (a CSV?), not star records of 39 bytes\r\n"},
        {"zero bytes",
         {"zeros.stbk"},
         {},
         "star-file-zeros",
         warning + "zeros.stbk holds only zero bytes\r\n"},
        {"a FITS file",
         {"header.fits"},
         {},
         "star-file-foreign",
         warning + "header.fits looks like a FITS file, not star records of 39 bytes\r\n"},
        {"a CSV of 13 bytes",
         {"short.csv"},
         {},
         "star-file-foreign",
         warning + "short.csv looks like text (a CSV?), not star records of 39 bytes\r\n"},
        {"UTF-16 text of 14 bytes",
         {"short utf-16.txt"},
         ours,
         "star-file-foreign",
         warning + "short utf-16.txt looks like text (a CSV?), not star records of 39 bytes\r\n"},
        {"an empty TESKAR_RV.data: said as empty",
         {"stars.stbk"},
         Bytes{},
         "rv-file-empty",
         warning + "TESKAR_RV.data is empty\r\n"},
        {"one flagged star, not found: singular",
         {"one flagged.stbk"},
         rv_with_ids({1, 2, 3}),
         "rv-file-none-found",
         warning + "the 1 flagged star is not in TESKAR_RV.data: is it this catalogue's RV "
                   "file?\r\n"},
        {"the last part of a star file cut short",
         {"--part", "3/3", "cut.stbk"},
         ours,
         "star-file-cut-short",
         warning +
             "17 bytes after the last whole record ignored: the star file may be cut short\r\n"},
    };
    bool short_option = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::filesystem::remove(dir / "TESKAR_RV.data");
        if (!c.rv.empty() || c.kind == std::string("rv-file-empty"))
            write_file(dir / "TESKAR_RV.data", c.rv);
        RunOptions options = in_directory(dir.path());
        options.environment = c.environment;
        const RunResult heard = run_kestran(c.arguments, options);
        EXPECT_EQ(heard.standard_error, c.error);
        EXPECT_EQ(heard.exit_status, 0);
        // The rows are those of any run: the header and a row per whole record.
        const RunResult quiet = run_kestran(
            with_options({(short_option = !short_option) ? "-q" : "--quiet"}, c), options);
        EXPECT_EQ(quiet.standard_error, "");
        EXPECT_EQ(quiet.exit_status, 0);
        EXPECT_EQ(quiet.standard_output, heard.standard_output);
        // --strict: the same bytes on both channels, and a status of its own for a warning;
        // with --quiet, the status without the lines.
        const int strict_status = c.error.empty() ? 0 : 3;
        const RunResult strict = run_kestran(with_options({"--strict"}, c), options);
        EXPECT_EQ(strict.standard_output, heard.standard_output);
        EXPECT_EQ(strict.standard_error, c.error);
        EXPECT_EQ(strict.exit_status, strict_status);
        const RunResult strict_quiet = run_kestran(with_options({"-q", "--strict"}, c), options);
        EXPECT_EQ(strict_quiet.standard_output, heard.standard_output);
        EXPECT_EQ(strict_quiet.standard_error, "");
        EXPECT_EQ(strict_quiet.exit_status, strict_status);
        // --warnings=tagged: the kind in the lead, then the counts; the same rows and status.
        const RunResult tagged = run_kestran(with_options({"--warnings=tagged"}, c), options);
        EXPECT_EQ(tagged.standard_output, heard.standard_output);
        EXPECT_EQ(tagged.exit_status, 0);
        std::vector<std::string> lines = crlf_lines(tagged.standard_error);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("kestran: counts: stars_written=", 0), 0u) << lines.back();
        lines.pop_back();
        EXPECT_EQ(lines, tagged_lines(c.error, c.kind));
    }
}

// The cases the format calls normal, which warn under --strict alone: flagged stars with no
// RV file to join, and --rv with none of them found in it. The same rows either way.
TEST(Warnings, StrictWarnsOfFlaggedStarsThatNoRvFileJoins) {
    TempDir dir;
    write_file(dir / "stars.stbk", stars());
    write_file(dir / "other.rv", rv_with_ids({1, 2, 3}));
    write_file(dir / "empty.rv", {});
    write_file(dir / "ours.rv", rv_with_ids(flagged_ids()));
    write_file(dir / "unflagged.stbk", star_file_bytes({plain_star(7), plain_star(8)}));
    const std::string missing =
        "20 stars flagged with RV data, but no TESKAR_RV.data in this "
        "folder (--rv FILE names one)\r\n";
    const std::string other_summary = "40 stars written, 20 flagged with RV data, 0 found in ";
    const std::string other =
        "none of the 20 flagged stars is in other.rv: is it this catalogue's RV file?\r\n";
    struct Case {
        const char* input;
        std::vector<std::string> arguments;
        const char* kind;    // none for a run that stays silent under --strict
        std::string error;   // without --strict
        std::string strict;  // with --strict
        std::vector<std::string> environment = {};
    };
    const Case cases[] = {
        {"no TESKAR_RV.data", {"stars.stbk"}, "rv-file-missing", "", warning + missing},
        {"no TESKAR_RV.data, in parts: the summed counts",
         {"-j", "4", "stars.stbk"},
         "rv-file-missing",
         "",
         warning + missing,
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"no TESKAR_RV.data, each part its own run",
         {"--part", "1/2", "stars.stbk"},
         "rv-file-missing",
         "",
         warning + "10 stars flagged with RV data, but no TESKAR_RV.data in this folder (--rv "
                   "FILE names one)\r\n"},
        {"--rv of another catalogue",
         {"--rv", "other.rv", "stars.stbk"},
         "rv-file-none-found",
         other_summary + "other.rv\r\nkestran: " + other,
         other_summary + "other.rv\r\n" + warning + other},
        {"--rv of another catalogue, in parts",
         {"--rv", "other.rv", "--jobs", "3", "stars.stbk"},
         "rv-file-none-found",
         other_summary + "other.rv\r\nkestran: " + other,
         other_summary + "other.rv\r\n" + warning + other,
         {"KESTRAN_BLOCK_RECORDS=1"}},
        {"--rv an empty file",
         {"--rv", "empty.rv", "stars.stbk"},
         "rv-file-empty",
         other_summary + "empty.rv\r\nkestran: empty.rv is empty\r\n",
         other_summary + "empty.rv\r\n" + warning + "empty.rv is empty\r\n"},
        // Honest runs stay 0.
        {"--rv of this catalogue",
         {"--rv", "ours.rv", "stars.stbk"},
         nullptr,
         "40 stars written, 20 flagged with RV data, 20 found in ours.rv\r\n",
         "40 stars written, 20 flagged with RV data, 20 found in ours.rv\r\n"},
        {"no TESKAR_RV.data and no star flagged", {"unflagged.stbk"}, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        RunOptions options = in_directory(dir.path());
        options.environment = c.environment;
        const RunResult plain = run_kestran(c.arguments, options);
        EXPECT_EQ(plain.standard_error, c.error);
        EXPECT_EQ(plain.exit_status, 0);
        const int strict_status = c.kind == nullptr ? 0 : 3;
        const RunResult strict = run_kestran(with_options({"--strict"}, c), options);
        EXPECT_EQ(strict.standard_output, plain.standard_output);
        EXPECT_EQ(strict.standard_error, c.strict);
        EXPECT_EQ(strict.exit_status, strict_status);
        // --quiet drops the warnings alone: what --rv found is said as without --strict.
        const RunResult strict_quiet = run_kestran(with_options({"--strict", "-q"}, c), options);
        EXPECT_EQ(strict_quiet.standard_output, plain.standard_output);
        EXPECT_EQ(strict_quiet.standard_error, c.error);
        EXPECT_EQ(strict_quiet.exit_status, strict_status);
        if (c.kind == nullptr) continue;
        const RunResult tagged =
            run_kestran(with_options({"--strict", "--warnings=tagged"}, c), options);
        std::vector<std::string> lines = crlf_lines(tagged.standard_error);
        ASSERT_FALSE(lines.empty());
        lines.pop_back();
        EXPECT_EQ(lines, tagged_lines(c.strict, c.kind));
        EXPECT_EQ(tagged.exit_status, 3);
    }
}

// The counts line of --warnings=tagged, from the summed counts of every part; a run in parts
// counts its own.
TEST(Warnings, TaggedRunsEndWithTheirCounts) {
    TempDir dir;
    write_file(dir / "stars.stbk", stars());
    write_file(dir / "TESKAR_RV.data", rv_with_ids({100, 102, 104}));
    struct Case {
        std::vector<std::string> arguments;
        std::string counts;
    };
    const Case cases[] = {
        {{"stars.stbk"}, "stars_written=40 stars_flagged_rv=20 stars_found_rv=3"},
        {{"-j", "4", "stars.stbk"}, "stars_written=40 stars_flagged_rv=20 stars_found_rv=3"},
        {{"--part", "1/4", "stars.stbk"}, "stars_written=10 stars_flagged_rv=5 stars_found_rv=3"},
        {{"--part", "2/4", "stars.stbk"}, "stars_written=10 stars_flagged_rv=5 stars_found_rv=0"},
        {{"-q", "empty.stbk"}, "stars_written=0 stars_flagged_rv=0 stars_found_rv=0"},
    };
    write_file(dir / "empty.stbk", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--warnings=tagged");
        RunOptions options = in_directory(dir.path());
        options.environment = {"KESTRAN_BLOCK_RECORDS=1"};
        const RunResult run = run_kestran(arguments, options);
        EXPECT_EQ(crlf_lines(run.standard_error).back(), "kestran: counts: " + c.counts);
        EXPECT_EQ(run.exit_status, 0);
    }
    // --warnings=plain is the default; anything else is refused before any file is read.
    EXPECT_EQ(
        run_kestran({"--warnings=plain", "stars.stbk"}, in_directory(dir.path())).standard_error,
        "");
    const RunResult refused =
        run_kestran({"--warnings=json", "stars.stbk"}, in_directory(dir.path()));
    EXPECT_EQ(refused.standard_error,
              "kestran: --warnings takes plain or tagged, not 'json'; kestran --help gives the "
              "usage\r\n");
    EXPECT_EQ(refused.standard_output, "");
    EXPECT_EQ(refused.exit_status, 2);
}

// A star file read from standard input is judged from the records it delivered: through a
// pipe, redirected from the file, and from a file whose first record someone else had read.
TEST(Warnings, StandardInputIsJudgedFromWhatItDelivered) {
    TempDir dir;
    const Bytes gzip_start = Bytes{0x1F, 0x8B, 0x08} + Bytes(100, 0xB7);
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

// Bytes from a fixed seed, as a file of random bytes or a compressed stream holds them.
Bytes random_bytes(std::size_t count, std::uint64_t seed) {
    Bytes bytes;
    for (std::uint64_t state = seed; bytes.size() < count;) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        bytes.push_back(static_cast<unsigned char>(state >> 56));
    }
    return bytes;
}

// Padded with zero bytes to a whole number of star records.
Bytes whole_records(Bytes bytes) {
    bytes.resize((bytes.size() + 38) / 39 * 39, 0);
    return bytes;
}

// Latin-1 text in UTF-16, after its byte order mark.
Bytes utf16(const std::string& text, bool big_endian) {
    Bytes bytes = big_endian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char c : text) {
        const auto unit = static_cast<unsigned char>(c);
        bytes.push_back(big_endian ? 0 : unit);
        bytes.push_back(big_endian ? unit : 0);
    }
    return bytes;
}

// Files that are no star records, named by what they are, whatever their size; star files
// whose first id begins like a magic number or a byte order mark, and one cut short by 24
// bytes, named as nothing else.
TEST(Warnings, ForeignFilesAreNamedHonestOnesAreNot) {
    TempDir dir;
    // make_catalogue's files in a folder of their own: stars() has no RV file.
    std::filesystem::create_directory(dir / "made");
    RunOptions make = in_directory(dir / "made");
    make.wrapper = {"sh", "-c", "shift; exec \"$0\" \"$@\"", KESTRAN_MAKE_CATALOGUE};
    ASSERT_EQ(run_kestran({"--stars", "1000", "--rv-records", "1300"}, make).exit_status, 0);
    const std::string csv =
        run_kestran({"made/catalogue.stbk"}, in_directory(dir.path())).standard_output;
    std::string latin1 = csv;
    latin1.replace(latin1.find("Declinaison"), 11,
                   "D\xE9"
                   "clinaison");
    std::string accents = csv;
    accents.replace(accents.find("Declinaison"), 11, "Déclinaison");
    write_file(dir / "bom.csv", bytes_of("\xEF\xBB\xBF" + csv));
    write_file(dir / "utf-16le.csv", utf16(latin1, false));
    write_file(dir / "utf-16be.csv", utf16(latin1, true));
    write_file(dir / "accents.csv", bytes_of(accents));
    // A tar archive of the CSV, its header written by hand: the name, then "ustar" 257 bytes in.
    Bytes tar(512, 0);
    const std::string member = "catalogue.csv";
    const Bytes mark = {'u', 's', 't', 'a', 'r', 0, '0', '0'};
    std::copy(member.begin(), member.end(), tar.begin());
    std::copy(mark.begin(), mark.end(), tar.begin() + 257);
    write_file(dir / "catalogue.tar", whole_records(tar + bytes_of(csv) + Bytes(1024, 0)));
    // The header of a .lzma file as lzma and xz write it (their defaults, the size unknown),
    // then the stream, which begins with a zero byte.
    write_file(dir / "catalogue.lzma",
               whole_records(Bytes{0x5D, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0x00} +
                             random_bytes(5000, 38)));
    write_file(dir / "catalogue.7z",
               whole_records(Bytes{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C} + random_bytes(5000, 7)));
    write_file(dir / "random.bin", random_bytes(std::size_t{39} * 100, 1));
    const Bytes star = stars();
    write_file(dir / "cut by 24.stbk", Bytes(star.begin(), star.end() - 24));
    ASSERT_EQ((star.size() - 24) % 24, 0u);
    // Less than a record, read whole through a pipe too; zeros past the bytes judged.
    write_file(dir / "13 bytes.csv", bytes_of("a,b,c\n1,2,3\n4"));
    write_file(dir / "20 bytes.fits", bytes_of("SIMPLE  =           "));
    write_file(dir / "zeros.bin", Bytes(std::size_t{39} * 3000, 0));

    struct Case {
        std::string input;
        std::string error;  // exact; "" for none
    };
    const std::string not_star =
        " does not look like star records (the positions in its first records are no angles in "
        "any unit)\r\n";
    const std::string text = " looks like text (a CSV?), not star records of 39 bytes\r\n";
    std::vector<Case> cases = {
        {"made/TESKAR_RV.data", warning + "made/TESKAR_RV.data" + not_star},
        {"bom.csv", warning + "bom.csv" + text},
        {"utf-16le.csv", warning + "utf-16le.csv" + text},
        {"utf-16be.csv", warning + "utf-16be.csv" + text},
        {"accents.csv", warning + "accents.csv" + text},
        {"catalogue.tar",
         warning +
             "catalogue.tar looks like a tar archive: tar -xOf catalogue.tar | kestran -\r\n"},
        {"catalogue.lzma",
         warning + "catalogue.lzma looks lzma-compressed: lzcat catalogue.lzma | kestran -\r\n"},
        {"catalogue.7z",
         warning + "catalogue.7z looks like a 7z archive: 7z x -so catalogue.7z | kestran -\r\n"},
        {"random.bin", warning + "random.bin" + not_star},
        {"cut by 24.stbk",
         warning +
             "15 bytes after the last whole record ignored: the star file may be cut short\r\n"},
        {"13 bytes.csv", warning + "13 bytes.csv" + text},
        {"20 bytes.fits",
         warning + "20 bytes.fits looks like a FITS file, not star records of 39 bytes\r\n"},
        {"zeros.bin", warning + "zeros.bin holds only zero bytes\r\n"},
        {"made/catalogue.stbk", ""},
    };
    // The first id's bytes spell a magic number (559903 gzip's, 67324752 zip's) or a mark.
    const std::vector<Bytes> magics = {
        {0x1F, 0x8B, 0x08},
        {'B', 'Z', 'h', '9'},
        {0xFD, '7', 'z', 'X', 'Z', 0x00},
        {0x28, 0xB5, 0x2F, 0xFD},
        {'P', 'K', 0x03, 0x04},
        {'P', 'K', 0x05, 0x06},
        {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C},
        {0x5D, 0x00, 0x00, 0x80, 0x00, 0x10, 0x27, 0x00},
        {0xEF, 0xBB, 0xBF},
        {0xFF, 0xFE},
        {0xFE, 0xFF},
    };
    for (const Bytes& magic : magics) {
        Bytes id = magic;
        id.resize(8, 0);
        Bytes file = star;
        std::copy(id.begin(), id.end(), file.begin());
        const std::string name = "id " + std::to_string(kestran::records::load_u64(id.data()));
        write_file(dir / name, file);
        cases.push_back({name, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult result = run_kestran({c.input}, in_directory(dir.path()));
        EXPECT_EQ(result.standard_error, c.error);
        EXPECT_EQ(result.exit_status, 0);
        const auto size = std::filesystem::file_size(dir / c.input);
        EXPECT_EQ(line_count(result.standard_output), size < 39 ? 0 : 1 + size / 39);
        // Through a pipe, the same judgement of the same first records.
        std::string piped_error = c.error;
        for (const auto& [name, said] : {std::pair{" " + c.input + " |", std::string(" FILE |")},
                                         std::pair{c.input, std::string("standard input")}})
            if (const auto at = piped_error.find(name); at != std::string::npos)
                piped_error.replace(at, name.size(), said);
        RunOptions piped = in_directory(dir.path());
        piped.wrapper = {"sh", "-c", "cat -- \"$1\" | \"$0\" -"};
        const RunResult through_pipe = run_kestran({c.input}, piped);
        EXPECT_EQ(through_pipe.standard_error, piped_error);
        EXPECT_EQ(through_pipe.standard_output, result.standard_output);
    }
}

// Archives that the system's tar makes of a star file, in each format it writes, whatever
// the first member (a name of 1, 8, 9 or 100 bytes, `.`, a directory): named as tar before
// the values are looked at, which a short name leaves at a position of zeros. In blocks of
// 39 * 512 bytes the archive is whole records; in tar's own blocks of 20 * 512, bytes after
// the last whole record, of which the foreign file alone is said.
TEST(Warnings, TarArchivesOfEachFormatAndFirstMemberAreNamed) {
    if (!program_on_path("tar")) KESTRAN_CANNOT_RUN("tar is not on PATH");
    TempDir dir;
    struct Member {
        std::string folder;  // what tar -C enters
        std::string name;    // what it archives there
        std::string file;    // the star file, in the folder
    };
    const std::string hundred(100, 'n');
    const Member members[] = {
        {"1", "a", "a"},
        {"8", "abcdefgh", "abcdefgh"},
        {"9", "abcdefghi", "abcdefghi"},
        {"100", hundred, hundred},
        {"dot", ".", "stars.stbk"},
        {"folder", "stars", "stars/stars.stbk"},
    };
    for (const Member& member : members) {
        std::filesystem::create_directories((dir / member.folder / member.file).parent_path());
        write_file(dir / member.folder / member.file, stars());
    }
    RunOptions tar = in_directory(dir.path());
    tar.wrapper = {"sh", "-c", "shift; exec \"$0\" \"$@\"", "tar"};
    const std::string named =
        warning + "cat.tar looks like a tar archive: tar -xOf cat.tar | kestran -\r\n";
    for (const char* format : {"v7", "ustar", "gnu", "oldgnu", "pax"})
        for (const Member& member : members)
            for (const char* blocking : {"39", "20"}) {
                SCOPED_TRACE(std::string(format) + ", " + member.folder + ", blocks of " +
                             blocking);
                std::filesystem::remove(dir / "cat.tar");
                ASSERT_EQ(run_kestran({std::string("--format=") + format,
                                       std::string("--blocking-factor=") + blocking, "-cf",
                                       "cat.tar", "-C", member.folder, member.name},
                                      tar)
                              .exit_status,
                          0);
                const auto size = std::filesystem::file_size(dir / "cat.tar");
                EXPECT_EQ(size % 39 == 0, blocking == std::string("39")) << size;
                const RunResult run = run_kestran({"cat.tar"}, in_directory(dir.path()));
                EXPECT_EQ(run.standard_error, named);
                EXPECT_EQ(run.exit_status, 0);
                EXPECT_EQ(line_count(run.standard_output), 1 + size / 39);
                const RunResult strict =
                    run_kestran({"--strict", "cat.tar"}, in_directory(dir.path()));
                EXPECT_EQ(strict.standard_error, named);
                EXPECT_EQ(strict.exit_status, 3);
            }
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
