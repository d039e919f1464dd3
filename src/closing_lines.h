#pragma once
// What a run says on standard error after its rows, made once from the run's summed counts.
#include <cstdint>

#include "run_counts.h"
#include "rv_file.h"

namespace kestran {

// With --rv, the summary line and, when no flagged star was found, why that may be; for a
// person watching (`watched`), also a missing RV file and bytes after the last whole record.
// Otherwise nothing: scripts see the bytes they always saw.
void write_closing_lines(bool watched, const RvFileState& rv, const RunCounts& counts,
                         std::uint64_t trailing_bytes);

}  // namespace kestran
