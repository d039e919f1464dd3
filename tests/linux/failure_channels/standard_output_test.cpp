/*
 * Checks the output channel by putting text into it and comparing what reaches descriptor 1. Each
 * test sets up its Pipe before the channel writes, so the bytes land in the pipe instead of the
 * real output. Reading with take() empties the pipe, so a later comparison sees only what was
 * written since. The last test closes the reading end instead, to make the write fail.
 */
#include "output/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "failure/operation_check.h"

namespace {

using namespace kestran::failure;
using kestran::output::StandardOutput;

// Standard output taken over by a pipe for the test's length; the channel writes to the
// process's own standard output, as in a run.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    int saved_output = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_NONBLOCK), 0);
        read_end = ends[0];
        write_end = ends[1];
        // Text still waiting in the stdio buffer would otherwise be flushed into the pipe later
        // and turn up in take().
        std::fflush(stdout);
        saved_output = ::dup(STDOUT_FILENO);
        EXPECT_EQ(::dup2(write_end, STDOUT_FILENO), STDOUT_FILENO);
        ::close(write_end);
        write_end = STDOUT_FILENO;
    }
    ~Pipe() {
        if (read_end >= 0) ::close(read_end);
        ::dup2(saved_output, STDOUT_FILENO);
        ::close(saved_output);
    }
    std::string take() {
        std::string text;
        char chunk[4096];
        // Both ends are non-blocking, so reading an empty pipe returns -1 and ends the loop; a
        // blocking read would wait forever, as this process holds the write end itself.
        for (ssize_t got; (got = ::read(read_end, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(got));
        return text;
    }
};

TEST(StandardOutput, NothingLeavesBeforeTheLineEndsThenAllOfItInOnePiece) {
    Pipe pipe;
    StandardOutput out(kestran::os::Channel::standard_output);
    out.put("12,");
    out.put('x');
    EXPECT_EQ(pipe.take(), "");
    out.end_line();
    EXPECT_EQ(pipe.take(), "12,x\r\n");
}

TEST(StandardOutput, TextLongerThanTheBufferGoesOutWhole) {
    Pipe pipe;
    StandardOutput out(kestran::os::Channel::standard_output);
    std::string long_text;
    for (std::size_t i = 0; i < 3 * StandardOutput::capacity + 17; ++i)
        long_text += char('a' + i % 26);
    out.put("<");
    out.put(long_text);
    out.end_line();
    EXPECT_EQ(pipe.take(), "<" + long_text + "\r\n");
}

TEST(StandardOutput, HeldBytesGoOutOnTheFailurePath) {
    Pipe pipe;
    StandardOutput out(kestran::os::Channel::standard_output);
    out.put("1,2,3,");
    EXPECT_TRUE(out.write_out_held_bytes());
    EXPECT_EQ(pipe.take(), "1,2,3,");
    EXPECT_TRUE(out.write_out_held_bytes());  // nothing held: no write, no failure
}

TEST(StandardOutput, FailedWriteRaisesDiskFullAndDropsItsBytes) {
    Pipe pipe;
    ::close(pipe.read_end);
    // Tells the destructor that this end is closed already, so it does not close a number that may
    // be in use again.
    pipe.read_end = -1;
    // At its default action SIGPIPE would kill the test process; ignored, it lets the write return
    // an error that the channel can raise.
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    StandardOutput out(kestran::os::Channel::standard_output);
    out.put("lost");
    try {
        out.end_line();
        ADD_FAILURE() << "a write into a pipe without reader must fail";
    } catch (const InOutFailure& failure) {
        EXPECT_EQ(failure.code, disk_full);
        EXPECT_NE(failure.site.address, 0u);
    }
    EXPECT_EQ(pending_failure_code, no_failure);
    EXPECT_TRUE(out.write_out_held_bytes()) << "the failed write's bytes must not be held";
    std::signal(SIGPIPE, old_handler);
}

}  // namespace
