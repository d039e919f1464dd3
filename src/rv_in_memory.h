#pragma once
// The RV file held in memory for a --jobs run: its whole records, read once in file order by
// large reads and shared read-only by every worker. The lookup makes its very probes on them
// without a system call, and the same pass feeds the order check, so the file is not read
// again. Held only while the records fit a budget; over it the probes stay reads on the file.
#include <cstdint>
#include <memory>

#include "records/rv_record.h"
#include "rv_check.h"
#include "rv_file.h"

namespace kestran {

class RvRecordsInMemory {
  public:
    RvRecordsInMemory(std::unique_ptr<unsigned char[]> bytes, std::int64_t records,
                      const RvOrderCheck& order)
        : bytes_(std::move(bytes)), records_(records), order_(order) {}

    // What T_F_STARRV::read_record reads from the file, for a record number below records().
    records::T_STARRV read_record(std::int64_t record_number) const {
        return records::decode_star_rv(bytes_.get() +
                                       record_number * std::int64_t{records::rv_record_size});
    }
    std::int64_t records() const { return records_; }
    // The findings of the pass over the whole file, as read_in_order gives them.
    const RvOrderCheck& order() const { return order_; }

  private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::int64_t records_;
    RvOrderCheck order_;
};

// The most bytes of RV records a --jobs run holds: an eighth of physical memory, or the
// whole number of bytes that KESTRAN_RV_MEMORY gives (for tests).
std::uint64_t rv_memory_budget();

// The first `record_count` whole records of `file` in memory when they fit `budget` bytes,
// the rest of the file read on for the order check. Null when they do not fit, when the
// memory is refused, or when a read fails or the file ends before them: the run then reads
// the file as a plain run does, and meets a failure where a plain run meets it.
std::shared_ptr<const RvRecordsInMemory> read_rv_records(const os::ReadOnlyFile& file,
                                                         std::int64_t record_count,
                                                         std::uint64_t budget);

// RV records a run holds per star it converts, at most: reading a record in order costs a
// few nanoseconds, the probes of a flagged star on disk tens of microseconds, so the pass
// pays for itself when about one star in a thousand is flagged; a far larger file (a small
// catalogue, a part) is probed on disk, where its few flagged stars cost less than the pass.
inline constexpr std::int64_t held_records_per_star = 16;

// Under --jobs: the run's RV file held in memory, when it is a regular file within the budget
// and no larger than held_records_per_star records for each of the run's `rows` stars (any
// size when `rows` is not known).
void hold_rv_records(RvFileState& rv, std::int64_t rows);

}  // namespace kestran
