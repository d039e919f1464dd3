// Files that fail the run: shortened while it reads them, refused at the open, or failing a
// single open, size query or read. Every case ends with the report and status 217, with
// standard output holding exactly what the run had finished before the failed operation.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "catalogue_texts.h"
#include "code_addresses.h"
#include "support/cannot_run.h"
#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/run_binary.h"
#include "traced_run.h"

namespace {

using namespace kestran::testing;

std::string joined(const std::vector<std::vector<std::string>>& routines) {
    std::string text;
    for (const auto& names : routines) {
        text += "\n ";
        for (const auto& name : names) text += " [" + name + "]";
    }
    return text;
}

bool start_up_code(const std::string& routine) {
    return routine == "libc" || routine == "main" ||
           routine.find("run_and_report_failure") != std::string::npos;
}

// Reading the report's addresses outward from line 1, the routines named by `inner` come in
// that order, and past the last of them there is nothing but the start-up code. Every address
// lies in the binary or in the C library.
void expect_routines(const ChildCode& code, const FailureReport& report,
                     const std::vector<std::string>& inner) {
    ASSERT_TRUE(code.captured());
    std::vector<std::uint64_t> addresses = {report.address};
    addresses.insert(addresses.end(), report.callers.begin(), report.callers.end());
    const auto routines = code.routines(addresses);
    for (const auto& names : routines)
        EXPECT_NE(names, std::vector<std::string>{"?"})
            << "an address outside the binary and libc" << joined(routines);
    if (!program_on_path("addr2line")) return;
    std::vector<std::string> all;
    for (const auto& names : routines) all.insert(all.end(), names.begin(), names.end());
    EXPECT_TRUE(in_order(all, inner)) << joined(routines);
    std::size_t last_inner = 0;
    while (last_inner < routines.size() && !in_order(routines[last_inner], {inner.back()}))
        ++last_inner;
    ASSERT_LT(last_inner + 1, routines.size())
        << "no start-up code around the run" << joined(routines);
    for (std::size_t i = last_inner + 1; i < routines.size(); ++i)
        EXPECT_TRUE(!routines[i].empty() && start_up_code(routines[i].back()))
            << "address " << i + 1 << joined(routines);
}

// The routine whose own frame holds each address of the report, line 1 first: the routines
// named by `frames` (a part of each name), then nothing but the start-up code. Inlined code
// counts as the routine it was inlined into.
void expect_frames(const ChildCode& code, const FailureReport& report,
                   const std::vector<std::string>& frames) {
    ASSERT_TRUE(code.captured());
    if (!program_on_path("addr2line")) KESTRAN_CANNOT_RUN("addr2line is not installed");
    std::vector<std::uint64_t> addresses = {report.address};
    addresses.insert(addresses.end(), report.callers.begin(), report.callers.end());
    const auto routines = code.routines(addresses);
    ASSERT_GT(routines.size(), frames.size())
        << "no start-up code around the run" << joined(routines);
    for (std::size_t i = 0; i < routines.size(); ++i) {
        ASSERT_FALSE(routines[i].empty()) << joined(routines);
        const std::string& frame = routines[i].back();
        if (i < frames.size())
            EXPECT_NE(frame.find(frames[i]), std::string::npos)
                << "address " << i + 1 << joined(routines);
        else
            EXPECT_TRUE(start_up_code(frame)) << "address " << i + 1 << joined(routines);
    }
}

// The child stalls on its output pipe right after the header; the test changes a file then
// and lets it go on.
class FilesChangedDuringTheRun : public ::testing::Test {
  protected:
    TempDir dir;
    ChildCode code;

