#pragma once
// How each harness reads its input; the corpus seeding tool writes by the same layouts.
#include <cstddef>
#include <cstdint>

namespace kestran::fuzz {

// number_text: the first 8 bytes, little-endian, are the 64-bit pattern; missing bytes are 0.
// Its halves and quarters also serve as single patterns and as stored 16-bit values. A 9th
// byte, when there is one, replaces the double's biased exponent, so that most inputs land
// where the texts change: 0-63 give 1024-1087 (2 <= |x| < 2^65, the exact band 4 to 2^64
// and both its ends), 64-127 give 0-63 (subnormals and the smallest normals), 128-191 give
// 2047 down to 1984 (NaN, infinities, the largest values), 192-255 give 991-1054 (around 1).
namespace number_text_input {
inline constexpr int pattern_bytes = 8;
constexpr std::uint64_t with_exponent_moved(std::uint64_t bits, std::uint8_t selector) {
    const int v = selector;
    const int biased = v < 64    ? 1024 + v
                       : v < 128 ? v - 64
                       : v < 192 ? 2047 - (v - 128)
                                 : 991 + (v - 192);
    return (bits & ~(std::uint64_t{0x7FF} << 52)) | std::uint64_t(biased) << 52;
}
}  // namespace number_text_input

// conversion: byte 0 options; bytes 1-2 the star file's length (little-endian, cut to what
// follows); then the star file; every byte after it is the RV file.
namespace conversion_input {
inline constexpr std::uint8_t rv_file_exists = 0x01;
// Sorts the RV records by identifier, so that the lookup meets the order it relies on.
inline constexpr std::uint8_t sort_rv_file = 0x02;
// Each star takes the identifier of RV record (INDEX_DEC mod count), so that lookups hit.
inline constexpr std::uint8_t star_ids_from_rv = 0x04;
// With all five high bits of the options set, the star file is put behind 1,676 + (length
// mod 8) records of zero bytes, so that its records meet the end of the reader's 65,520-byte
// (1,680-record) buffer. The zero records keep such a run cheap: their texts take no digits.
inline constexpr std::uint8_t behind_a_full_buffer = 0xF8;
inline constexpr std::size_t zero_records_before(std::size_t star_length) {
    return 1'676 + star_length % 8;
}
}  // namespace conversion_input

// engine: byte 0 options; byte 1 the jobs (mod 9: 0 to 8) and the block size (/ 9, mod the
// choices); byte 2 the part (bits 0-2: N - 1, the rest mod N: K - 1); bytes 3-4 the star
// file's length (little-endian, cut to what follows); then the star file; every byte after it
// is the RV file.
namespace engine_input {
inline constexpr std::uint8_t rv_file_exists = 0x01;
// The RV file is named by --rv (present or not), not found as TESKAR_RV.data.
inline constexpr std::uint8_t rv_named = 0x02;
// As in conversion_input: records sorted by identifier; stars take identifiers of RV records.
inline constexpr std::uint8_t sort_rv_file = 0x04;
inline constexpr std::uint8_t star_ids_from_rv = 0x08;
inline constexpr std::uint8_t quiet = 0x10;
inline constexpr std::uint8_t with_part = 0x20;
// Bits 6-7: the spelling of the jobs option, --jobs N, -j N or --jobs=N (3 is --jobs N).
inline constexpr int spelling_shift = 6;
inline constexpr int most_jobs = 8;
// Records per block (or smallest part) that the engine is told; 0 leaves it unset.
inline constexpr int block_records[] = {1, 2, 3, 5, 0};
inline constexpr int most_parts = 8;
constexpr std::uint8_t jobs_byte(int jobs, int block_choice) {
    return static_cast<std::uint8_t>(block_choice * (most_jobs + 1) + jobs);
}
constexpr std::uint8_t part_byte(int k, int n) {
    return static_cast<std::uint8_t>((k - 1) << 3 | (n - 1));
}
}  // namespace engine_input

// rv_lookup: byte 0 mode.
// Listed identifiers: bytes 1-8 the sought identifier, then the identifiers, 8 bytes each.
// Made-up file (mode & made_up_file): bytes 1-8 the record count (signed; counts above 2^40
// are taken mod 2^40), 9-16 the first identifier, 17-24 the step, 25-28 how many records share
// each identifier, 29-36 the sought identifier; record n carries first + (n / run) * step.
namespace rv_lookup_input {
inline constexpr std::uint8_t made_up_file = 0x01;
inline constexpr std::uint8_t sort_listed = 0x02;
// The sought identifier is the one of record (bytes 1-8 or 29-36 mod count) ...
inline constexpr std::uint8_t seek_a_record = 0x04;
// ... plus one, a near miss.
inline constexpr std::uint8_t plus_one = 0x08;
inline constexpr std::int64_t largest_made_up_count = std::int64_t{1} << 40;
}  // namespace rv_lookup_input

// stream_reader and rv_scan read a stream from standard input in pieces: after their own
// leading bytes, one byte n (mod most_sizes) and n piece sizes of a byte each, 0 standing for
// largest_piece; the sizes are cycled, none is the one largest piece. Every byte after them
// is the stream. The largest piece still fits the room a reader asks for after keeping a
// partial record, so no read is ever handed less than a whole piece.
namespace pieced_input {
inline constexpr int most_sizes = 16;
inline constexpr std::size_t largest_piece = 60'000;
}  // namespace pieced_input

// stream_reader: the pieced layout alone; the stream is the star file.

// rv_scan: byte 0 options, then the pieced layout; the stream is the RV file.
namespace rv_scan_input {
// Sorts the whole records by identifier (the partial record stays last), so that files in
// order, with and without duplicates, are common.
inline constexpr std::uint8_t sort_records = 0x01;
// Then gives every third record the identifier of the one before it: duplicates in order.
inline constexpr std::uint8_t duplicate_neighbours = 0x02;
// Drops the partial record at the end.
inline constexpr std::uint8_t whole_records_only = 0x04;
}  // namespace rv_scan_input

}  // namespace kestran::fuzz
