#pragma once
// What a run says on standard error after its rows, made once from the run's summed counts
// and the facts of the whole run.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "run_counts.h"
#include "rv_file.h"
#include "warnings.h"

namespace kestran {

// What the run knows at its end besides the counts.
struct RunFacts {
    bool watched = false;     // a person may be watching standard error
    WarningOptions warnings;  // -q, --strict, --warnings=tagged
    std::string star_name;    // as a warning names it; empty for standard input
    // The star file's first bytes (judged_bytes at most, whole records or not) and all its bytes;
    // none where this run does not hold the file's start (a part after the first).
    std::span<const unsigned char> first_bytes;
    std::uint64_t star_bytes = 0;
    std::uint64_t trailing_bytes = 0;  // after the last whole record of this run
    // Written between their opening and the last row (their stamps differ): the rows may
    // hold records of two versions.
    bool star_changed = false;
    bool rv_changed = false;
    // Rows one by one, from a star file that --jobs would have cut into blocks, for longer
    // than long_plain_run_after: a person watching is told of -j 0.
    bool long_plain_run = false;
};

inline constexpr std::chrono::seconds long_plain_run_after{5};

// With --rv, the summary line and, when no flagged star was found, why that may be; for a
// person watching, also a missing RV file, bytes after the last whole record and, unless
// quiet, the fast way after a long plain run. Then,
// unless quiet, a warning for each result that is plainly wrong or incomplete: a star or RV
// file written while it was read, a star file that looks like something else, bytes after
// its last whole record, a TESKAR_RV.data that the lookup may have missed records in (read
// once more, in order), that is empty or that holds none of the flagged stars; under --strict
// also flagged stars without an RV file. A warning that a watched line already says is not
// repeated, but counts. The run's exit status: exit_warned under --strict when anything was
// warned of, else exit_success.
int write_closing_lines(const RunFacts& run, const RvFileState& rv, const RunCounts& counts);

// The texts with counts, without their leads: "W stars written, F flagged with RV data, M
// found in RVFILE"; what none found says ("none of the F flagged stars is in RVFILE: ...",
// or "RVFILE is empty"); flagged stars without an RV file.
std::string summary_text(const RunCounts& counts, std::string_view rv_name);
std::string none_found_text(std::int64_t flagged, std::string_view rv_name, bool empty);
std::string no_rv_file_text(std::int64_t flagged);

}  // namespace kestran
