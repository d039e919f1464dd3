#pragma once
// What a run says on standard error after its rows, made once from the run's summed counts
// and the facts of the whole run.
#include <cstdint>
#include <span>
#include <string>

#include "run_counts.h"
#include "rv_file.h"

namespace kestran {

// What the run knows at its end besides the counts.
struct RunFacts {
    bool watched = false;   // a person may be watching standard error
    bool quiet = false;     // --quiet: no warnings
    std::string star_name;  // as a warning names it; empty for standard input
    // The star file's first bytes (whole records, judged_bytes at most) and all its bytes;
    // none where this run does not hold the file's start (a part after the first).
    std::span<const unsigned char> first_bytes;
    std::uint64_t star_bytes = 0;
    std::uint64_t trailing_bytes = 0;  // after the last whole record of this run
    // Written between their opening and the last row (their stamps differ): the rows may
    // hold records of two versions.
    bool star_changed = false;
    bool rv_changed = false;
};

// With --rv, the summary line and, when no flagged star was found, why that may be; for a
// person watching, also a missing RV file and bytes after the last whole record. Then,
// unless quiet, a warning for each result that is plainly wrong or incomplete: a star or RV
// file written while it was read, a star file that looks like something else, bytes after its
// last whole record, a TESKAR_RV.data that the lookup may have missed records in (read once
// more, in order) or that holds none of the flagged stars. A warning that a watched line
// already says is not repeated.
void write_closing_lines(const RunFacts& run, const RvFileState& rv, const RunCounts& counts);

}  // namespace kestran
