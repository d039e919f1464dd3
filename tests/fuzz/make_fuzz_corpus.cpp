// Writes the seed corpus of the harnesses: edge values of every field, the lookup's awkward
// files (unsigned order around 2^63, duplicates, out of order, one below a power of two),
// made-up files of up to 2^40 records, and streams cut into pieces across their records.
// Usage: make_fuzz_corpus DIR  (writes DIR/number_text, DIR/conversion, DIR/engine,
// DIR/rv_lookup, DIR/stream_reader, DIR/rv_scan)
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "input_layouts.h"
#include "records/rv_record.h"
#include "records/star_record.h"
#include "support/plain_star.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kestran::records::T_STAR;
using kestran::records::T_STARRV;
namespace fs = std::filesystem;
using namespace kestran::fuzz;

// Read as a signed number this pattern is the smallest 64-bit integer, so two_63 - 1 and two_63
// change places between signed and unsigned order. Pairs of identifiers on both sides of it tell
// the two comparisons apart.
constexpr std::uint64_t two_63 = std::uint64_t{1} << 63;
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// Set once by main before the seed functions run; write_seed builds its paths from it.
fs::path corpus_root;

// Creates the harness directory on demand, then writes the bytes unchanged. Names must be unique
// within a harness, because trunc replaces a seed written earlier under the same name.
void write_seed(const char* harness, const std::string& name, const Bytes& bytes) {
    const fs::path dir = corpus_root / harness;
    fs::create_directories(dir);
    std::ofstream file(dir / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Appends the lowest byte_count bytes of value, lowest first, and drops the rest: 234 in 2 bytes
// becomes EA 00. byte_count may be at most 8, since a shift by 64 or more is undefined.
void append_le(Bytes& bytes, std::uint64_t value, int byte_count) {
    for (int i = 0; i < byte_count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t double_bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}
std::uint32_t single_bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}
double double_of(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}
float single_of(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// --- number_text: one 64-bit pattern; its halves are singles, its quarters 16-bit values.
void number_text_seeds() {
    // Writes exactly 8 bytes, so the harness finds no ninth byte and uses the pattern with its
    // exponent as given.
    auto seed = [](const std::string& name, std::uint64_t bits) {
        Bytes bytes;
        append_le(bytes, bits, number_text_input::pattern_bytes);
        write_seed("number_text", name, bytes);
    };
    // The first argument lands in bits 32-63 and the second in bits 0-31, so the seed names below
    // list the high half first.
    auto singles = [](std::uint32_t high, std::uint32_t low) {
        return std::uint64_t{high} << 32 | low;
    };
    seed("zero", 0);
    // The same bits are -0.0 as a double, 2^63 as an unsigned integer and -2^63 as a signed one.
    seed("negative_zero_and_2_63", two_63);
    seed("largest_u64_and_nan", max_u64);
    seed("largest_i64_and_nan", two_63 - 1);
    seed("positive_infinity", 0x7FF0000000000000);
    seed("negative_infinity", 0xFFF0000000000000);
    seed("quiet_nan", 0x7FF8000000000000);
    seed("signalling_nan_negative", 0xFFF0000000000001);
    seed("smallest_subnormal", 1);
    seed("largest_subnormal", 0x000FFFFFFFFFFFFF);
    seed("smallest_normal", 0x0010000000000000);
    seed("largest_finite", 0x7FEFFFFFFFFFFFFF);
    seed("four", double_bits(4.0));
    // Taking 1 from the pattern of a positive double gives the next double towards zero. 4.0 is
    // 0x4010000000000000, so this is 0x400FFFFFFFFFFFFF, with biased exponent 1024: just outside
    // the band that is checked digit by digit, while 4.0 is its first value.
    seed("below_four", double_bits(4.0) - 1);
    seed("two_64", double_bits(18446744073709551616.0));
    seed("below_two_64", double_bits(18446744073709551616.0) - 1);
    // An integer part of 20 digits, more than the 17 shown, so the exact check takes its branch
    // that divides by a power of ten, here 10^3.
    seed("between_1e19_and_2_64", double_bits(1.5e19));
    // This is 100 + 2^-15, which has exactly 18 significant digits ending in 125. Rounding to 17
    // is a true tie, and the even neighbour ends in 12: 1.0000003051757812E+002.
    seed("tie_to_even_100", double_bits(100.000030517578125));
    // Biased exponent 0x400 puts this pattern and the next in [2, 4), below the exact band, so the
    // harness holds their digits only to its closeness limit.
    seed("scaled_tie_3_44", 0x400B8B137A350200);
    seed("scaled_2_46", 0x4003AE343C1EA0BE);
    seed("1e21", double_bits(1e21));
    seed("point_one", double_bits(0.1));
    seed("largest_below_360", double_bits(360.0) - 1);
    seed("singles_largest_smallest", singles(0x7F7FFFFF, 0x00000001));
    // 1.03125 is 33/32 and exact as a single, so with four decimals it lies halfway between 1.0312
    // and 1.0313. Both signs are tried.
    seed("singles_tie_1_03125", singles(single_bits(1.03125f), single_bits(-1.03125f)));
    // The second value shows why two roundings differ from one. 2319.808349609375 is 2319.808350
    // at 10 digits, which is then a tie at four decimals, while rounding it directly gives
    // 2319.8083.
    seed("singles_two_roundings",
         singles(single_bits(463160.53125f), single_bits(2319.808349609375f)));
    // Both lie just under half a unit of the fourth decimal: 46.62314987 is 0.4987 units above
    // 46.6231. Rounding it up is 0.5013 units off, which still fits the 0.503 units that
    // check_fixed allows.
    seed("singles_look_ahead",
         singles(single_bits(46.623149871826171875f), single_bits(3.6806499958038330078125f)));
    // The same near half at the other decimals: 4443.10498 is 0.498 units above 4443.10 with two
    // decimals, and 582.760498 is 0.498 units above 582.760 with three.
    seed("singles_look_ahead_teff_radius",
         singles(single_bits(4443.10498046875f), single_bits(582.760498046875f)));
    // With four decimals 9.99996 rounds up through all its digits to 10.0000, so the integer part
    // gains a digit. 0.005f is stored slightly below 0.005, next to a tie at two decimals.
    seed("singles_carry_to_ten_and_0_005",
         singles(single_bits(9.9999599456787109375f), single_bits(0.005f)));
    seed("singles_nan_infinity", singles(0x7FC00000, 0xFF800000));
    // -0.00004 rounds to zero at four decimals, yet the harness requires the text of a negative
    // value to keep its minus sign.
    seed("singles_negative_tiny", singles(single_bits(-0.00004f), 0x80000001));
    // Like seed, with the selector as a ninth byte. The harness then replaces the biased exponent
    // in bits and keeps only its sign and fraction.
    auto moved = [](const std::string& name, std::uint64_t bits, std::uint8_t selector) {
        Bytes bytes;
        append_le(bytes, bits, number_text_input::pattern_bytes);
        bytes.push_back(selector);
        write_seed("number_text", name, bytes);
    };
    moved("moved_to_band_bottom", 0x5555555555555555, 1);    // [4, 8)
    moved("moved_to_band_top", 0xAAAAAAAAAAAAAAAA, 62);      // [2^63, 2^64)
    moved("moved_just_above_band", 0x0123456789ABCDEF, 63);  // [2^64, 2^65)
    moved("moved_to_subnormal", 0xFEDCBA9876543210, 64);     // biased exponent 0
    moved("moved_near_one", 0x3333333333333333, 224);        // around 1
    // From the low quarter up, the 16-bit values are -32768, 32767, -1 and 1.
    seed("int16_extremes", 0x0001FFFF7FFF8000);
    // 0x3039 is 12345 and 0xCFC7 is -12345, so both signs of one value are checked.
    seed("int16_12345", 0x3039CFC73039CFC7);
}

// --- conversion: options, star file length, star file, RV file.
Bytes star_file(std::initializer_list<T_STAR> stars) {
    // Records are joined without header or padding, 39 bytes each, so a reader can find them only
    // by counting from the start.
    Bytes bytes;
    for (const T_STAR& star : stars) {
        const auto record = kestran::records::encode_star(star);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

Bytes rv_file(std::initializer_list<T_STARRV> records) {
    Bytes bytes;
    for (const T_STARRV& record : records) {
        const auto encoded = kestran::records::encode_star_rv(record);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    return bytes;
}

// The tests' plain star, flagged as having RV data unless told otherwise.
T_STAR star(std::uint64_t id, std::uint8_t flags = 0x3F) {
    // The flags are the only field changed here; callers that need other edge values set them on
    // the returned copy.
    T_STAR s = kestran::testing::plain_star(id);
    s.flags = flags;
    return s;
}

// Only the identifier must be given. Lookup seeds vary that alone, and the duplicate seed also
// varies v to make records with one identifier distinguishable.
T_STARRV rv(std::uint64_t id, float v = 12.5f, float teff = 5778.0f, float radius = 1.0f,
            float luminosity = 1.0f) {
    return {id, v, teff, radius, luminosity};
}

void conversion_seed(const std::string& name, std::uint8_t options, const Bytes& stars,
                     const Bytes& rvs) {
    // The braces make a vector holding the one byte options; parentheses would make a vector of
    // that many zero bytes.
    Bytes bytes{options};
    // The length has 2 bytes, so stars must stay below 65,536 bytes. A longer file would have its
    // length wrap, and the harness would take the excess as the start of the RV file.
    append_le(bytes, stars.size(), 2);
    bytes.insert(bytes.end(), stars.begin(), stars.end());
    bytes.insert(bytes.end(), rvs.begin(), rvs.end());
    write_seed("conversion", name, bytes);
}

void conversion_seeds() {
    namespace o = conversion_input;
    conversion_seed("nothing", 0, {}, {});
    // One byte short of a 39-byte star record, so the file holds no whole record at all.
    conversion_seed("star_file_38_bytes", o::rv_file_exists, Bytes(38, 0xAB), rv_file({rv(7)}));
    conversion_seed("one_star_no_rv_file", 0, star_file({star(7)}), {});
    conversion_seed("one_star_found", o::rv_file_exists, star_file({star(7)}), rv_file({rv(7)}));
    // 0xC0 sets just the two bits that 0x3F leaves clear, and 0xFF sets all eight. The three stars
    // share an identifier that the RV file has, so only their flags differ.
    conversion_seed("flags_00_c0_ff", o::rv_file_exists,
                    star_file({star(7, 0x00), star(7, 0xC0), star(7, 0xFF)}), rv_file({rv(7)}));
    T_STAR low = star(1);
    // -32768 has no positive counterpart in 16 bits, so code that negates the stored value must
    // widen it first.
    low.PARALLAX = low.PMRA = low.PMDEC = low.PHOT_G_MEAN_MAG = low.PHOT_BP_MEAN_MAG =
        low.PHOT_RP_MEAN_MAG = -32768;
    low.INDEX_DEC = 0xFFFF;
    T_STAR high = star(2);
    high.PARALLAX = high.PMRA = high.PMDEC = high.PHOT_G_MEAN_MAG = high.PHOT_BP_MEAN_MAG =
        high.PHOT_RP_MEAN_MAG = 32767;
    T_STAR minus_one = star(3);
    minus_one.PARALLAX = minus_one.PHOT_G_MEAN_MAG = minus_one.PHOT_BP_MEAN_MAG =
        minus_one.PHOT_RP_MEAN_MAG = -1;
    conversion_seed("int16_extremes", 0, star_file({low, high, minus_one}), {});
    conversion_seed("ids_around_2_63_unsigned_order", o::rv_file_exists,
                    star_file({star(0), star(two_63 - 1), star(two_63), star(max_u64)}),
                    rv_file({rv(0), rv(two_63 - 1), rv(two_63), rv(max_u64)}));
    // As signed numbers 2^63 comes before 2^63 - 1, but as unsigned ones the file is out of order.
    // A lookup that compared signed values would behave differently here.
    conversion_seed("rv_in_signed_order", o::rv_file_exists,
                    star_file({star(two_63 - 1), star(two_63)}),
                    rv_file({rv(two_63), rv(two_63 - 1)}));
    // The four records differ in their first value, so the output shows which of the duplicates
    // was taken.
    conversion_seed("rv_duplicates", o::rv_file_exists, star_file({star(7)}),
                    rv_file({rv(7, 1.0f), rv(7, 2.0f), rv(7, 3.0f), rv(7, 4.0f)}));
    conversion_seed("rv_out_of_order", o::rv_file_exists, star_file({star(1), star(9)}),
                    rv_file({rv(9), rv(1)}));
    // The three stars cover a NaN with a payload and an infinity, the smallest subnormal and
    // negative zero, and the largest finite double beside one of the number_text patterns.
    T_STAR odd_positions = star(11);
    odd_positions.RA = double_of(0x7FF8000000000001);
    odd_positions.DEC = -std::numeric_limits<double>::infinity();
    T_STAR tiny_positions = star(12);
    tiny_positions.RA = std::numeric_limits<double>::denorm_min();
    tiny_positions.DEC = -0.0;
    T_STAR huge_positions = star(13);
    huge_positions.RA = std::numeric_limits<double>::max();
    huge_positions.DEC = double_of(0x400B8B137A350200);
    conversion_seed("ra_dec_nan_infinity_subnormal", 0,
                    star_file({odd_positions, tiny_positions, huge_positions}), {});
    conversion_seed("rv_value_edges", o::rv_file_exists, star_file({star(1), star(2), star(3)}),
                    rv_file({rv(1, single_of(0x7FC00000), -0.0f,
                                std::numeric_limits<float>::infinity(), single_of(1)),
                             rv(2, -0.0f, -1.0f, 0.0f, single_of(0xFFC00000)),
                             rv(3, std::numeric_limits<float>::max(), 1.03125f, 582.760498046875f,
                                4443.10498046875f)}));
    // The tails of 5 and 7 bytes are shorter than a star record (39 bytes) and an RV record (24
    // bytes), so each file ends in a partial record.
    Bytes stars_with_tail = star_file({star(1), star(2)});
    stars_with_tail.insert(stars_with_tail.end(), {1, 2, 3, 4, 5});
    Bytes rvs_with_tail = rv_file({rv(1), rv(2), rv(3)});
    rvs_with_tail.insert(rvs_with_tail.end(), {9, 9, 9, 9, 9, 9, 9});
    conversion_seed("trailing_partial_records", o::rv_file_exists, stars_with_tail, rvs_with_tail);
    // The option says that the file exists while no bytes follow, which gives an RV file of length
    // 0 and not an absent one. The next seed is one byte short of a record.
    conversion_seed("rv_file_empty", o::rv_file_exists, star_file({star(7)}), {});
    conversion_seed("rv_file_23_bytes", o::rv_file_exists, star_file({star(7)}), Bytes(23, 7));
    // INDEX_DEC chooses the RV record by position, so the identifier 0 given here is replaced. In
    // sorted order the five identifiers are 10, 30, 50, 2^63 and the largest, so positions 1 and 4
    // there are 30 and the largest.
    T_STAR pick_second = star(0);
    pick_second.INDEX_DEC = 1;
    T_STAR pick_fifth = star(0);
    pick_fifth.INDEX_DEC = 4;
    conversion_seed("sorted_and_ids_from_rv",
                    o::rv_file_exists | o::sort_rv_file | o::star_ids_from_rv,
                    star_file({pick_second, pick_fifth}),
                    rv_file({rv(50), rv(two_63), rv(10), rv(max_u64), rv(30)}));
    // Seven is one below a power of two. The stars ask for the last record, the first, and 45,
    // which falls between 40 and 50.
    conversion_seed("seven_rv_records_last", o::rv_file_exists,
                    star_file({star(70), star(10), star(45)}),
                    rv_file({rv(10), rv(20), rv(30), rv(40), rv(50), rv(60), rv(70)}));
    // Star records 1,678 to 1,683 (the length, 234, is 2 mod 8): across the reader's buffer end.
    conversion_seed("behind_a_full_read_buffer", o::rv_file_exists | o::behind_a_full_buffer,
                    star_file({star(7), star(8, 0x08), star(two_63), star(9, 0x3F), star(7, 0xFF),
                               star(max_u64)}),
                    rv_file({rv(7), rv(8), rv(two_63)}));
    // Identifiers 3 to 192 in steps of 3. The stars below ask for the first, the last, one inside
    // (96) and one in a gap (4), and with other flags for one below all (0) and one above all
    // (193).
    Bytes many;
    for (std::uint64_t id = 1; id <= 64; ++id) {
        const auto encoded =
            kestran::records::encode_star_rv(rv(id * 3, static_cast<float>(id) / 7.0f));
        many.insert(many.end(), encoded.begin(), encoded.end());
    }
    conversion_seed(
        "sixty_four_rv_records", o::rv_file_exists,
        star_file({star(3), star(192), star(4), star(96), star(0, 0x08), star(193, 0x08)}), many);
}

// --- engine: options, jobs and block size, part, star file length, star file, RV file.
void engine_seed(const std::string& name, std::uint8_t options, std::uint8_t jobs,
                 std::uint8_t part, const Bytes& stars, const Bytes& rvs) {
    // The same framing as conversion_seed behind three leading bytes, with the same limit of
    // 65,535 bytes on the star file.
    Bytes bytes{options, jobs, part};
    append_le(bytes, stars.size(), 2);
    bytes.insert(bytes.end(), stars.begin(), stars.end());
    bytes.insert(bytes.end(), rvs.begin(), rvs.end());
    write_seed("engine", name, bytes);
}

Bytes numbered_stars(std::uint64_t first_id, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        const auto record =
            kestran::records::encode_star(star(first_id + static_cast<std::uint64_t>(i)));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void engine_seeds() {
    namespace e = engine_input;
    // These are indices into block_records, not record counts. jobs_byte(4, two) is 1 * 9 + 4 =
    // 13, which reads back as 13 mod 9 = 4 jobs and choice 13 / 9 = 1, blocks of two records.
    constexpr int one = 0;  // blocks of one record
    constexpr int two = 1;
    constexpr int three = 2;
    constexpr int unset = 4;
    // Without the with_part option this byte has no effect; by itself it would read as part 1 of
    // 1.
    const std::uint8_t no_part = 0;
    // In unsigned order, with 5 twice. Of the stars 1 to 9 used below, 3, 5 and 8 are found and
    // the others are missed.
    const Bytes rvs = rv_file({rv(3), rv(5), rv(5), rv(8), rv(two_63), rv(max_u64)});
    engine_seed("nothing", 0, e::jobs_byte(2, one), no_part, {}, {});
    engine_seed("one_star_two_jobs", e::rv_file_exists, e::jobs_byte(2, one), no_part,
                star_file({star(5)}), rvs);
    engine_seed("found_and_missed_eight_jobs", e::rv_file_exists, e::jobs_byte(8, one), no_part,
                numbered_stars(1, 9), rvs);
    engine_seed("no_rv_file_flagged_three_jobs", 0, e::jobs_byte(3, two), no_part,
                numbered_stars(1, 7), {});
    engine_seed("named_rv_with_duplicates", e::rv_file_exists | e::rv_named, e::jobs_byte(4, one),
                no_part, numbered_stars(2, 8), rvs);
    engine_seed("named_rv_out_of_order", e::rv_file_exists | e::rv_named, e::jobs_byte(2, one),
                no_part, numbered_stars(2, 4), rv_file({rv(9), rv(1)}));
    // The option names an RV file that does not exist, unlike no_rv_file_flagged_three_jobs, where
    // none is named.
    engine_seed("named_rv_missing", e::rv_named, e::jobs_byte(2, one), no_part,
                numbered_stars(1, 3), {});
    // Stars 100 to 105 are all flagged, but none of their identifiers is in rvs.
    engine_seed("another_catalogues_rv", e::rv_file_exists, e::jobs_byte(3, one), no_part,
                numbered_stars(100, 6), rvs);
    // part_byte(2, 3) is 1 << 3 | 2 = 10: the low three bits give N = 3, the rest gives K = 2.
    engine_seed("part_2_of_3_four_jobs", e::rv_file_exists | e::with_part, e::jobs_byte(4, two),
                e::part_byte(2, 3), numbered_stars(1, 10), rvs);
    Bytes trailing = numbered_stars(1, 5);
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7});
    // Part 2 of 2 reaches the end of the file, where the 7 stray bytes are. The next seed meets
    // the same tail without a part.
    engine_seed("trailing_bytes_last_part_quiet", e::rv_file_exists | e::with_part | e::quiet,
                e::jobs_byte(2, one), e::part_byte(2, 2), trailing, rvs);
    engine_seed("trailing_bytes_whole", e::rv_file_exists, e::jobs_byte(5, three), no_part,
                trailing, rvs);
    // Two records cannot fill eight parts, so at least six of them are empty.
    engine_seed("a_part_without_a_record", e::with_part, e::jobs_byte(8, one), e::part_byte(3, 8),
                numbered_stars(1, 2), {});
    // The shift binds tighter than the bitwise or, so this sets bits 6-7 to 1, the -j N spelling.
    // The next seed sets them to 2, for --jobs=N, with N = 0.
    engine_seed("one_job_spelled_j", e::rv_file_exists | 1 << e::spelling_shift,
                e::jobs_byte(1, one), no_part, numbered_stars(3, 6), rvs);
    engine_seed("one_per_core_spelled_joined", e::rv_file_exists | 2 << e::spelling_shift,
                e::jobs_byte(0, one), no_part, numbered_stars(3, 6), rvs);
    engine_seed("engine_block_size", e::rv_file_exists, e::jobs_byte(8, unset), no_part,
                numbered_stars(1, 40), rvs);
    engine_seed("ids_from_sorted_rv_quiet",
                e::rv_file_exists | e::sort_rv_file | e::star_ids_from_rv | e::quiet,
                e::jobs_byte(6, one), no_part, numbered_stars(0, 12), rvs);
}

// --- rv_lookup: listed identifiers, or a made-up file.
void listed_seed(const std::string& name, std::uint8_t mode, std::uint64_t sought,
                 std::initializer_list<std::uint64_t> ids) {
    // The sought field holds an identifier, or a record position when mode has seek_a_record.
    Bytes bytes{mode};
    append_le(bytes, sought, 8);
    for (const std::uint64_t id : ids) append_le(bytes, id, 8);
    write_seed("rv_lookup", name, bytes);
}

void made_up_seed(const std::string& name, std::uint8_t mode, std::int64_t count,
                  std::uint64_t first, std::uint64_t step, std::uint32_t run,
                  std::uint64_t sought) {
    // The made_up_file bit is added here, so callers pass only the other mode bits. The seed is
    // always 37 bytes: mode, three 8-byte fields, the 4-byte run and the 8-byte sought value.
    Bytes bytes{static_cast<std::uint8_t>(mode | rv_lookup_input::made_up_file)};
    append_le(bytes, static_cast<std::uint64_t>(count), 8);
    append_le(bytes, first, 8);
    append_le(bytes, step, 8);
    append_le(bytes, run, 4);
    append_le(bytes, sought, 8);
    write_seed("rv_lookup", name, bytes);
}

void rv_lookup_seeds() {
    namespace l = rv_lookup_input;
    listed_seed("empty_file", 0, 7, {});
    listed_seed("one_found", 0, 10, {10});
    listed_seed("one_missed", 0, 11, {10});
    listed_seed("two_last", 0, 20, {10, 20});
    listed_seed("two_absent_between", 0, 15, {10, 20});
    listed_seed("eight_last", 0, 24, {10, 12, 14, 16, 18, 20, 22, 24});
    listed_seed("eight_below_all", 0, 9, {10, 12, 14, 16, 18, 20, 22, 24});
    listed_seed("eight_above_all", 0, 25, {10, 12, 14, 16, 18, 20, 22, 24});
    listed_seed("seven_last_needs_lim_plus_2", 0, 22, {10, 12, 14, 16, 18, 20, 22});
    listed_seed("duplicates_all_seven", 0, 7, {7, 7, 7, 7});
    // The sought identifier is in the file, but the file is not in the order that the lookup
    // relies on.
    listed_seed("out_of_order_missed", 0, 1, {9, 1});
    listed_seed("unsigned_order_2_63", 0, two_63, {two_63 - 1, two_63});
    listed_seed("signed_order_missed", 0, two_63 - 1, {two_63, two_63 - 1});
    listed_seed("largest_id_last", 0, max_u64, {1, max_u64});
    // Position 5 of 11: sorted, the file runs 0, 3, 3, 12, 12, 12, 40 and on, so 5 is the last of
    // the three 12s.
    listed_seed("sorted_seek_each", l::sort_listed | l::seek_a_record, 5,
                {max_u64, 0, two_63, 3, 3, two_63 - 1, 90, 12, 12, 12, 40});
    // Sorted, position 2 of 7 is 50, and plus one makes it 51, which is absent.
    listed_seed("sorted_near_miss", l::sort_listed | l::seek_a_record | l::plus_one, 2,
                {100, 1, 50, 2, 75, max_u64 - 1, two_63});
    made_up_seed("made_up_none", 0, 0, 1, 1, 1, 1);
    made_up_seed("made_up_negative_count", 0, -1, 1, 1, 1, 1);
    made_up_seed("made_up_one_record", l::seek_a_record, 1, max_u64, 0, 1, 0);
    // With first 0 and step 1 the identifier equals the position, so this seeks the last record,
    // of a count two below 2^31. The next seed has one record more and seeks its first.
    made_up_seed("made_up_largest_count_last", l::seek_a_record, 2147483646, 0, 1, 1, 2147483645);
    made_up_seed("made_up_2_31_minus_1_first", l::seek_a_record, 2147483647, 5, 3, 1, 0);
    made_up_seed("made_up_million_absent", 0, 1000000, 10, 10, 1, 15);
    // The identifiers are even and end at 2^41 - 4, so the sought one is above them all, in a file
    // too large for 32-bit positions.
    made_up_seed("made_up_2_40_minus_1_above", 0, (std::int64_t{1} << 40) - 1, 0, 2, 1, max_u64);
    // Record 2000 carries 100 + (2000 / 4) * 7 = 3600, shared by records 2000 to 2003.
    made_up_seed("made_up_runs_of_four", l::seek_a_record, 4095, 100, 7, 4, 2000);
    made_up_seed("made_up_all_equal", l::seek_a_record, 1023, 42, 0, 1, 512);
    made_up_seed("made_up_up_to_largest_id", l::seek_a_record, 65535, max_u64 - 1000, max_u64, 1,
                 65534);
    // Record 127 carries 2^63 - 1, and plus one makes it 2^63. With a step of 1 that is record
    // 128, so this is a hit and not a near miss.
    made_up_seed("made_up_across_2_63", l::seek_a_record | l::plus_one, 255, two_63 - 128, 1, 1,
                 127);
}

// --- stream_reader and rv_scan: piece sizes, then the stream.
Bytes pieced(std::initializer_list<std::uint8_t> sizes, const Bytes& stream) {
    // The harness takes this count mod 16, so a list must have at most 15 sizes; 16 would read as
    // none. An empty list means reads of the largest piece.
    Bytes bytes{static_cast<std::uint8_t>(sizes.size())};
    bytes.insert(bytes.end(), sizes.begin(), sizes.end());
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return bytes;
}

Bytes star_stream(int records, int trailing_bytes) {
    Bytes bytes;
    for (int i = 0; i < records; ++i) {
        T_STAR star = kestran::testing::plain_star(1000 + static_cast<std::uint64_t>(i));
        // The flags run up with the record number, so neighbouring records differ in more than
        // their identifier.
        star.flags = static_cast<std::uint8_t>(i);
        const auto record = kestran::records::encode_star(star);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    bytes.resize(bytes.size() + static_cast<std::size_t>(trailing_bytes), 0xEE);
    return bytes;
}

void stream_reader_seeds() {
    write_seed("stream_reader", "nothing", pieced({}, {}));
    write_seed("stream_reader", "one_record_whole", pieced({}, star_stream(1, 0)));
    write_seed("stream_reader", "partial_record_only", pieced({}, star_stream(0, 38)));
    // Three records and 5 bytes are 122 bytes, handed over in 122 reads.
    write_seed("stream_reader", "byte_by_byte", pieced({1}, star_stream(3, 5)));
    // Records end at bytes 39, 78, 117 and 156, the pieces at 38, 40, 80, 157 and 158. The first
    // read stops one byte short of a record and the second runs one byte past it.
    write_seed("stream_reader", "pieces_across_records",
               pieced({38, 2, 40, 77, 1}, star_stream(12, 20)));
    write_seed("stream_reader", "one_record_then_a_byte", pieced({39, 1}, star_stream(5, 1)));
}

Bytes rv_stream(std::initializer_list<std::uint64_t> ids, int trailing_bytes) {
    Bytes bytes;
    // Builds the 24-byte record by hand: the identifier, then four singles of 1.5. Only the
    // identifiers vary from record to record.
    for (const std::uint64_t id : ids) {
        append_le(bytes, id, 8);
        for (int field = 0; field < 4; ++field) append_le(bytes, single_bits(1.5f), 4);
    }
    bytes.resize(bytes.size() + static_cast<std::size_t>(trailing_bytes), 0);
    return bytes;
}

void rv_scan_seed(const std::string& name, std::uint8_t options,
                  std::initializer_list<std::uint8_t> sizes, const Bytes& stream) {
    Bytes bytes{options};
    const Bytes rest = pieced(sizes, stream);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    write_seed("rv_scan", name, bytes);
}

void rv_scan_seeds() {
    namespace r = rv_scan_input;
    rv_scan_seed("empty", 0, {}, {});
    rv_scan_seed("sound", 0, {}, rv_stream({1, 5, 9, two_63, max_u64}, 0));
    // Equal neighbours but no descent, so duplicates are met without any break in the order. The
    // next seed has both, with descents from 9 to 1 and from 5 to 3.
    rv_scan_seed("duplicates_alone", 0, {7, 24}, rv_stream({1, 7, 7, 7, 9, 9}, 0));
    rv_scan_seed("out_of_order_and_duplicates", 0, {1}, rv_stream({9, 9, 1, 5, 3, 3}, 0));
    rv_scan_seed("signed_order", 0, {}, rv_stream({two_63, two_63 - 1}, 0));
    // The stream is 49 bytes and the first piece takes 25, so it carries one byte of the second
    // record; the last byte of the stream belongs to no whole record.
    rv_scan_seed("one_byte_past", 0, {25}, rv_stream({1, 2}, 1));
    rv_scan_seed("shorter_than_a_record", 0, {}, rv_stream({}, 23));
    // Pieces of 23 and 1 bytes make up exactly one record, so each of the twelve whole records is
    // completed by a read of a single byte.
    rv_scan_seed("sorted_with_duplicates", r::sort_records | r::duplicate_neighbours, {23, 1},
                 rv_stream({40, 3, max_u64, 0, 17, two_63, 17, 2, 90, 11, 5, 64}, 7));
    // The 13 stray bytes are dropped by the option, which leaves seven whole records, identifiers
    // 0 to 6 once sorted.
    rv_scan_seed("sorted_whole_records", r::sort_records | r::whole_records_only, {},
                 rv_stream({5, 4, 3, 2, 1, 0, 6}, 13));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    // Must come before the seed functions, which would otherwise write relative to the current
    // directory. Their own order is free, as each writes to a directory of its own.
    corpus_root = argv[1];
    number_text_seeds();
    conversion_seeds();
    engine_seeds();
    rv_lookup_seeds();
    stream_reader_seeds();
    rv_scan_seeds();
    return 0;
}