    RunResult convert_changing(const std::function<void()>& change) {
        RunOptions options = in_directory(dir.path());
        options.on_first_output = [&](pid_t child) {
            code.capture(child);
            change();
        };
        return run_kestran({(dir / "stars.stbk").string()}, options);
    }
};

TEST_F(FilesChangedDuringTheRun, StarFileShortenedBeyondTheReadAhead) {
    // 195,000 bytes: the reader's first read-ahead of 65,520 bytes leaves the rest unread,
    // and the child cannot reach it before the test has shortened the file.
    constexpr int star_count = 5000;
    struct Case {
        const char* why;
        off_t new_size;  // -1: left alone
        int complete_rows;
    };
    const Case cases[] = {
        {"left alone", -1, star_count},
        {"cut to 3000 records and 5 bytes", off_t{3000} * 39 + 5, 3000},
        {"cut to 2000 whole records", off_t{2000} * 39, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        write_file(dir / "stars.stbk",
                   star_file_bytes(numbered_stars(star_count, false)));  // afresh
        const RunResult result = convert_changing([&] {
            if (c.new_size >= 0) {
                ASSERT_EQ(::truncate((dir / "stars.stbk").c_str(), c.new_size), 0);
            }
        });
        std::string expected = header;
        for (int id = 0; id < c.complete_rows; ++id) expected += row_of(id, false);
        EXPECT_EQ(result.standard_output, expected);
        if (c.complete_rows == star_count) {
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(result.standard_error, "");
            continue;
        }
        const FailureReport report = expect_in_out_failure(result, "Read past end of file");
        // Raised in the conversion run itself: only the start-up code lies around it.
        expect_frames(code, report, {"run_conversion"});
    }
}

TEST_F(FilesChangedDuringTheRun, RvFileEmptiedDuringTheLookups) {
    constexpr int star_count = 3000;
    write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(star_count, true)));
    write_file(dir / "TESKAR_RV.data", rv_file_bytes(numbered_rv_records(star_count)));
    const RunResult result =
        convert_changing([&] { ASSERT_EQ(::truncate((dir / "TESKAR_RV.data").c_str(), 0), 0); });

    const FailureReport report = expect_in_out_failure(result, "Read past end of file");
    // Rows finished before the file was emptied are whole; the row whose lookup failed has
    // its nine fields and their commas, and no line end.
    const std::string& got = result.standard_output;
    int complete_rows = 0;
    for (std::size_t at = got.find("\r\n"); at != std::string::npos; at = got.find("\r\n", at + 2))
        ++complete_rows;
    --complete_rows;  // the header's line
    ASSERT_GE(complete_rows, 0);
    ASSERT_LT(complete_rows, star_count);
    std::string expected = header_with_rv;
    for (int id = 0; id < complete_rows; ++id) expected += row_of(id, true);
    expected += fields_of(static_cast<std::uint64_t>(complete_rows));
    EXPECT_EQ(got, expected);

    // Raised in a probe of the lookup, whose first caller is the conversion run, or in the
    // re-read, which is code of the conversion run's own frame; the start-up code around it.
    EXPECT_GE(report.callers.size(), 2u);
    expect_routines(code, report, {"run_conversion"});
}

// Every star is looked up and none is found, so every read of the RV file is a probe of the
// lookup: emptying the file fails a probe, never the re-read of a found record.
TEST_F(FilesChangedDuringTheRun, FailedProbeHasTheConversionRunAsFirstCaller) {
    constexpr int star_count = 3000;
    std::vector<kestran::records::T_STAR> stars = numbered_stars(star_count, true);
    for (auto& star : stars)
        star.SOURCE_ID = 2 * star.SOURCE_ID + 1;  // odd ids: none in the RV file
    write_file(dir / "stars.stbk", star_file_bytes(stars));
    std::vector<kestran::records::T_STARRV> rv;
    for (std::uint64_t id = 0; id < 4096; id += 2) rv.push_back(rv_record_of(id));
    write_file(dir / "TESKAR_RV.data", rv_file_bytes(rv));
    const RunResult result =
        convert_changing([&] { ASSERT_EQ(::truncate((dir / "TESKAR_RV.data").c_str(), 0), 0); });

    const FailureReport report = expect_in_out_failure(result, "Read past end of file");
    expect_frames(code, report, {"RECHERCHEINDEX", "run_conversion"});
}

