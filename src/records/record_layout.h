#pragma once
// The two records as they lie in the file, packed, field by field from record_layout.inc: the
// offsets of their fields and their sizes are those of these structs. T_STAR and T_STARRV
// (star_record.h, rv_record.h) are what the fields are decoded into.
#include <array>
#include <cstdint>

namespace kestran::records {

#pragma pack(push, 1)
struct StarRecordLayout {
#define KESTRAN_STAR_FIELD(NAME, type) type NAME;
#include "records/record_layout.inc"
};
struct RvRecordLayout {
#define KESTRAN_RV_FIELD(NAME, type) type NAME;
#include "records/record_layout.inc"
};
#pragma pack(pop)

inline constexpr int star_record_size = sizeof(StarRecordLayout);
inline constexpr int rv_record_size = sizeof(RvRecordLayout);
// What the files are: a change of the list that moves these is a change of format.
static_assert(star_record_size == 39 && rv_record_size == 24);
using StarRecordBytes = std::array<unsigned char, star_record_size>;
using RvRecordBytes = std::array<unsigned char, rv_record_size>;

}  // namespace kestran::records
