#pragma once
// The row output of the running thread, whose held bytes a failure writes out first: the
// fields of a row before a failed lookup are out before the report, as they would be had
// each field left on its own. Standard output's, until a thread of kestran --jobs names the
// block it fills.
namespace kestran::output {

// A plain pair, not a virtual call: the failure path may run where nothing else can be asked
// of the process (no descriptor left).
struct HeldOutput {
    void* output = nullptr;
    bool (*write_out_held_bytes)(void* output) = nullptr;
};

// Writes out what the running thread's row output holds; says whether that worked, without
// raising.
bool write_out_thread_output();
void set_thread_output(HeldOutput output);

}  // namespace kestran::output
