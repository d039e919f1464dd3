// kestran --check-rv [FILE]: the report on an RV file and the status that tells a sound file
// from an unsound or a missing one.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cannot_run.h"
#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;

Bytes rv_with_ids(const std::vector<std::uint64_t>& ids) {
    std::vector<kestran::records::T_STARRV> records;
    records.reserve(ids.size());
    for (std::uint64_t id : ids) records.push_back({id, 1.0f, 2.0f, 3.0f, 4.0f});
    return rv_file_bytes(records);
}

std::string report(const std::string& records, const std::string& out_of_order,
                   const std::string& duplicates, const std::string& partial_bytes,
                   const std::string& verdict) {
    return "records: " + records + "\r\nout of order: " + out_of_order +
           "\r\nduplicate ids: " + duplicates + "\r\npartial last record: " + partial_bytes +
           (partial_bytes == "1" ? " byte\r\n" : " bytes\r\n") + verdict + "\r\n";
}

const std::string sound = "sound";
const std::string sound_with_duplicates =
    "sound (duplicate ids: the lookup finds one record of each)";
const std::string unsound = "unsound: the lookup can miss records";

TEST(CheckRv, ReportsAndStatuses) {
    TempDir dir;
    // Twelve records falling by one: eleven out of order, only the first ten listed.
    std::vector<std::uint64_t> falling;
    for (std::uint64_t id = 12; id >= 1; --id) falling.push_back(id);
    Bytes partial = rv_with_ids({1, 2, 3});
    partial.resize(partial.size() + 7, 0);
    struct Case {
        const char* why;
        Bytes bytes;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"an empty file is sound", {}, report("0", "0", "0", "0", sound), 0},
        {"ascending ids are sound", rv_with_ids({1, 5, 9, 100}), report("4", "0", "0", "0", sound),
         0},
        {"the order is unsigned: 2^63 comes after 2^63 - 1",
         rv_with_ids({9223372036854775807u, 9223372036854775808u}),
         report("2", "0", "0", "0", sound), 0},
        {"the order of signed numbers is out of order",
         rv_with_ids({9223372036854775808u, 9223372036854775807u}),
         report("2", "1, first at records 1", "0", "0", unsound), 2},
        {"swapped neighbours", rv_with_ids({1, 3, 2, 4, 6, 5}),
         report("6", "2, first at records 2, 5", "0", "0", unsound), 2},
        {"at most ten record numbers are listed", rv_with_ids(falling),
         report("12", "11, first at records 1, 2, 3, 4, 5, 6, 7, 8, 9, 10", "0", "0", unsound), 2},
        // In order, the lookup finds every id the file holds: one record of a group.
        {"duplicate ids alone are sound", rv_with_ids({1, 7, 7, 7, 9}),
         report("5", "0", "2, first at records 2, 3", "0", sound_with_duplicates), 0},
        {"duplicate ids with a fault are unsound", rv_with_ids({1, 7, 7, 3}),
         report("4", "1, first at records 3", "1, first at records 2", "0", unsound), 2},
        {"a partial last record", partial, report("3", "0", "0", "7", unsound), 2},
        {"one byte too many", Bytes(25, 0), report("1", "0", "0", "1", unsound), 2},
        {"a file shorter than one record", Bytes(23, 0), report("0", "0", "0", "23", unsound), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        write_file(dir / "checked.data", c.bytes);
        const RunResult result =
            run_kestran({"--check-rv", (dir / "checked.data").string()}, in_directory(dir.path()));
        EXPECT_EQ(result.standard_output, c.output);
        EXPECT_EQ(result.standard_error, "");
        EXPECT_EQ(result.exit_status, c.status);
    }
}

TEST(CheckRv, TakesTheRvFileOfTheWorkingDirectoryByDefault) {
    TempDir dir;
    write_file(dir / "TESKAR_RV.data", rv_with_ids({3, 2}));
    const RunResult result = run_kestran({"--check-rv"}, in_directory(dir.path()));
    EXPECT_EQ(result.standard_output, report("2", "1, first at records 1", "0", "0", unsound));
    EXPECT_EQ(result.exit_status, 2);
}

