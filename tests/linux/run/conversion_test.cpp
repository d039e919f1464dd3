// The converter run end to end on small fixture files: arguments, file rules, header and rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/fixture_files.h"
#include "support/plain_star.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;
using kestran::records::T_STAR;
using kestran::records::T_STARRV;

// The no-argument run must give these bytes exactly, and --help must start with them. The literal
// is split after \xA9 because a hex escape takes every hex digit that follows: joined to "es", the
// e would become part of the escape.
const std::string usage_text =
    "Usage : KESTRAN fichier.stbk\r\n"
    "Fournit le contenu d'un fichier .stbk en ASCII au format CSV, incluant les donn\xC3\xA9"
    "es de vitesse radiale si existantes dans le fichier TESKAR_RV.data.\r\n"
    "Gives content of a .stbk file in ASCII .csv format, including radial velocity data when "
    "exist in the TESKAR_RV.data file\r\n";
// The not-found line names the path as given.
std::string not_found_text(const std::string& path) {
    return "Fichier non trouve/File not found: " + path + "\r\n";
}
// The row of plain_star(7) up to and including the comma of field 9.
const std::string plain_fields = fields_of(7);

// Each test gets its own empty directory, which holds the input files and is also the working
// directory of convert(). An RV file is therefore there only if the test itself wrote one.
class Conversion : public ::testing::Test {
  protected:
    TempDir dir;
    // The path carries the directory, so a run started from another working directory still finds
    // the star file; RvFileRules depends on that.
    std::string star_path() const { return (dir / "stars.stbk").string(); }

    void write_stars(const std::vector<T_STAR>& stars) {
        write_file(dir / "stars.stbk", star_file_bytes(stars));
    }
    // Unlike the star file, this one is not passed as an argument: the converter finds it by this
    // fixed name in its working directory.
    void write_rv(const std::vector<T_STARRV>& rv) {
        write_file(dir / "TESKAR_RV.data", rv_file_bytes(rv));
    }

    RunResult convert() { return run_kestran({star_path()}, in_directory(dir.path())); }

    // Standard error must be empty, so a conversion that succeeds with a warning fails here too.
    // Runs that should warn have to be checked by hand, as WholeRecordCounts does.
    void expect_success(const RunResult& result, const std::string& expected_output) {
        EXPECT_EQ(result.standard_output, expected_output);
        EXPECT_EQ(result.standard_error, "");
        EXPECT_EQ(result.exit_status, 0);
    }
};

