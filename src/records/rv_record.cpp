/*
 * Turns the 24 bytes of an RV record into a struct and back, both ways through the same offsets,
 * so one undoes the other.
 */
#include "records/rv_record.h"

#include <bit>

#include "records/little_endian.h"

namespace kestran::records {

T_STARRV decode_star_rv(const unsigned char* bytes) {
    T_STARRV record;
    // The conversions are listed by hand: a field added to the layout list but not here would keep
    // its default of 0 after decoding.
    record.SOURCE_ID = load_u64(bytes + rv_offset::SOURCE_ID);
    record.RV = load_f32(bytes + rv_offset::RV);
    record.TEFF = load_f32(bytes + rv_offset::TEFF);
    record.RADIUS = load_f32(bytes + rv_offset::RADIUS);
    record.LUMINOSITY = load_f32(bytes + rv_offset::LUMINOSITY);
    return record;
}

RvRecordBytes encode_star_rv(const T_STARRV& record) {
    RvRecordBytes bytes{};
    store_u64(bytes.data() + rv_offset::SOURCE_ID, record.SOURCE_ID);
    // The single's bit pattern is stored, not its rounded value, so no precision is lost.
    store_u32(bytes.data() + rv_offset::RV, std::bit_cast<std::uint32_t>(record.RV));
    store_u32(bytes.data() + rv_offset::TEFF, std::bit_cast<std::uint32_t>(record.TEFF));
    store_u32(bytes.data() + rv_offset::RADIUS, std::bit_cast<std::uint32_t>(record.RADIUS));
    store_u32(bytes.data() + rv_offset::LUMINOSITY,
              std::bit_cast<std::uint32_t>(record.LUMINOSITY));
    return bytes;
}

}  // namespace kestran::records
