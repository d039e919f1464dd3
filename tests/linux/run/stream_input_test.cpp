// A star file that is not a regular file (a pipe, a FIFO, a device, "-" for standard input)
// is read to its end and gives exactly what the same bytes in a regular file give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/plain_star.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;

// In the child, before exec: `path` becomes standard input.
void input_from(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0 || ::dup2(descriptor, STDIN_FILENO) < 0) ::_exit(125);
    ::close(descriptor);
}

// Returns once the reader has taken everything written to the pipe, or has gone: a piece
// written then comes to the reader alone, in a read of its own.
void wait_until_taken(int descriptor) {
    for (int unread = 1; ::ioctl(descriptor, FIONREAD, &unread) == 0 && unread > 0;) {
        pollfd end{descriptor, 0, 0};
        if (::poll(&end, 1, 0) > 0 && (end.revents & POLLERR) != 0) return;  // no reader
        std::this_thread::yield();
    }
}

class StreamInput : public ::testing::Test {
  protected:
    TempDir dir;

    std::filesystem::path fifo() const { return dir / "stars.fifo"; }

    // Stars of varied ids and flags, some with RV data, and an RV file for them: every kind
    // of row part goes through the stream.
    Bytes catalogue_bytes(std::size_t records) {
        std::vector<kestran::records::T_STAR> stars;
        std::vector<kestran::records::T_STARRV> rv;
        for (std::size_t i = 0; i < records; ++i) {
            kestran::records::T_STAR star = plain_star(1000 + 3 * i);
            star.flags = static_cast<std::uint8_t>(i % 64);
            star.PMRA = static_cast<std::int16_t>(i);
            stars.push_back(star);
            if (i % 3 == 0) rv.push_back({1000 + 3 * i, 1.5f, 5000.0f, 1.25f, 2.0f});
        }
        write_file(dir / "TESKAR_RV.data", rv_file_bytes(rv));
        return star_file_bytes(stars);
    }

    // What the same bytes give as a regular file.
    RunResult from_regular_file(const Bytes& bytes) {
        write_file(dir / "stars.stbk", bytes);
        return run_kestran({(dir / "stars.stbk").string()}, in_directory(dir.path()));
    }

    // The bytes are written into a FIFO in pieces of the given sizes, in turn, each once the
    // reader has taken the one before, so that the reader gets records cut across its reads.
    RunResult through_fifo(const Bytes& bytes, const std::vector<std::string>& arguments,
                           bool as_standard_input, const std::vector<std::size_t>& pieces) {
        std::filesystem::remove(fifo());
        if (::mkfifo(fifo().c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        std::thread writer([&] {
            const int descriptor = ::open(fifo().c_str(), O_WRONLY);
            std::size_t at = 0;
            for (std::size_t turn = 0; at < bytes.size(); ++turn) {
                const std::size_t piece = std::min(pieces[turn % pieces.size()], bytes.size() - at);
                if (::write(descriptor, bytes.data() + at, piece) != static_cast<ssize_t>(piece))
                    break;
                at += piece;
                wait_until_taken(descriptor);
            }
            ::close(descriptor);
        });
        RunOptions options = in_directory(dir.path());
        if (as_standard_input) {
            const std::string path = fifo().string();
            options.in_child_before_exec = [path] { input_from(path); };
        }
        RunResult result = run_kestran(arguments, options);
        writer.join();
        return result;
    }

    // `sh` pipes the file into kestran: the star file is an anonymous pipe. The paths go to the
    // shell as arguments, never as part of its command text.
    RunResult through_pipe(const Bytes& bytes, const std::string& star_argument) {
        write_file(dir / "piped.stbk", bytes);
        RunOptions options = in_directory(dir.path());
        options.wrapper = {"sh", "-c", "cat -- \"$2\" | \"$0\" \"$1\""};
        return run_kestran({star_argument, (dir / "piped.stbk").string()}, options);
    }
};

void expect_same_run(const RunResult& got, const RunResult& expected) {
    EXPECT_EQ(got.exit_status, expected.exit_status);
    EXPECT_EQ(got.standard_error, expected.standard_error);
    EXPECT_TRUE(got.standard_output == expected.standard_output)
        << got.standard_output.size() << " bytes against " << expected.standard_output.size();
}

TEST_F(StreamInput, SameRowsAsTheSameBytesInARegularFile) {
    // Whole-record counts 0, 1, several and many (past the 65,520-byte read-ahead), with and
    // without a partial last record.
    const std::size_t record_counts[] = {0, 1, 3, 4000};
    const std::size_t tails[] = {0, 1, 38};
    for (std::size_t records : record_counts) {
        for (std::size_t tail : tails) {
            Bytes bytes = catalogue_bytes(records);
            bytes.resize(bytes.size() + tail, 0xEE);
            SCOPED_TRACE(std::to_string(records) + " records and " + std::to_string(tail) +
                         " bytes");
            const RunResult expected = from_regular_file(bytes);
            ASSERT_EQ(expected.exit_status, 0);
            const std::string fifo_path = fifo().string();
            {
                SCOPED_TRACE("a FIFO named as the star file, in pieces of 1, 38 and 40 bytes");
                expect_same_run(through_fifo(bytes, {fifo_path}, false, {1, 38, 40}), expected);
            }
            {
                SCOPED_TRACE("- with a FIFO as standard input, in pieces of 7 and 65,536 bytes");
                expect_same_run(through_fifo(bytes, {"-"}, true, {7, 65536}), expected);
            }
            {
                SCOPED_TRACE("- with a pipe as standard input");
                expect_same_run(through_pipe(bytes, "-"), expected);
            }
            {
                SCOPED_TRACE("/dev/stdin, a pipe");
                expect_same_run(through_pipe(bytes, "/dev/stdin"), expected);
            }
        }
    }
}

TEST_F(StreamInput, DashAndTheFileNamedDash) {
    write_file(dir / "-", star_file_bytes({plain_star(7)}));
    const std::string converted = header + fields_of(7) + ",,,\r\n";
    struct Case {
        const char* why;
        std::string argument;
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"./- is the file named -", "./-", "/dev/null", converted},
        {"- is standard input, here empty, even beside a file named -", "-", "/dev/null", ""},
        {"- is standard input, here the file named -", "-", (dir / "-").string(), converted},
        {"a character device is read to its end", "/dev/null", "/dev/null", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RunOptions options = in_directory(dir.path());
        const std::string input = c.input;
        options.in_child_before_exec = [input] { input_from(input); };
        const RunResult result = run_kestran({c.argument}, options);
        EXPECT_EQ(result.standard_output, c.output);
        EXPECT_EQ(result.standard_error, "");
        EXPECT_EQ(result.exit_status, 0);
    }
}

// Standard input is the write end of a pipe: every read of it fails, which ends the run with
// the failure report, and nothing on standard output.
TEST_F(StreamInput, AFailedReadIsAFailure) {
    RunOptions options = in_directory(dir.path());
    options.in_child_before_exec = [] {
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDIN_FILENO) < 0) ::_exit(125);
    };
    const RunResult result = run_kestran({"-"}, options);
    expect_in_out_failure(result, "Read past end of file");
    EXPECT_EQ(result.standard_output, "");
}

}  // namespace