// How a run ends for each kind of first argument: what each channel holds and the status.
TEST_F(Conversion, EndingsByArgument) {
    std::filesystem::create_directory(dir / "a directory");
    // The target is never created, so the link itself exists but leads to no file.
    std::filesystem::create_symlink(dir / "gone.stbk", dir / "dangling.stbk");
    // These three files exist so that the cases can tell an option from a file name. --help alone
    // is the option although a file has that name, while -x, which is no option, converts because
    // its file is there; --chek-rv has no such file and is refused.
    write_file(dir / "--help", star_file_bytes({plain_star(7)}));
    write_file(dir / "-h", star_file_bytes({plain_star(7)}));
    write_file(dir / "-x", star_file_bytes({plain_star(7)}));
    // No TESKAR_RV.data is written in this test, hence the nine-name header. The row still has
    // thirteen fields: plain_fields ends in a comma, and three more separate the four empty RV
    // fields.
    const std::string converted = header + plain_fields + ",,,\r\n";
    // The loop compares a case's output with this value to choose the check, so no other case may
    // expect this same string as its output.
    const std::string help = "--help: ";  // stands for the help text, checked below
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
        std::string output;
        std::string error;
        int status;
    };
    const Case cases[] = {
        // A script whose star file variable came out empty must not take this for a catalogue.
        {"no argument: the usage text, and no success", {}, usage_text, "", 2},
        {"a missing file", {"missing.stbk"}, "", not_found_text("missing.stbk"), 1},
        {"a directory is no file",
         {(dir / "a directory").string()},
         "",
         not_found_text((dir / "a directory").string()),
         1},
        {"an empty argument names no file, written ''", {""}, "", not_found_text("''"), 1},
        {"a dangling link names no file",
         {"dangling.stbk"},
         "",
         not_found_text("dangling.stbk"),
         1},
        {"a missing directory on the path",
         {"nowhere/x.stbk"},
         "",
         not_found_text("nowhere/x.stbk"),
         1},
        {"one star file per run: a second is refused before any file is looked at",
         {(dir / "missing.stbk").string(), "x"},
         "",
         "kestran: extra operand 'x'; kestran --help gives the usage\r\n",
         2},
        {"a mistyped option is refused, with how to name such a file",
         {"--chek-rv"},
         "",
         "kestran: unknown option '--chek-rv' (a file of that name: ./NAME or -- NAME); "
         "kestran --help gives the usage\r\n",
         2},
        {"an option-like name of an existing file converts as before", {"-x"}, converted, "", 0},
        {"after --, --help is a star file", {"--", "--help"}, converted, "", 0},
        {"options but no star file",
         {"--rv", "x"},
         "",
         "kestran: no star file given; kestran --help gives the usage\r\n",
         2},
        {"--help", {"--help"}, help, "", 0},
        {"--help before a star file", {"--help", star_path()}, help, "", 0},
        {"-h is --help", {"-h"}, help, "", 0},
        {"--version", {"--version"}, std::string("kestran ") + KESTRAN_VERSION + "\r\n", "", 0},
        {"-V is --version", {"-V"}, std::string("kestran ") + KESTRAN_VERSION + "\r\n", "", 0},
        {"an option after the star file counts", {"./-h", "-h"}, help, "", 0},
        {"a star file named --help, reached as ./--help", {"./--help"}, converted, "", 0},
        {"an option is exact: --HELP is no option kestran knows",
         {"--HELP"},
         "",
         "kestran: unknown option '--HELP' (a file of that name: ./NAME or -- NAME); "
         "kestran --help gives the usage\r\n",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const RunResult result = run_kestran(c.arguments, in_directory(dir.path()));
        // Checked ahead of the branch on the output, so that the help cases too must end with
        // status 0 and nothing on standard error.
        EXPECT_EQ(result.standard_error, c.error);
        EXPECT_EQ(result.exit_status, c.status);
        if (c.output != help) {
            EXPECT_EQ(result.standard_output, c.output);
            continue;
        }
        // The usage text, then lines for a user: every line CR LF ended and fits 79 columns,
        // the three exit statuses and the manual page named.
        const std::string& text = result.standard_output;
        // Stops the test on a mismatch: the substr below throws when the text is shorter than
        // usage_text.
        ASSERT_EQ(text.compare(0, usage_text.size(), usage_text), 0) << text;
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        // Only what follows the usage text is held to 79 columns, since the usage text has longer
        // lines of its own.
        const std::vector<std::string> lines = crlf_lines(text.substr(usage_text.size()));
        for (const auto& line : lines) {
            EXPECT_LE(line.size(), 79u) << line;
            // A carriage return or line feed left inside a line was not part of a CR LF pair.
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        }
        // The search starts after the usage text, which already names TESKAR_RV.data and would
        // satisfy that entry by itself.
        for (const char* needed : {"0 ", "1 ", "2 ", "217 ", "TESKAR_RV.data", "current directory",
                                   "./--help", "./-", "--check-rv", "-h", "-V", "man kestran"})
            EXPECT_NE(text.find(needed, usage_text.size()), std::string::npos) << needed;
    }
}

// A star record is 39 bytes, and the sizes sit on either side of its multiples: 38 bytes give no
// row, 39 and 77 give one, 78 give two, and 3 * 39 + 38 = 155 give three with 38 bytes left over.
TEST_F(Conversion, WholeRecordCounts) {
    const auto one_star = star_file_bytes({plain_star(7)});
    struct Case {
        std::size_t size;
        int rows;
    };
    // A row count of -1 stands for no output at all, not even the header; the status is still 0.
    for (const Case c : {Case{0, -1}, Case{1, -1}, Case{38, -1}, Case{39, 1}, Case{40, 1},
                         Case{77, 1}, Case{78, 2}, Case{3 * 39 + 38, 3}}) {
        SCOPED_TRACE(c.size);
        Bytes bytes;
        while (bytes.size() < c.size) bytes.insert(bytes.end(), one_star.begin(), one_star.end());
        // Trailing bytes of a partial record must never be read: make them a different star.
        bytes.resize(c.size, 0xEE);
        write_file(dir / "stars.stbk", bytes);
        std::string expected;
        if (c.rows >= 0) expected = header;
        for (int i = 0; i < c.rows; ++i) expected += plain_fields + ",,,\r\n";
        // Bytes after whole records are warned of; a file without a whole record is silent.
        const std::size_t left = c.size % 39;
        // 40 bytes leave 1, which takes the singular "byte"; 77 leave 38.
        const RunResult result = convert();
        EXPECT_EQ(result.standard_output, expected);
        EXPECT_EQ(result.standard_error,
                  c.rows > 0 && left > 0
                      ? "kestran: warning: " + std::to_string(left) +
                            (left == 1 ? " byte" : " bytes") +
                            " after the last whole record ignored: the star file may be cut "
                            "short\r\n"
                      : "");
        EXPECT_EQ(result.exit_status, 0);
    }
}

