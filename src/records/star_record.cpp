/*
 * Turns the 39 bytes of a star record into a struct and back through one shared set of offsets.
 * Values pass through unscaled, and the flags are carried along without being consulted, so a
 * caller must test a field's flag before trusting its number.
 */
#include "records/star_record.h"

#include <bit>

#include "records/little_endian.h"

namespace kestran::records {

T_STAR decode_star(const unsigned char* bytes) {
    T_STAR star;
    star.SOURCE_ID = load_u64(bytes + star_offset::SOURCE_ID);
    star.RA = load_f64(bytes + star_offset::RA);
    star.DEC = load_f64(bytes + star_offset::DEC);
    star.flags = bytes[star_offset::flags];
    // The small integers stay as stored; a parallax of 123 becomes 12.3 only when its column is
    // written as text.
    star.PARALLAX = load_i16(bytes + star_offset::PARALLAX);
    star.PMRA = load_i16(bytes + star_offset::PMRA);
    star.PMDEC = load_i16(bytes + star_offset::PMDEC);
    star.PHOT_G_MEAN_MAG = load_i16(bytes + star_offset::PHOT_G_MEAN_MAG);
    star.PHOT_BP_MEAN_MAG = load_i16(bytes + star_offset::PHOT_BP_MEAN_MAG);
    star.PHOT_RP_MEAN_MAG = load_i16(bytes + star_offset::PHOT_RP_MEAN_MAG);
    star.INDEX_DEC = load_u16(bytes + star_offset::INDEX_DEC);
    return star;
}

StarRecordBytes encode_star(const T_STAR& star) {
    StarRecordBytes bytes{};
    store_u64(bytes.data() + star_offset::SOURCE_ID, star.SOURCE_ID);
    // Doubles travel as their 64-bit pattern, so decoding gives back the same value.
    store_u64(bytes.data() + star_offset::RA, std::bit_cast<std::uint64_t>(star.RA));
    store_u64(bytes.data() + star_offset::DEC, std::bit_cast<std::uint64_t>(star.DEC));
    bytes[star_offset::flags] = star.flags;
    // The cast wraps modulo 65536: -2 becomes 65534, stored as FE FF, which load_i16 reads back as
    // -2.
    auto store_i16 = [&](int offset, std::int16_t value) {
        store_u16(bytes.data() + offset, static_cast<std::uint16_t>(value));
    };
    store_i16(star_offset::PARALLAX, star.PARALLAX);
    store_i16(star_offset::PMRA, star.PMRA);
    store_i16(star_offset::PMDEC, star.PMDEC);
    store_i16(star_offset::PHOT_G_MEAN_MAG, star.PHOT_G_MEAN_MAG);
    store_i16(star_offset::PHOT_BP_MEAN_MAG, star.PHOT_BP_MEAN_MAG);
    store_i16(star_offset::PHOT_RP_MEAN_MAG, star.PHOT_RP_MEAN_MAG);
    store_u16(bytes.data() + star_offset::INDEX_DEC, star.INDEX_DEC);
    return bytes;
}

}  // namespace kestran::records
