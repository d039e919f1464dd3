#pragma once
// T_F_STARRV: the RV file opened for reading in whole T_STARRV records, as the lookup reads
// it. How is chosen once, when the run opens the file: by positioned reads, one record of
// memory (a plain run), or in place in the file's mapping (--jobs): only the pages probed are
// read, into the system's cache of the file, shared by every worker and every process, and
// nothing is copied. The same records either way, the same failure at the same probe.
#include <cstdint>
#include <utility>

#include "failure/operation_check.h"
#include "file_rules.h"
#include "os/system.h"
#include "records/rv_record.h"
#include "rv_check.h"

namespace kestran {

class RvSource {
  public:
    RvSource() = default;
    explicit RvSource(os::ReadOnlyFile file) : file_(std::move(file)) {}

    // The first `records` whole records read in place from now on, where the system maps the
    // file; by reads where it does not, or where there is no record.
    void map_records(std::int64_t records);

    // One probe or re-read, checked. Always inlined, so a failure report points at the probe
    // or the re-read that asked for the record.
    [[gnu::always_inline]] records::T_STARRV read_record(std::int64_t record_number) const {
        const unsigned char* mapped = mapping_.bytes();
        if (mapped == nullptr) {
            records::RvRecordBytes bytes;
            read_record_at(file_, record_number, records::rv_record_size, bytes.data());
            return records::decode_star_rv(bytes.data());
        }
        const records::T_STARRV record =
            records::decode_star_rv(mapped + record_number * std::int64_t{records::rv_record_size});
        // A page the file no longer holds read as zeros: the record is past its new end.
        if (mapping_.lost_pages()) failure::set_pending_failure(failure::read_past_end_of_file);
        failure::check_operation();
        return record;
    }

    // The findings of one pass over the whole file in order, as --check-rv reads it: from the
    // start when `rewind`, else from where the file was opened (nothing read it yet).
    RvOrderCheck order_findings(bool rewind) const;

    const os::ReadOnlyFile& file() const { return file_; }
    bool mapped() const { return mapping_.bytes() != nullptr; }

  private:
    os::ReadOnlyFile file_;
    os::MappedFile mapping_;
};

using T_F_STARRV = RvSource;

}  // namespace kestran
