/*
 * Maps the RV file's counted records and runs the order check over the file.
 */
#include "rv_source.h"

namespace kestran {

void RvSource::map_records(std::int64_t records) {
    if (records > 0)
        mapping_ = os::MappedFile::map(
            file_, static_cast<std::uint64_t>(records) * records::rv_record_size);
}

RvOrderCheck RvSource::order_findings(bool rewind) const {
    // read_in_order starts at the read position, which earlier reads may have moved.
    if (rewind) move_to_record(file_, 0, records::rv_record_size);
    RvOrderCheck check;
    read_in_order(file_, check);
    return check;
}

}  // namespace kestran
