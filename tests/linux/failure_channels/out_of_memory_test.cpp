// Exhausted memory: an allocation that cannot be served raises the out-of-memory failure,
// and the top of the run reports it like any other failure, with status 217.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <limits>
#include <new>
#include <string>

#include "failure/run_guard.h"
#include "support/failure_report_check.h"

#if defined(__SANITIZE_ADDRESS__)
#define KESTRAN_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRAN_SANITIZED_ALLOCATOR 1
#endif
#endif

// The sanitizer's allocator ends the process itself and never calls the new-handler, so the
// test exists only where the real allocator runs (the release build).
#ifndef KESTRAN_SANITIZED_ALLOCATOR
namespace {

using namespace kestran::testing;

int allocate_beyond_memory(const kestran::failure::Arguments&) {
    volatile std::size_t size = std::numeric_limits<std::size_t>::max() / 2;
    void* block = ::operator new(size);
    ::operator delete(block);
    return 0;
}

TEST(OutOfMemory, ReportedAtTheTopOfTheRun) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int saved_error = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    char name[] = "kestran";
    char* argv[] = {name, nullptr};
    const int status = kestran::failure::run_and_report_failure(allocate_beyond_memory, 1, argv);
    ::dup2(saved_error, STDERR_FILENO);
    ::close(saved_error);
    std::set_new_handler(nullptr);
    std::signal(SIGPIPE, SIG_DFL);

    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    ::close(ends[0]);
    EXPECT_EQ(status, 217);
    FailureReport report;
    ASSERT_TRUE(parse_failure_report(text, report));
    EXPECT_EQ(report.class_line, "EOutOfMemory: Out of memory");
    std::cout << text;
}

}  // namespace
#endif
