#include "failure/operation_check.h"

#include "failure/standard_output.h"

namespace kestran::failure {
namespace {

// The caller's frame holds the return address into the routine that ran the check; the
// walk starts from that routine's frame, so its callers follow.
[[gnu::always_inline]] inline FailureSite site_of_caller(void* return_address, void* own_frame) {
    FailureSite site;
    site.address = reinterpret_cast<std::uintptr_t>(return_address);
    walk_callers(*static_cast<void**>(own_frame), site);
    return site;
}

[[noreturn, gnu::noinline]] void raise_out_of_memory() {
    OutOfMemoryFailure failure;
    failure.site = site_of_caller(__builtin_return_address(0), __builtin_frame_address(0));
    throw failure;
}

}  // namespace

[[gnu::noinline]] void raise_pending_failure() {
    FailureCode code = pending_failure_code;
    pending_failure_code = no_failure;
    // A failure outside a write comes after the row's earlier fields were complete: they go
    // out first, as they would have had each field left on its own. If that write fails, the
    // failure to report is the write's.
    if (!standard_output().write_out_held_bytes()) code = disk_full;
    throw InOutFailure{code, site_of_caller(__builtin_return_address(0), __builtin_frame_address(0))};
}

void install_out_of_memory_failure() { std::set_new_handler(raise_out_of_memory); }

}  // namespace kestran::failure