// Drops root for the child: refused permissions mean nothing to root.
void run_as_unprivileged_user() {
    constexpr uid_t nobody = 65534;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        ::_exit(125);
}

TEST(RefusedFiles, AccessDeniedBeforeAnyOutput) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    RunOptions options = in_directory(dir.path());
    options.in_child_before_exec = run_as_unprivileged_user;
    if (run_kestran({"--version"}, options).exit_status != 0)
        KESTRAN_CANNOT_RUN("the unprivileged user cannot run " + kestran_binary());

    const Bytes three_stars = star_file_bytes(numbered_stars(3, false));
    struct Case {
        const char* why;
        Bytes stars;
        mode_t star_mode;
        mode_t rv_mode;
        bool refused;
    };
    const Case cases[] = {
        {"both readable by that user", three_stars, 0644, 0644, false},
        {"RV file without read permission", three_stars, 0644, 0000, true},
        {"RV file refused even when the star file has no whole record", Bytes(10, 0), 0644, 0000,
         true},
        {"star file without read permission", three_stars, 0000, 0644, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        write_file(dir / "stars.stbk", c.stars);
        write_file(dir / "TESKAR_RV.data", rv_file_bytes(numbered_rv_records(3)));
        ::chmod((dir / "stars.stbk").c_str(), c.star_mode);
        ::chmod((dir / "TESKAR_RV.data").c_str(), c.rv_mode);
        const RunResult result = run_kestran({(dir / "stars.stbk").string()}, options);
        if (c.refused) {
            expect_in_out_failure(result, "Access denied");
            EXPECT_EQ(result.standard_output, "");
        } else {
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(result.standard_error, "");
            EXPECT_EQ(result.standard_output,
                      header_with_rv + row_of(0, false) + row_of(1, false) + row_of(2, false));
        }
        ::chmod((dir / "stars.stbk").c_str(), 0644);
        ::chmod((dir / "TESKAR_RV.data").c_str(), 0644);
    }
}

TEST(TooManyOpenFiles, TheOpenBeyondTheLimitFailsBeforeAnyOutput) {
    TempDir dir;
    write_file(dir / "stars.stbk", star_file_bytes(numbered_stars(2, false)));
    const std::string rows = row_of(0, false) + row_of(1, false);
    struct Case {
        const char* why;
        rlim_t limit;  // descriptors 0 to 2 are taken by the standard channels
        bool with_rv;
        std::string output;
        bool fails;
    };
    const Case cases[] = {
        {"the RV file would need a fifth descriptor", 4, true, "", true},
        {"a fifth descriptor is enough for both files", 5, true, header_with_rv + rows, false},
        {"without an RV file four are enough", 4, false, header + rows, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove(dir / "TESKAR_RV.data");
        if (c.with_rv) write_file(dir / "TESKAR_RV.data", rv_file_bytes(numbered_rv_records(2)));
        RunOptions options = in_directory(dir.path());
        options.environment.push_back(asan_options_without_leak_check());
        const rlim_t limit = c.limit;
        options.in_child_before_exec = [limit] {
            const rlimit lowered{limit, limit};
            if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) ::_exit(125);
        };
        const RunResult result = run_kestran({(dir / "stars.stbk").string()}, options);
        EXPECT_EQ(result.standard_output, c.output);
        if (c.fails) {
            expect_in_out_failure(result, "Too many open files");
        } else {
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(result.standard_error, "");
        }
    }
}

