#pragma once
// kestran --jobs N: the records of a run cut into parts as --part cuts them and converted by
// threads of this one process, side by side in the one open star file. Part 1 goes straight
// to standard output on this thread, under every rule of a run in one piece; parts 2 to N wait
// in scratch files and are copied out in order, each as soon as every part before it is out.
// The first failure in file order ends the run: the parts before it whole, then the failing
// part's rows up to its failure, then its report; the parts after it stop.
#include <cstdint>

#include "command_line.h"
#include "os/system.h"
#include "progress_meter.h"
#include "run_counts.h"
#include "rv_file.h"

namespace kestran {

// How many parts `records` records make for `jobs` threads (0: one per core), none smaller
// than `smallest_part` records: at least 1.
std::int64_t part_count(std::int64_t records, std::uint64_t jobs, std::int64_t smallest_part);

// Converts `records` of `star_file` in `parts` parts (2 or more); the header is the caller's.
RunCounts convert_in_parts(const os::ReadOnlyFile& star_file, RecordRange records,
                           std::int64_t parts, const RvFileState& rv, ProgressMeter& meter);

}  // namespace kestran
