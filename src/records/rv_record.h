#pragma once
// T_STARRV: one record of the RV file, 24 bytes, little-endian, sorted by SOURCE_ID.
#include <array>
#include <cstdint>

namespace kestran::records {

inline constexpr int rv_record_size = 24;
using RvRecordBytes = std::array<unsigned char, rv_record_size>;

struct T_STARRV {
    std::uint64_t SOURCE_ID = 0;
    float RV = 0;
    float TEFF = 0;
    float RADIUS = 0;
    float LUMINOSITY = 0;
};

namespace rv_offset {
inline constexpr int SOURCE_ID = 0;
inline constexpr int RV = 8;
inline constexpr int TEFF = 12;
inline constexpr int RADIUS = 16;
inline constexpr int LUMINOSITY = 20;
}  // namespace rv_offset

T_STARRV decode_star_rv(const unsigned char* bytes);
RvRecordBytes encode_star_rv(const T_STARRV& record);

}  // namespace kestran::records