class FailedFileOperations : public TracedRun {
  protected:
    void SetUp() override {
        TracedRun::SetUp();
        if (IsSkipped()) return;
        // Star 40 is record 3 of the RV file: the first probe finds it, the second read of
        // the RV file is the re-read of the found record.
        kestran::records::T_STAR star = plain_star(40);
        star.flags |= kestran::records::HASRV;
        write_file(dir / "stars.stbk", star_file_bytes({star}));
        std::vector<kestran::records::T_STARRV> rv;
        for (std::uint64_t id = 10; id <= 80; id += 10) rv.push_back(rv_record_of(id));
        write_file(dir / "TESKAR_RV.data", rv_file_bytes(rv));
    }
    std::string star_path() const { return (dir / "stars.stbk").string(); }
};

TEST_F(FailedFileOperations, EachOperationEndsTheRunWhereItStands) {
    const std::string star = star_path();
    const std::string rv = "TESKAR_RV.data";  // as the run names it, relative to its directory
    const std::string partial_row = header_with_rv + fields_of(40);
    struct Case {
        const char* why;
        std::string path;
        const char* calls;
        const char* injection;
        const char* message;
        std::string output;
    };
    const Case cases[] = {
        {"the star file vanished after the existence test", star, "openat", "openat:error=ENOENT",
         "File not found", ""},
        {"a directory of the star path went away", star, "openat", "openat:error=ENOTDIR",
         "Invalid filename", ""},
        {"an error without a message keeps its own number", star, "openat", "openat:error=ELOOP",
         "Unknown Run-Time error : 040", ""},
        {"an error whose number is a code with a message of its own keeps only the number", star,
         "openat", "openat:error=EIO", "Unknown Run-Time error : 005", ""},
        {"the RV file vanished after the existence test: no quiet run without it", rv, "openat",
         "openat:error=ENOENT", "File not found", ""},
        {"the star file cannot be sized", star, "%%stat", "%%stat:error=EOVERFLOW:when=2",
         "Unknown Run-Time error : 075", ""},
        {"the RV file cannot be sized", rv, "%%stat", "%%stat:error=EOVERFLOW:when=2",
         "Unknown Run-Time error : 075", ""},
        {"the first star record reads short: nothing of its row is out", star, "read",
         "read:retval=0:when=1", "Read past end of file", header_with_rv},
        {"a probe of the lookup reads nothing", rv, "pread64", "pread64:retval=0:when=1",
         "Read past end of file", partial_row},
        {"the re-read of the found record reads nothing", rv, "pread64", "pread64:retval=0:when=2",
         "Read past end of file", partial_row},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const RunResult result = traced({"-P", c.path, "-e", std::string("trace=") + c.calls, "-e",
                                         std::string("inject=") + c.injection},
                                        {star});
        expect_in_out_failure(result, c.message);
        EXPECT_EQ(result.standard_output, c.output);
    }
}

// The report tells the two RV reads of a row apart: the probe inside the lookup and the
// re-read after it do not give the same report. Without address randomisation both runs
// load the code at the same place.
TEST_F(FailedFileOperations, ProbeAndReReadGiveDifferentReports) {
    RunOptions fixed_addresses;
    fixed_addresses.in_child_before_exec = [] { ::personality(ADDR_NO_RANDOMIZE); };
    std::vector<FailureReport> reports;
    for (const char* which : {"1", "2"}) {
        const RunResult result = traced({"-P", "TESKAR_RV.data", "-e", "trace=pread64", "-e",
                                         std::string("inject=pread64:retval=0:when=") + which},
                                        {star_path()}, fixed_addresses);
        reports.push_back(expect_in_out_failure(result, "Read past end of file"));
    }
    ASSERT_FALSE(reports[0].callers.empty());
    ASSERT_FALSE(reports[1].callers.empty());
    EXPECT_TRUE(reports[0].address != reports[1].address ||
                reports[0].callers[0] != reports[1].callers[0]);
    EXPECT_EQ(reports[0].callers.back(), reports[1].callers.back())
        << "both runs must load the code at the same place for the comparison to tell anything";
}

}  // namespace