TEST(CheckRv, AFileThatIsNotThereIsNotFound) {
    TempDir dir;
    std::filesystem::create_directory(dir / "a directory");
    struct Case {
        std::vector<std::string> arguments;
        std::string named;  // the path the not-found line names
    };
    const Case cases[] = {
        {{"--check-rv"}, "TESKAR_RV.data"},  // no TESKAR_RV.data here
        {{"--check-rv", "missing.data"}, "missing.data"},
        {{"--check-rv", "a directory"}, "a directory"},
        {{"--check-rv", ""}, "''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const RunResult result = run_kestran(c.arguments, in_directory(dir.path()));
        EXPECT_EQ(result.standard_output, "");
        EXPECT_EQ(result.standard_error, "Fichier non trouve/File not found: " + c.named + "\r\n");
        EXPECT_EQ(result.exit_status, 1);
    }
}

// A FIFO or a device named as the RV file holds no record for the lookup, which never reads
// one: it is said at once, with the status --rv gives it, where reading it would wait for a
// writer or never end. Standard input, a pipe, is still read to its end.
TEST(CheckRv, AFifoOrADeviceIsSaidNotRead) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "rv.fifo").c_str(), 0600), 0);  // no writer, ever
    std::filesystem::create_symlink("/dev/zero", dir / "zeros.data");
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
        std::string named;
    };
    const Case cases[] = {
        {"a FIFO without a writer", {"--check-rv", "rv.fifo"}, "rv.fifo"},
        {"a link to /dev/zero", {"--check-rv", "zeros.data"}, "zeros.data"},
        {"/dev/null", {"--check-rv", "/dev/null"}, "/dev/null"},
        {"TESKAR_RV.data a FIFO, by default", {"--check-rv"}, "TESKAR_RV.data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove(dir / "TESKAR_RV.data");
        std::filesystem::create_symlink("rv.fifo", dir / "TESKAR_RV.data");
        const RunResult result = run_kestran(c.arguments, in_directory(dir.path()));
        EXPECT_EQ(result.standard_output, "");
        EXPECT_EQ(result.standard_error,
                  "kestran: --check-rv " + c.named +
                      ": is not a regular file, the lookup reads no record from it (- checks "
                      "standard input)\r\n");
        EXPECT_EQ(result.exit_status, 1);
    }
    SCOPED_TRACE("standard input, a pipe");
    write_file(dir / "piped.data", rv_with_ids({1, 2}));
    RunOptions options = in_directory(dir.path());
    // The path goes to the shell as an argument, never as part of its command text.
    options.wrapper = {"sh", "-c", "cat -- \"$3\" | \"$0\" \"$1\" \"$2\""};
    const RunResult result =
        run_kestran({"--check-rv", "-", (dir / "piped.data").string()}, options);
    EXPECT_EQ(result.standard_output, report("2", "0", "0", "0", sound));
    EXPECT_EQ(result.exit_status, 0);
}

TEST(CheckRv, AFileThatCannotBeReadIsAFailure) {
    TempDir dir;
    write_file(dir / "TESKAR_RV.data", rv_with_ids({1, 2}));
    ::chmod((dir / "TESKAR_RV.data").c_str(), 0);
    ::chmod(dir.path().c_str(), 0755);
    {
        SCOPED_TRACE("a file without read permission, for a user who is not root");
        RunOptions options = in_directory(dir.path());
        // Refused permissions mean nothing to root: the child runs as nobody.
        options.in_child_before_exec = [] {
            constexpr uid_t nobody = 65534;
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                ::_exit(125);
        };
        if (run_kestran({"-V"}, options).exit_status != 0)
            KESTRAN_CANNOT_RUN("the unprivileged user cannot run " + kestran_binary());
        const RunResult result = run_kestran({"--check-rv"}, options);
        expect_in_out_failure(result, "Access denied");
        EXPECT_EQ(result.standard_output, "");
    }
    {
        SCOPED_TRACE("a read that fails: a file whose reads give an I/O error");
        // /proc/self/mem cannot be read at offset 0: its first read fails.
        const RunResult result =
            run_kestran({"--check-rv", "/proc/self/mem"}, in_directory(dir.path()));
        expect_in_out_failure(result, "Read past end of file");
        EXPECT_EQ(result.standard_output, "");
    }
}

}  // namespace
