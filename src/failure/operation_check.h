#pragma once
// Every file and console operation of a run leaves its outcome in the pending failure code;
// the check that follows it turns a pending code into a failure that ends the run.
#include <new>

#include "failure/failure_code.h"
#include "failure/failure_site.h"

namespace kestran::failure {

// What a failed operation raises: it is caught only at the top of the run.
struct InOutFailure {
    FailureCode code;
    bool unnamed_os_error;  // the message takes the unknown form whatever the code
    FailureSite site;
};

// Exhausted memory; derived from std::bad_alloc so the allocation functions may throw it.
struct OutOfMemoryFailure : std::bad_alloc {
    FailureSite site;
};

// One of each per thread: the parts of a run fail on their own threads.
inline constinit thread_local FailureCode pending_failure_code = no_failure;
inline constinit thread_local bool pending_failure_unnamed = false;

inline void set_pending_failure(FailureCode code) {
    pending_failure_code = code;
    pending_failure_unnamed = false;
}

inline void set_pending_failure(OsFailure failure) {
    pending_failure_code = failure.failure_code;
    pending_failure_unnamed = failure.unnamed;
}

// Takes the pending code and raises it as a failure of the routine whose return address and
// frame are given.
[[noreturn]] void raise_pending_failure(void* return_address, void* frame);

// Runs right after every open, size query, move, record read and write. Always inlined into
// the routine that wraps the operation, so the return address and frame it hands on are that
// routine's own: the report points into the code that asked for the operation (the
// conversion run, the lookup), and the routines around that code follow as callers.
[[gnu::always_inline]] inline void check_operation() {
    if (pending_failure_code != no_failure) [[unlikely]]
        raise_pending_failure(__builtin_return_address(0), __builtin_frame_address(0));
}

// Makes an allocation that cannot be served raise OutOfMemoryFailure from where it happened.
void install_out_of_memory_failure();

}  // namespace kestran::failure
