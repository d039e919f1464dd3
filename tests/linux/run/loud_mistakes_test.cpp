// Everyday mistakes that once gave a wrong or incomplete catalogue with status 0, each with the
// status and the words it must give now; and --rv FILE, the RV file named on the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/plain_star.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;
using kestran::records::T_STAR;
using kestran::records::T_STARRV;

// In the child, before exec: `path` becomes standard input, or standard input is closed.
std::function<void()> input_from(const std::filesystem::path& path) {
    return [text = path.string()] {
        const int descriptor = ::open(text.c_str(), O_RDONLY);
        if (descriptor < 0 || ::dup2(descriptor, STDIN_FILENO) < 0) ::_exit(125);
        ::close(descriptor);
    };
}
std::function<void()> input_closed() {
    return [] { ::close(STDIN_FILENO); };
}
// Standard input a regular file of which someone before kestran has read `bytes` bytes.
std::function<void()> input_read_in_part(const std::filesystem::path& path, off_t bytes) {
    return [text = path.string(), bytes] {
        const int descriptor = ::open(text.c_str(), O_RDONLY);
        if (descriptor < 0 || ::dup2(descriptor, STDIN_FILENO) < 0 ||
            ::lseek(STDIN_FILENO, bytes, SEEK_SET) != bytes)
            ::_exit(125);
        ::close(descriptor);
    };
}

Bytes rv_with_ids(const std::vector<std::uint64_t>& ids) {
    std::vector<T_STARRV> records;
    records.reserve(ids.size());
    for (std::uint64_t id : ids) records.push_back({id, 12.5f, 5778.0f, 1.0f, 100000.0f});
    return rv_file_bytes(records);
}

// Stars 10, 20, 30 (20 and 30 flagged with RV data), the RV file of this catalogue in a
// folder of its own under another name, and RV files that go wrong.
class LoudMistakes : public ::testing::Test {
  protected:
    TempDir dir;
    TempDir elsewhere;
    std::string rv_row = "12.5000,5778.00,1.000,100000.000\r\n";
    std::string empty_rv = ",,,\r\n";

    void SetUp() override {
        std::vector<T_STAR> stars = {plain_star(10), plain_star(20), plain_star(30)};
        stars[1].flags |= kestran::records::HASRV;
        stars[2].flags |= kestran::records::HASRV;
        write_file(dir / "stars.stbk", star_file_bytes(stars));
        write_file(dir / "other.stbk", star_file_bytes({plain_star(40)}));
        write_file(elsewhere / "our rv.bin", rv_with_ids({5, 20, 25, 30}));
        write_file(elsewhere / "duplicates.bin", rv_with_ids({20, 20, 20, 30, 30}));
        write_file(elsewhere / "another catalogue.bin", rv_with_ids({1, 2, 3}));
        write_file(elsewhere / "out of order.bin", rv_with_ids({30, 5, 20, 25}));
        Bytes partial = rv_with_ids({20, 30});
        partial.push_back(0);
        write_file(elsewhere / "partial.bin", partial);
        std::filesystem::create_directory(elsewhere / "a folder");
        ::mkfifo((elsewhere / "a fifo").c_str(), 0600);
    }
    std::string at(const char* name) const { return (elsewhere / name).string(); }
    // The rows of stars.stbk: with RV values for 20 and 30, or empty RV parts.
    std::string rows(bool found) const {
        return fields_of(10) + empty_rv + fields_of(20) + (found ? rv_row : empty_rv) +
               fields_of(30) + (found ? rv_row : empty_rv);
    }
    static std::string summary(const std::string& found, const std::string& name) {
        return "3 stars written, 2 flagged with RV data, " + found + " found in " + name + "\r\n";
    }
};

