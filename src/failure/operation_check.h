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
    FailureSite site;
};

// Exhausted memory; derived from std::bad_alloc so the allocation functions may throw it.
struct OutOfMemoryFailure : std::bad_alloc {
    FailureSite site;
};

inline FailureCode pending_failure_code = no_failure;

inline void set_pending_failure(FailureCode code) { pending_failure_code = code; }

[[noreturn]] void raise_pending_failure();

// Runs right after every open, size query, move, record read and write.
inline void check_operation() {
    if (pending_failure_code != no_failure) [[unlikely]] raise_pending_failure();
}

// Makes an allocation that cannot be served raise OutOfMemoryFailure from where it happened.
void install_out_of_memory_failure();

}  // namespace kestran::failure
