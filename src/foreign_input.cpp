#include "foreign_input.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>

#include "records/little_endian.h"
#include "records/rv_record.h"

namespace kestran {
namespace {

using Bytes = std::span<const unsigned char>;

constexpr auto star_size = static_cast<std::size_t>(records::star_record_size);
constexpr auto rv_size = static_cast<std::size_t>(records::rv_record_size);

// A right ascension or a declination that no position takes in degrees, radians or hours:
// not a number, far beyond a full turn (1e10 holds even milliarcseconds), or so near zero
// without being zero that no measured or computed angle comes near (rounding leaves 1e-16 of
// a turn). A random double falls outside in more than 9 cases in 10: its exponent is as often
// tiny as huge.
bool no_position(double value) {
    const double size = std::fabs(value);
    return !std::isfinite(value) || size > 1e10 || (size != 0 && size < 1e-30);
}

bool plausible_star(const unsigned char* record) {
    return !no_position(records::load_f64(record + records::star_offset::RA)) &&
           !no_position(records::load_f64(record + records::star_offset::DEC));
}

// The positions looked at: the first four records'. Each record more is one more chance for
// foreign bytes to hold a position by accident; four are plenty for a catalogue to show one.
constexpr std::size_t valued_records = 4;

bool no_record_plausible(Bytes first) {
    const std::size_t records = std::min(first.size() / star_size, valued_records);
    for (std::size_t k = 0; k < records; ++k)
        if (plausible_star(first.data() + k * star_size)) return false;
    return true;
}

// Read as RV records, the bytes hold ids in order, as the lookup needs them: an RV file whose
// size is a multiple of 39 bytes too.
bool rv_ids_in_order(Bytes first) {
    for (std::size_t at = rv_size; at + rv_size <= first.size(); at += rv_size)
        if (records::load_u64(first.data() + at) < records::load_u64(first.data() + at - rv_size))
            return false;
    return true;
}

struct Magic {
    ForeignInput kind;
    std::initializer_list<unsigned char> bytes;
};

// Each long enough that a star record, whose first bytes are a source id, is very unlikely to
// begin with it: gzip with its only method (deflate), bzip2 with its block size digit.
const Magic magics[] = {
    {ForeignInput::gzip, {0x1F, 0x8B, 0x08}},
    {ForeignInput::bzip2, {'B', 'Z', 'h'}},
    {ForeignInput::xz, {0xFD, '7', 'z', 'X', 'Z', 0x00}},
    {ForeignInput::zstd, {0x28, 0xB5, 0x2F, 0xFD}},
    {ForeignInput::zip, {'P', 'K', 0x03, 0x04}},
    {ForeignInput::zip, {'P', 'K', 0x05, 0x06}},  // an empty archive
    {ForeignInput::seven_zip, {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}},
};

bool begins_with(Bytes first, std::initializer_list<unsigned char> bytes) {
    return first.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), first.begin());
}

// The header of a .lzma file: the properties every tool writes by default, a dictionary of
// 2^n or 3 * 2^(n-1) bytes, a size unknown or below 256 GiB.
bool lzma_header(Bytes first) {
    if (first.size() < 13 || first[0] != 0x5D) return false;
    const std::uint32_t dictionary = records::load_u32(first.data() + 1);
    const std::uint64_t size = records::load_u64(first.data() + 5);
    const bool dictionary_size =
        dictionary >= 4096 && (std::has_single_bit(dictionary) ||
                               (dictionary % 3 == 0 && std::has_single_bit(dictionary / 3)));
    return dictionary_size && (size == ~std::uint64_t{0} || size < (std::uint64_t{1} << 38));
}

// The mark of a ustar header, 257 bytes in: named after the values, as a magic number.
bool tar_header(Bytes first) {
    constexpr std::size_t mark_offset = 257;
    return first.size() >= mark_offset + 5 &&
           begins_with(first.subspan(mark_offset), {'u', 's', 't', 'a', 'r'});
}

// A tar header of any format (v7, ustar, GNU, pax) whatever its fields spell: bytes 148 to
// 155 hold in octal, between blanks or NULs, the sum of the header's 512 bytes with those
// eight counted as blanks. Old tars summed the bytes as signed chars: that sum is taken too.
bool tar_checksum_verifies(Bytes first) {
    constexpr std::size_t field = 148;
    constexpr std::size_t field_end = field + 8;
    if (first.size() < tar_header_size) return false;
    std::size_t at = field;
    while (at < field_end && first[at] == ' ') ++at;
    const std::size_t digits_start = at;
    std::int64_t stored = 0;
    for (; at < field_end && first[at] >= '0' && first[at] <= '7'; ++at)
        stored = stored * 8 + (first[at] - '0');
    if (at == digits_start) return false;
    for (; at < field_end; ++at)
        if (first[at] != ' ' && first[at] != 0) return false;
    std::int64_t unsigned_sum = 0;
    std::int64_t signed_sum = 0;
    for (std::size_t k = 0; k < tar_header_size; ++k) {
        const unsigned char byte = k >= field && k < field_end ? ' ' : first[k];
        unsigned_sum += byte;
        signed_sum += static_cast<signed char>(byte);
    }
    return stored == unsigned_sum || stored == signed_sum;
}

