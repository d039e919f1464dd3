#include "failure/failure_site.h"

namespace kestran::failure {
namespace {

std::uintptr_t stack_top = 0;

// A frame record is two words: the caller's frame pointer, then the return address into the
// caller. A frame that does not lie above the previous one, inside the stack, ends the walk;
// so does a frame pointer of zero, which the start-up code leaves in its outermost frame.
constexpr std::uintptr_t max_frame_size = 1u << 20;

bool plausible_frame(std::uintptr_t frame, std::uintptr_t below) {
    return frame != 0 && frame % sizeof(void*) == 0 && frame > below &&
           frame - below < max_frame_size && (stack_top == 0 || frame + 2 * sizeof(void*) <= stack_top);
}

}  // namespace

void note_stack_top(const void* address) { stack_top = reinterpret_cast<std::uintptr_t>(address); }

void walk_callers(const void* frame, FailureSite& site) {
    site.caller_count = 0;
    auto current = reinterpret_cast<std::uintptr_t>(frame);
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (!plausible_frame(current, here)) return;
    while (site.caller_count < max_caller_addresses) {
        const auto* record = reinterpret_cast<const std::uintptr_t*>(current);
        const std::uintptr_t return_address = record[1];
        if (return_address == 0) return;
        site.callers[site.caller_count++] = return_address;
        const std::uintptr_t next = record[0];
        if (!plausible_frame(next, current)) return;
        current = next;
    }
}

}  // namespace kestran::failure
