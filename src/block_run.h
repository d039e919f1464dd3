#pragma once
// kestran --jobs N: the run's records cut into blocks, converted by worker threads side by
// side in the one open star file, each block into a buffer of its own, and written to
// standard output in file order by the run's own thread, one block at a time. A worker takes
// the next block only once the block as many places back is out, so about two blocks a worker
// are in memory whatever the catalogue's size, and no byte waits anywhere else. The first
// failure in file order ends the run: the blocks before it whole, then the failing block's
// rows before its failure, then its report; no block after it is taken from then on.
#include <cstdint>
#include <optional>

#include "os/system.h"
#include "part_records.h"
#include "progress_meter.h"
#include "run_counts.h"
#include "rv_file.h"

namespace kestran {

// Records a block holds: one read of the star file (StarFileReader's buffer), about a quarter
// of a megabyte of rows. Measured against blocks of half and twice the size; see
// docs/performance.md.
inline constexpr std::int64_t block_records = 1680;

// The workers `jobs` wishes for (0: one per core), for `blocks` blocks: at least 1, at most
// most_jobs, and no more than there are blocks.
std::int64_t worker_count(std::int64_t blocks, std::uint64_t jobs);

// Converts `records` of `star_file` in blocks of `records_per_block` with up to `jobs`
// workers; the header is the caller's. Nothing when the system gives neither a thread nor a
// block's memory: then nothing was written, and the caller converts the rows itself.
std::optional<RunCounts> convert_in_blocks(const os::ReadOnlyFile& star_file, RecordRange records,
                                           std::int64_t records_per_block, std::uint64_t jobs,
                                           const RvFileState& rv, ProgressMeter& meter);

}  // namespace kestran
