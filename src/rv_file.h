#pragma once
// The RV file "TESKAR_RV.data", looked for in the current working directory only.
#include <cstdint>

#include "file_rules.h"
#include "records/rv_record.h"

namespace kestran {

inline constexpr const char* rv_file_name = "TESKAR_RV.data";

// T_F_STARRV: the RV file opened for reading in whole T_STARRV records.
struct T_F_STARRV {
    int descriptor = -1;

    // One probe or re-read: the move and the read of one whole record, checked. Inline, so a
    // failure report points at the probe or the re-read that asked for the record.
    records::T_STARRV read_record(std::int64_t record_number) const {
        records::RvRecordBytes bytes;
        read_record_at(descriptor, record_number, records::rv_record_size, bytes.data());
        return records::decode_star_rv(bytes.data());
    }
};

}  // namespace kestran