// Bytes that were never written (a preallocated or sparse file, a failed copy) read as stars
// at the origin: named before the values, which they pass.
bool only_zero_records(Bytes first) {
    const std::size_t whole = first.size() / star_size * star_size;
    return whole > 0 &&
           std::all_of(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(whole),
                       [](unsigned char byte) { return byte == 0; });
}

// A FITS file's first card.
bool fits_header(Bytes first) {
    return begins_with(first, {'S', 'I', 'M', 'P', 'L', 'E', ' ', ' ', '='});
}

ForeignInput archive_or_compressed(Bytes first) {
    for (const Magic& magic : magics) {
        const bool bzip2_level = magic.kind != ForeignInput::bzip2 ||
                                 (first.size() > 3 && first[3] >= '1' && first[3] <= '9');
        if (begins_with(first, magic.bytes) && bzip2_level) return magic.kind;
    }
    if (lzma_header(first)) return ForeignInput::lzma;
    if (tar_header(first)) return ForeignInput::tar;
    return ForeignInput::none;
}

// A character of a table in text: printable, a tab or a line end; beyond ASCII, any but the
// controls, the surrogates and the noncharacters that end each plane.
bool is_text_character(char32_t c) {
    return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n' ||
           (c >= 0xA0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && (c & 0xFFFE) != 0xFFFE);
}

// The characters of UTF-8 bytes, in `put`; false at a byte that is no UTF-8. A character cut
// by the end of the bytes looked at is taken as whole, unless the file ends there.
template <class Put>
bool utf8_characters(Bytes bytes, bool file_ends, Put put) {
    for (std::size_t at = 0; at < bytes.size();) {
        const unsigned char lead = bytes[at];
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0) return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if (at + k == bytes.size()) return !file_ends;
            if ((bytes[at + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (bytes[at + k] & 0x3F);
        }
        if (!put(c)) return false;
        at += length;
    }
    return true;
}

// The characters of UTF-16 bytes, little- or big-endian; a surrogate pair cut by the end of
// the bytes is taken as whole, unless the file ends there (nor can it end inside a unit).
template <class Put>
bool utf16_characters(Bytes bytes, bool big_endian, bool file_ends, Put put) {
    if (file_ends && bytes.size() % 2 != 0) return false;
    const auto unit = [&](std::size_t at) -> char32_t {
        return big_endian ? (bytes[at] << 8) | bytes[at + 1] : bytes[at] | (bytes[at + 1] << 8);
    };
    for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2) {
        const char32_t c = unit(at);
        if (c >= 0xD800 && c < 0xDC00) {
            if (at + 4 > bytes.size()) return !file_ends;
            const char32_t low = unit(at + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            at += 2;
            if (!put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00))) return false;
        } else if (!put(c)) {
            return false;
        }
    }
    return true;
}

// Text as a CSV or any table in text begins: in UTF-8 (ASCII alone or beyond it, with or
// without a byte order mark) or UTF-16 (by its byte order mark, or without one by the zero
// bytes of ASCII and Latin-1 in it); a first line longer than the bytes looked at counts when
// they are all there, and so does the whole of a file of less than a record, which holds no
// values to judge.
bool looks_like_text(Bytes first, std::uint64_t size) {
    bool line_end = false;
    char32_t largest = 0;
    const auto put = [&](char32_t c) {
        line_end = line_end || c == '\n';
        largest = std::max(largest, c);
        return is_text_character(c);
    };
    const bool file_ends = first.size() == size;
    const bool little_mark = begins_with(first, {0xFF, 0xFE});
    const bool big_mark = begins_with(first, {0xFE, 0xFF});
    bool text = false;
    if (little_mark || big_mark)
        text = utf16_characters(first.subspan(2), big_mark, file_ends, put);
    else if (first.size() >= 2 && (first[0] == 0) != (first[1] == 0))
        text = utf16_characters(first, first[0] == 0, file_ends, put) && largest < 0x100;
    else
        text = utf8_characters(first.subspan(begins_with(first, {0xEF, 0xBB, 0xBF}) ? 3 : 0),
                               file_ends, put);
    return text &&
           (line_end || first.size() == judged_bytes || (file_ends && first.size() < star_size));
}

}  // namespace

ForeignInput judge_star_input(Bytes first, std::uint64_t size) {
    if (first.size() > judged_bytes) first = first.first(judged_bytes);
    if (first.empty()) return ForeignInput::none;
    // Before the values: a first member's name of 8 bytes or fewer leaves a position of zeros.
    if (tar_checksum_verifies(first)) return ForeignInput::tar;
    const bool whole_record = first.size() >= star_size;
    if (whole_record && only_zero_records(first)) return ForeignInput::zeros;
    // A first record that holds a position is a star record, whatever its bytes spell.
    if (whole_record && plausible_star(first.data())) return ForeignInput::none;
    if (const ForeignInput kind = archive_or_compressed(first); kind != ForeignInput::none)
        return kind;
    if (fits_header(first)) return ForeignInput::fits;
    if (looks_like_text(first, size)) return ForeignInput::text;
    if (!whole_record) return ForeignInput::none;
    // An RV record read as a star record holds TEFF's bits in the high half of RA.
    const bool rv_sized = size % rv_size == 0;
    if (rv_sized && size % star_size != 0) return ForeignInput::rv_file;
    if (no_record_plausible(first) || (rv_sized && rv_ids_in_order(first)))
        return ForeignInput::not_star_records;
    return ForeignInput::none;
}

}  // namespace kestran
