/*
 * Converts between raw record bytes and fixed-width numbers. Wider loads are built from narrower
 * ones, and signed and floating-point loads reinterpret the bits of the unsigned load of the same
 * width. Nothing checks a length, so the caller must provide as many bytes as the type is wide.
 */
#pragma once
// Fields are picked out of a record's bytes one by one, least significant byte first, so the
// decoding holds on any host and at any alignment.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kestran::records {

inline std::uint16_t load_u16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t load_u32(const unsigned char* bytes) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline std::uint64_t load_u64(const unsigned char* bytes) {
    return static_cast<std::uint64_t>(load_u32(bytes)) |
           (static_cast<std::uint64_t>(load_u32(bytes + 4)) << 32);
}

inline std::int16_t load_i16(const unsigned char* bytes) {
    // Bytes FF FF load as 65535 and become -1.
    return static_cast<std::int16_t>(load_u16(bytes));
}

inline float load_f32(const unsigned char* bytes) {
    return std::bit_cast<float>(load_u32(bytes));
}

inline double load_f64(const unsigned char* bytes) {
    return std::bit_cast<double>(load_u64(bytes));
}

inline void store_u16(unsigned char* bytes, std::uint16_t value) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

inline void store_u32(unsigned char* bytes, std::uint32_t value) {
    // For 0x12345678 the bytes written are 78, 56, 34, 12.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void store_u64(unsigned char* bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace kestran::records
