/*
 * Sends a thread's flush to the output it registered, or to the shared standard output if none.
 */
#include "output/standard_output.h"

#include "output/held_output.h"

namespace kestran::output {
namespace {

// Not owned: the output must outlive its registration, or a later flush follows a dangling
// pointer.
constinit thread_local HeldOutput held_output{};

}  // namespace

StandardOutput& standard_output() {
    constinit static StandardOutput channel(os::Channel::standard_output);
    return channel;
}

bool write_out_thread_output() {
    if (held_output.output == nullptr) return standard_output().write_out_held_bytes();
    return held_output.write_out_held_bytes(held_output.output);
}

void set_thread_output(HeldOutput output) {
    held_output = output;
}

}  // namespace kestran::output
