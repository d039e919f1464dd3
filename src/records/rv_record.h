#pragma once
// T_STARRV: one record of the RV file, 24 bytes, little-endian, sorted by SOURCE_ID. Its
// fields and their order are those of records/record_layout.inc; the offsets and the size
// follow from them.
#include <cstddef>
#include <cstdint>

#include "records/record_layout.h"

namespace kestran::records {

struct T_STARRV {
#define KESTRAN_RV_FIELD(NAME, type) type NAME = 0;
#include "records/record_layout.inc"
};

namespace rv_offset {
#define KESTRAN_RV_FIELD(NAME, type) inline constexpr int NAME = offsetof(RvRecordLayout, NAME);
#include "records/record_layout.inc"
}  // namespace rv_offset

T_STARRV decode_star_rv(const unsigned char* bytes);
RvRecordBytes encode_star_rv(const T_STARRV& record);

}  // namespace kestran::records