TEST_F(LoudMistakes, EachGivesItsStatusAndSaysWhatHappened) {
    const std::string usage_text_start = "Usage : KESTRAN fichier.stbk\r\n";
    const std::string not_found = "Fichier non trouve/File not found: ";
    const std::string see_help = "; kestran --help gives the usage\r\n";
    struct Case {
        const char* mistake;
        std::vector<std::string> arguments;
        std::string output;  // exact, or for the usage text its first line
        std::string error;   // exact; for a failure report, the line before it
        int status;
        std::function<void()> in_child = nullptr;
        std::string report = "";  // the message of the failure report that ends the error
    };
    const Case cases[] = {
        // Default runs keep their bytes and statuses: only a terminal hears more.
        {"run from a folder without the RV file", {"stars.stbk"}, header + rows(false), "", 0},
        {"an RV file of another catalogue",
         {"--rv", at("another catalogue.bin"), "stars.stbk"},
         header_with_rv + rows(false),
         summary("0", at("another catalogue.bin")) + "kestran: none of the 2 flagged stars is in " +
             at("another catalogue.bin") + ": is it this catalogue's RV file?\r\n",
         0},
        {"an RV file out of order: nothing converted",
         {"--rv", at("out of order.bin"), "stars.stbk"},
         "",
         "kestran: --rv " + at("out of order.bin") +
             ": unsound, the lookup can miss records; nothing converted\r\n"
             "records: 4\r\nout of order: 1, first at records 1\r\nduplicate ids: 0\r\n"
             "partial last record: 0 bytes\r\n",
         2},
        {"an RV file with a partial last record: nothing converted",
         {"--rv", at("partial.bin"), "stars.stbk"},
         "",
         "kestran: --rv " + at("partial.bin") +
             ": unsound, the lookup can miss records; nothing converted\r\n"
             "records: 2\r\nout of order: 0\r\nduplicate ids: 0\r\npartial last record: 1 byte\r\n",
         2},
        {"kestran *.stbk > all.csv",
         {"other.stbk", "stars.stbk"},
         "",
         "kestran: extra operand 'stars.stbk'" + see_help,
         2},
        {"kestran $f with $f empty: the usage text, no success", {}, usage_text_start, "", 2},
        {"kestran --chek-rv",
         {"--chek-rv"},
         "",
         "kestran: unknown option '--chek-rv' (a file of that name: ./NAME or -- NAME)" + see_help,
         2},
        {"kestran -v",
         {"-v"},
         "",
         "kestran: unknown option '-v' (a file of that name: ./NAME or -- NAME)" + see_help,
         2},
        {"a star file that is not there is named",
         {"stras.stbk"},
         "",
         not_found + "stras.stbk\r\n",
         1},
        // --rv FILE: an existing regular file, in any folder and under any name.
        {"--rv a missing path",
         {"--rv", at("missing.bin"), "stars.stbk"},
         "",
         not_found + at("missing.bin") + "\r\n",
         1},
        {"--rv a directory",
         {"--rv", at("a folder"), "stars.stbk"},
         "",
         "kestran: --rv " + at("a folder") + ": is a directory\r\n",
         1},
        {"--rv a FIFO, which the lookup cannot move in",
         {"--rv", at("a fifo"), "stars.stbk"},
         "",
         "kestran: --rv " + at("a fifo") + ": is not a regular file\r\n",
         1},
        {"--rv a file in another folder under another name",
         {"--rv=" + at("our rv.bin"), "stars.stbk"},
         header_with_rv + rows(true),
         summary("2", at("our rv.bin")),
         0},
        {"--rv a file with duplicates only: said, and the run goes on",
         {"stars.stbk", "--rv", at("duplicates.bin")},
         header_with_rv + rows(true),
         "kestran: --rv " + at("duplicates.bin") +
             ": 3 duplicate ids, the lookup finds one record of each\r\n" +
             summary("2", at("duplicates.bin")),
         0},
        {"--rv of a star file without a whole record: the summary all the same",
         {"--rv", at("our rv.bin"), "empty.stbk"},
         "",
         "0 stars written, 0 flagged with RV data, 0 found in " + at("our rv.bin") + "\r\n",
         0},
        // Standard input.
        {"kestran - on a file already read in part converts from its position on",
         {"-"},
         header + fields_of(20) + empty_rv + fields_of(30) + empty_rv,
         "",
         0,
         input_read_in_part(dir / "stars.stbk", 39)},
        {"kestran - on a file read past its end writes nothing",
         {"-"},
         "",
         "",
         0,
         input_read_in_part(dir / "stars.stbk", off_t{5} * 39)},
        {"kestran - <&-",
         {"-"},
         "",
         "kestran: standard input (-) is closed, there is nothing to read\r\n",
         217,
         input_closed(),
         "Unknown Run-Time error : 009"},
        {"a directory on standard input",
         {"-"},
         "",
         "kestran: standard input (-) is a directory, not a file\r\n",
         217,
         input_from(elsewhere.path()),
         "Read past end of file"},
        {"kestran --check-rv - checks standard input",
         {"--check-rv", "-"},
         "records: 5\r\nout of order: 0\r\nduplicate ids: 3, first at records 1, 2, 4\r\n"
         "partial last record: 0 bytes\r\n"
         "sound (duplicate ids: the lookup finds one record of each)\r\n",
         "",
         0,
         input_from(elsewhere / "duplicates.bin")},
        {"kestran --check-rv - <&-",
         {"--check-rv", "-"},
         "",
         "kestran: standard input (-) is closed, there is nothing to read\r\n",
         217,
         input_closed(),
         "Unknown Run-Time error : 009"},
    };
    write_file(dir / "empty.stbk", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mistake);
        RunOptions options = in_directory(dir.path());
        options.in_child_before_exec = c.in_child;
        const RunResult result = run_kestran(c.arguments, options);
        if (c.arguments.empty())
            EXPECT_EQ(result.standard_output.substr(0, c.output.size()), c.output);
        else
            EXPECT_EQ(result.standard_output, c.output);
        if (c.report.empty()) {
            EXPECT_EQ(result.standard_error, c.error);
            EXPECT_EQ(result.exit_status, c.status);
            continue;
        }
        // The line that says what happened, then the report in its usual form.
        ASSERT_EQ(result.standard_error.compare(0, c.error.size(), c.error), 0)
            << result.standard_error;
        RunResult report_only = result;
        report_only.standard_error = result.standard_error.substr(c.error.size());
        expect_in_out_failure(report_only, c.report);
    }
}

