/*
 * Checks that star records of 39 bytes and radial-velocity records of 24 bytes are decoded field
 * by field from little-endian bytes, and that encoding the result gives the same bytes back. The
 * inputs are mostly counting patterns, so an expected constant shows which offsets a field was
 * read from. Further tests cover unaligned input, extreme values, the flag bits and the
 * single-precision quotients taken from the raw integers.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "records/rv_record.h"
#include "records/star_record.h"
#include "support/int16_quotients.h"

namespace {

using namespace kestran::records;
using kestran::testing::magnitude_quotient;
using kestran::testing::parallax_quotient;

// A record whose every byte differs, so a field read at a wrong offset or in the wrong byte
// order shows.
std::array<unsigned char, 39> counting_bytes() {
    // Left uninitialised because the loop sets all 39 bytes, from 0xA0 to 0xC6; each byte is 0xA0
    // plus its own offset.
    std::array<unsigned char, 39> bytes;
    for (int i = 0; i < 39; ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i);
    return bytes;
}

TEST(StarRecord, FieldsAtTheirOffsetsLittleEndian) {
    const auto bytes = counting_bytes();
    const T_STAR star = decode_star(bytes.data());
    EXPECT_EQ(star.SOURCE_ID, 0xA7A6A5A4A3A2A1A0u);
    // Comparing bit patterns keeps the offsets readable and avoids any floating-point rounding in
    // the check.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(star.RA), 0xAFAEADACABAAA9A8u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(star.DEC), 0xB7B6B5B4B3B2B1B0u);
    EXPECT_EQ(star.flags, 0xB8);
    // The field is signed, so 0xBAB9 reads as -17735; without the cast it would not equal the
    // positive constant 47801. Its low byte 0xB9 stands at offset 25.
    EXPECT_EQ(static_cast<std::uint16_t>(star.PARALLAX), 0xBAB9);
    EXPECT_EQ(static_cast<std::uint16_t>(star.PMRA), 0xBCBB);
    EXPECT_EQ(static_cast<std::uint16_t>(star.PMDEC), 0xBEBD);
    EXPECT_EQ(static_cast<std::uint16_t>(star.PHOT_G_MEAN_MAG), 0xC0BF);
    EXPECT_EQ(static_cast<std::uint16_t>(star.PHOT_BP_MEAN_MAG), 0xC2C1);
    EXPECT_EQ(static_cast<std::uint16_t>(star.PHOT_RP_MEAN_MAG), 0xC4C3);
    EXPECT_EQ(star.INDEX_DEC, 0xC6C5);
    EXPECT_EQ(encode_star(star), bytes);
}

TEST(StarRecord, DecodesFromAnyAlignment) {
    // One byte longer than a record, so that the record can start at offset 1.
    std::array<unsigned char, 40> shifted{};
    const auto bytes = counting_bytes();
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
    EXPECT_EQ(encode_star(decode_star(shifted.data() + 1)), bytes);
}

TEST(StarRecord, SignedAndUnsignedExtremes) {
    // Zeros matter here: bytes 27 and 33 stay 0 as the low halves of the two values of -32768.
    std::array<unsigned char, 39> bytes{};
    for (int i = 0; i < 8; ++i) bytes[i] = 0xFF;
    bytes[25] = 0xF1;  // parallax -15
    bytes[26] = 0xFF;
    bytes[28] = 0x80;  // PMRA -32768
    bytes[31] = 0xFF;  // G magnitude 32767
    bytes[32] = 0x7F;
    bytes[34] = 0x80;  // BP magnitude -32768
    const T_STAR star = decode_star(bytes.data());
    EXPECT_EQ(star.SOURCE_ID, 18446744073709551615u);
    EXPECT_EQ(star.PARALLAX, -15);
    EXPECT_EQ(parallax_quotient(star.PARALLAX), -1.5f);
    EXPECT_EQ(star.PMRA, -32768);
    // Widening a float to double is exact, so the literal pins down the very single that 32767 /
    // 1000 rounds to.
    EXPECT_EQ(static_cast<double>(magnitude_quotient(star.PHOT_G_MEAN_MAG)), 32.766998291015625);
    EXPECT_EQ(static_cast<double>(magnitude_quotient(star.PHOT_BP_MEAN_MAG)), -32.768001556396484);
}

// The division is made in single precision: the quotient is the single nearest, not the double.
TEST(StarRecord, MagnitudeDividedInSinglePrecision) {
    EXPECT_EQ(static_cast<double>(magnitude_quotient(12345)), 12.345000267028809);
    EXPECT_NE(static_cast<double>(magnitude_quotient(12345)), 12.345);
}

TEST(StarRecord, FlagBits) {
    T_STAR star;
    // The six low bits are set here and only the two high ones below, so each named flag is seen
    // both present and absent.
    star.flags = 0x3F;
    for (std::uint8_t flag :
         {IDPARALLAX, IDPMRA, IDPMDEC, HASRV, IDPHOT_BP_MEAN_MAG, IDPHOT_RP_MEAN_MAG})
        EXPECT_TRUE(star.has(flag));
    EXPECT_FALSE(star.has(IDNULL1));
    star.flags = 0xC0;
    for (std::uint8_t flag :
         {IDPARALLAX, IDPMRA, IDPMDEC, HASRV, IDPHOT_BP_MEAN_MAG, IDPHOT_RP_MEAN_MAG})
        EXPECT_FALSE(star.has(flag));
}

TEST(RvRecord, FieldsAtTheirOffsetsLittleEndian) {
    std::array<unsigned char, 24> bytes;
    // Byte values are 0x10 plus the offset: RV at offset 8 therefore starts with 0x18, its lowest
    // byte.
    for (int i = 0; i < 24; ++i) bytes[i] = static_cast<unsigned char>(0x10 + i);
    const T_STARRV rv = decode_star_rv(bytes.data());
    EXPECT_EQ(rv.SOURCE_ID, 0x1716151413121110u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rv.RV), 0x1B1A1918u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rv.TEFF), 0x1F1E1D1Cu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rv.RADIUS), 0x23222120u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rv.LUMINOSITY), 0x27262524u);
    EXPECT_EQ(encode_star_rv(rv), bytes);
}

}  // namespace
