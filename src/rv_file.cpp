/*
 * Reads one RV record by its number into a local buffer and decodes it from there.
 */
#include "rv_file.h"

#include "file_rules.h"

namespace kestran {

records::T_STARRV T_F_STARRV::read_record(std::int64_t record_number) const {
    records::RvRecordBytes bytes;
    read_record_at(descriptor, record_number, records::rv_record_size, bytes.data());
    return records::decode_star_rv(bytes.data());
}

}  // namespace kestran
