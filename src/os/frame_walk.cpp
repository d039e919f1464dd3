#include "os/system.h"

// The walk by frame pointers: every routine of the program keeps its frame pointer
// (-fno-omit-frame-pointer). Windows walks its unwind tables instead (windows_system.cpp).
namespace kestran::os {
namespace {

// Each thread notes its own: a part's failure is walked on the stack of its thread.
thread_local std::uintptr_t stack_top = 0;

// A frame record is two words: the caller's frame pointer, then the return address into the
// caller. A frame that does not lie above the previous one, inside the stack, ends the walk;
// so does a frame pointer of zero, which the start-up code leaves in its outermost frame.
constexpr std::uintptr_t max_frame_size = 1u << 20;

bool plausible_frame(std::uintptr_t frame, std::uintptr_t below) {
    return frame != 0 && frame % sizeof(void*) == 0 && frame > below &&
           frame - below < max_frame_size &&
           (stack_top == 0 || frame + 2 * sizeof(void*) <= stack_top);
}

}  // namespace

void note_stack_top(const void* address) {
    stack_top = reinterpret_cast<std::uintptr_t>(address);
}

int walk_callers(const void* frame, std::uintptr_t* callers, int max_callers) {
    int count = 0;
    auto current = reinterpret_cast<std::uintptr_t>(frame);
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (!plausible_frame(current, here)) return count;
    while (count < max_callers) {
        // A frame pointer read off the stack is an address by nature.
        const auto* record =
            reinterpret_cast<const std::uintptr_t*>(current);  // NOLINT(performance-no-int-to-ptr)
        const std::uintptr_t return_address = record[1];
        if (return_address == 0) return count;
        callers[count++] = return_address;
        const std::uintptr_t next = record[0];
        if (!plausible_frame(next, current)) return count;
        current = next;
    }
    return count;
}

}  // namespace kestran::os
