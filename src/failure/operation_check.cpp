#include "failure/operation_check.h"

#include "os/system.h"
#include "output/held_output.h"

namespace kestran::failure {
namespace {

// `frame` is the frame of the routine whose return address is `return_address`; its record
// holds the frame of the routine returned to, where the walk of the callers starts.
FailureSite site_returning_to(void* return_address, void* frame) {
    FailureSite site;
    site.address = reinterpret_cast<std::uintptr_t>(return_address);
    site.caller_count =
        os::walk_callers(*static_cast<void**>(frame), site.callers.data(), max_caller_addresses);
    return site;
}

[[noreturn, gnu::noinline]] void raise_out_of_memory() {
    OutOfMemoryFailure failure;
    failure.site = site_returning_to(__builtin_return_address(0), __builtin_frame_address(0));
    throw failure;
}

}  // namespace

void raise_pending_failure(void* return_address, void* frame) {
    FailureCode code = pending_failure_code;
    bool unnamed = pending_failure_unnamed;
    pending_failure_code = no_failure;
    pending_failure_unnamed = false;
    // A failure outside a write comes after the row's earlier fields were complete: they go
    // out first, as they would have had each field left on its own. If that write fails, the
    // failure to report is the write's.
    if (!output::write_out_thread_output()) {
        code = disk_full;
        unnamed = false;
    }
    throw InOutFailure{code, unnamed, site_returning_to(return_address, frame)};
}

void install_out_of_memory_failure() {
    std::set_new_handler(raise_out_of_memory);
}

}  // namespace kestran::failure