// Five stars in one file, whose rows must come out in file order. An unset flag leaves its field
// empty but keeps the comma, so each row has thirteen fields.
TEST_F(Conversion, RowFieldsFollowTheFlags) {
    T_STAR bare = plain_star(7);
    bare.flags = 0x00;
    // Only the two highest flag bits are set, and INDEX_DEC is changed as well. Neither may show:
    // the expected row is the one of the star without flags.
    T_STAR ignored_flags = plain_star(7);
    ignored_flags.flags = 0xC0;
    ignored_flags.INDEX_DEC = 0xFFFF;
    T_STAR all = plain_star(7);
    all.flags = 0x3F;
    // The largest unsigned 64-bit number: an id handled as signed would print as -1.
    T_STAR largest_id = plain_star(18446744073709551615u);
    largest_id.flags = 0x01;  // parallax only
    // Parallax is stored in tenths, so -15 is written as -1.5. The two magnitude fields before it
    // stay empty.
    largest_id.PARALLAX = -15;
    T_STAR extremes = plain_star(0);
    // 0x3F without 0x08, the RV flag. The 16-bit fields below take their limits: magnitudes are in
    // thousandths, so -32768 becomes -32.7680, while proper motions are written as they are.
    extremes.flags = 0x37;
    extremes.PHOT_G_MEAN_MAG = -32768;
    extremes.PHOT_BP_MEAN_MAG = 32767;
    // A flagged zero is a value and prints as 0.0000, not as an empty field.
    extremes.PHOT_RP_MEAN_MAG = 0;
    extremes.PARALLAX = -32768;
    extremes.PMRA = -32768;
    extremes.PMDEC = 32767;
    extremes.RA = 0.0;
    // Negative zero keeps its sign in the row.
    extremes.DEC = -0.0;
    write_stars({bare, ignored_flags, all, largest_id, extremes});
    const std::string bare_row =
        "7,4.5000000000000000E+001,-1.2500000000000000E+001,12.3450,,,,,,,,,\r\n";
    expect_success(convert(), header + bare_row + bare_row + plain_fields + ",,,\r\n" +
                                  "18446744073709551615,4.5000000000000000E+001,-1."
                                  "2500000000000000E+001,12.3450,,,-1.5,,,,,,\r\n" +
                                  "0,0.0000000000000000E+000,-0.0000000000000000E+000,-32.7680,32."
                                  "7670,0.0000,-3276.8,-32768,32767,,,,\r\n");
}

// The blocks share one directory and build on each other: each starts from the TESKAR_RV.data the
// one before left, so their order matters.
TEST_F(Conversion, RvFileRules) {
    write_stars({plain_star(7)});
    {
        SCOPED_TRACE("no RV file: nine header names, rows still carry the empty RV part");
        expect_success(convert(), header + plain_fields + ",,,\r\n");
    }
    {
        SCOPED_TRACE("a directory of that name is no RV file");
        std::filesystem::create_directory(dir / "TESKAR_RV.data");
        expect_success(convert(), header + plain_fields + ",,,\r\n");
        // The name has to be free again, or write_rv below could not create a file there.
        std::filesystem::remove(dir / "TESKAR_RV.data");
    }
    {
        SCOPED_TRACE(
            "an RV file beside the star file but not in the working directory is not used");
        TempDir elsewhere;
        write_rv({{7, 1.0f, 2.0f, 3.0f, 4.0f}});
        // The record has the star's id, and the header alone already tells whether the file was
        // used: nine names mean it was not, thirteen that it was.
        expect_success(run_kestran({star_path()}, in_directory(elsewhere.path())),
                       header + plain_fields + ",,,\r\n");
    }
    {
        SCOPED_TRACE("an empty RV file still gives the thirteen header names");
        // Replaces the record of the previous block. The next block relies on this empty file for
        // its thirteen names.
        write_file(dir / "TESKAR_RV.data", {});
        expect_success(convert(), header_with_rv + plain_fields + ",,,\r\n");
    }
    {
        SCOPED_TRACE("a relative star path is taken from the working directory");
        expect_success(run_kestran({"stars.stbk"}, in_directory(dir.path())),
                       header_with_rv + plain_fields + ",,,\r\n");
    }
}

// 38 bytes are one short of a star record, while 24 make one whole RV record. Even with the RV
// file present, nothing is written: no header, no warning, and status 0.
TEST_F(Conversion, ShortStarFileStillOpensThePresentRvFile) {
    write_file(dir / "stars.stbk", Bytes(38, 0));
    write_file(dir / "TESKAR_RV.data", Bytes(24, 0));
    expect_success(convert(), "");
}

TEST_F(Conversion, ReadOnlyFilesConvert) {
    T_STAR star = plain_star(7);
    // Sets the RV flag, so that the record with id 7 is looked up and its values reach the row.
    star.flags |= 0x08;
    write_stars({star});
    write_rv({{7, 12.5f, 5778.0f, 1.0f, 100000.0f}});
    ::chmod((dir / "stars.stbk").c_str(), 0444);
    ::chmod((dir / "TESKAR_RV.data").c_str(), 0444);
    // plain_fields ends in a comma, so the RV values follow directly, with 4, 2, 3 and 3 decimals:
    // 12.5 becomes 12.5000 and 5778 becomes 5778.00.
    expect_success(convert(),
                   header_with_rv + plain_fields + "12.5000,5778.00,1.000,100000.000\r\n");
}

}  // namespace