// A TESKAR_RV.data in the working directory is not used once --rv names another file, and
// --rv names the file as given, relative to the working directory.
TEST_F(LoudMistakes, RvOptionTakesThePlaceOfTheWorkingDirectoryFile) {
    write_file(dir / "TESKAR_RV.data", rv_with_ids({1}));
    std::filesystem::copy_file(elsewhere / "our rv.bin", dir / "mine.rv");
    const RunResult result =
        run_kestran({"--rv", "mine.rv", "stars.stbk"}, in_directory(dir.path()));
    EXPECT_EQ(result.standard_output, header_with_rv + rows(true));
    EXPECT_EQ(result.standard_error, summary("2", "mine.rv"));
    EXPECT_EQ(result.exit_status, 0);
}

// The check of --rv runs in every part; the summary counts the part's own rows.
TEST_F(LoudMistakes, EachPartChecksTheRvFileAndCountsItsOwnRows) {
    const RunResult first = run_kestran({"--part", "1/2", "--rv", at("our rv.bin"), "stars.stbk"},
                                        in_directory(dir.path()));
    EXPECT_EQ(first.standard_output, header_with_rv + fields_of(10) + empty_rv);
    EXPECT_EQ(first.standard_error,
              "1 star written, 0 flagged with RV data, 0 found in " + at("our rv.bin") + "\r\n");
    const RunResult second = run_kestran({"--part", "2/2", "--rv", at("our rv.bin"), "stars.stbk"},
                                         in_directory(dir.path()));
    EXPECT_EQ(second.standard_output, fields_of(20) + rv_row + fields_of(30) + rv_row);
    EXPECT_EQ(second.standard_error,
              "2 stars written, 2 flagged with RV data, 2 found in " + at("our rv.bin") + "\r\n");
    const RunResult unsound = run_kestran(
        {"--part", "2/2", "--rv", at("out of order.bin"), "stars.stbk"}, in_directory(dir.path()));
    EXPECT_EQ(unsound.standard_output, "");
    EXPECT_EQ(unsound.exit_status, 2);
}

// A path of any length and any characters is named whole.
TEST_F(LoudMistakes, TheNotFoundLineNamesALongOddPathWhole) {
    const std::string name = std::string(300, 'x') + " $(echo no) 'q' \"d\"\nline.stbk";
    const RunResult result = run_kestran({name}, in_directory(dir.path()));
    EXPECT_EQ(result.standard_error, "Fichier non trouve/File not found: " + name + "\r\n");
    EXPECT_EQ(result.exit_status, 1);
}

}  // namespace
