#pragma once
// T_STAR: one star of the star file, 39 bytes, bit-packed, little-endian.
//
// The names are the record format's own, kept so that the code reads against the format's
// description. A glossary: T_STAR a star record; T_STARRV an RV record (rv_record.h);
// T_F_STARRV the RV file of such records, F_RV_EXIST whether there is one (rv_file.h); ETOILE
// ("star") the record being converted; a flag ID<field> says the field holds a value, HASRV
// that the RV file should hold the star; INDEX_DEC, IDNULL1 and IDNULL2 are read and not shown.
#include <array>
#include <cstdint>

namespace kestran::records {

inline constexpr int star_record_size = 39;
using StarRecordBytes = std::array<unsigned char, star_record_size>;

// Masks of the flag byte; a clear bit means the field it governs holds no value.
inline constexpr std::uint8_t IDPARALLAX = 0x01;
inline constexpr std::uint8_t IDPMRA = 0x02;
inline constexpr std::uint8_t IDPMDEC = 0x04;
inline constexpr std::uint8_t HASRV = 0x08;
inline constexpr std::uint8_t IDPHOT_BP_MEAN_MAG = 0x10;
inline constexpr std::uint8_t IDPHOT_RP_MEAN_MAG = 0x20;
inline constexpr std::uint8_t IDNULL1 = 0x40;
inline constexpr std::uint8_t IDNULL2 = 0x80;

struct T_STAR {
    std::uint64_t SOURCE_ID = 0;
    double RA = 0;
    double DEC = 0;
    std::uint8_t flags = 0;
    std::int16_t PARALLAX = 0;
    std::int16_t PMRA = 0;
    std::int16_t PMDEC = 0;
    std::int16_t PHOT_G_MEAN_MAG = 0;
    std::int16_t PHOT_BP_MEAN_MAG = 0;
    std::int16_t PHOT_RP_MEAN_MAG = 0;
    std::uint16_t INDEX_DEC = 0;

    bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
};

// Byte offsets inside the 39 bytes; the 16-bit fields sit at odd offsets.
namespace star_offset {
inline constexpr int SOURCE_ID = 0;
inline constexpr int RA = 8;
inline constexpr int DEC = 16;
inline constexpr int flags = 24;
inline constexpr int PARALLAX = 25;
inline constexpr int PMRA = 27;
inline constexpr int PMDEC = 29;
inline constexpr int PHOT_G_MEAN_MAG = 31;
inline constexpr int PHOT_BP_MEAN_MAG = 33;
inline constexpr int PHOT_RP_MEAN_MAG = 35;
inline constexpr int INDEX_DEC = 37;
}  // namespace star_offset

T_STAR decode_star(const unsigned char* bytes);
StarRecordBytes encode_star(const T_STAR& star);

}  // namespace kestran::records
