/*
 * Routes a thread's output to the object it last set, held by pointer and not owned, or to the one
 * shared channel if none.
 */
#include "failure/standard_output.h"

namespace kestran::failure {
namespace {

constinit thread_local HeldOutput* held_output = nullptr;

}  // namespace

StandardOutput& standard_output() {
    constinit static StandardOutput channel(os::Channel::standard_output);
    return channel;
}

HeldOutput& thread_output() {
    return held_output != nullptr ? *held_output : standard_output();
}

void set_thread_output(HeldOutput& output) {
    held_output = &output;
}

}  // namespace kestran::failure
