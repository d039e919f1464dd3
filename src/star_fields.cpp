#include "star_fields.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/decimal_integer.h"
#include "text/field_text.h"

namespace kestran {

using records::T_STAR;

namespace {

// Fields 1 to 9 with their commas come to at most 120 bytes (20 + 2 × 24 + 3 × 8 + 7 + 2 × 6
// + 9); the slack lets every text be copied as one block of fixed size.
constexpr std::size_t copy_block = 32;
constexpr std::size_t room_needed = 120 + copy_block;

// The texts are written into `buffer` from its start, so a fixed-size block copy reads only
// bytes of the buffer and needs no call to the library's memcpy; the bytes it copies past the
// text are overwritten by what follows or never leave.
char* append(char* to, std::string_view text, const text::TextBuffer& buffer) {
    if (buffer.data() + buffer.size() - text.data() >= static_cast<std::ptrdiff_t>(copy_block))
        [[likely]] {
        std::memcpy(to, text.data(), copy_block);
    } else {
        std::memcpy(to, text.data(), text.size());
    }
    return to + text.size();
}

// The decimal text of an integer (FORMATINTEGER's digits), written in place: its length is
// known first, so the digits go straight to where they belong.
char* append_integer(char* to, std::uint64_t value) {
    char* const end = to + text::decimal_length(value);
    text::write_decimal_backwards(value, end);
    return end;
}

// A proper motion, at most five digits: all eight digits of the magnitude with their leading
// zeros as one word, shifted so that the zeros drop out, stored whole. The "-" is stored in
// any case and kept only for a negative value. Neither the number of digits nor the sign, both
// varying from star to star, costs a branch.
char* append_integer(char* to, std::int16_t value) {
    *to = '-';
    to += value < 0 ? 1 : 0;
    const auto magnitude = static_cast<std::uint32_t>(value < 0 ? -int{value} : int{value});
    char digits[8];
    text::write_eight_digits(magnitude, digits);
    std::uint64_t word;
    std::memcpy(&word, digits, sizeof word);
    const int length = text::decimal_length(magnitude);
    const int dropped_bits = 8 * (8 - length);
    if constexpr (std::endian::native == std::endian::little) {
        word >>= dropped_bits;  // the first characters are the low bytes
    } else {
        word <<= dropped_bits;
    }
    std::memcpy(to, &word, sizeof word);
    return to + length;
}

}  // namespace

void write_star_fields(const T_STAR& ETOILE, failure::StandardOutput& out) {
    // Zeroed once: the block copies read past the texts, and those bytes are then never
    // undefined.
    static text::TextBuffer buffer{};
    char* next = out.room_for(room_needed);
    auto comma = [&] { *next++ = ','; };

    next = append_integer(next, ETOILE.SOURCE_ID);
    comma();
    next = append(next, text::double_default_text(ETOILE.RA, buffer), buffer);
    comma();
    next = append(next, text::double_default_text(ETOILE.DEC, buffer), buffer);
    comma();
    // The int16 fields from their integer digits: for every stored value the same text as
    // the fixed form of the single-precision quotient, without generating its digits.
    next = append(next, text::magnitude_text(ETOILE.PHOT_G_MEAN_MAG, buffer), buffer);
    comma();
    if (ETOILE.has(records::IDPHOT_BP_MEAN_MAG))
        next = append(next, text::magnitude_text(ETOILE.PHOT_BP_MEAN_MAG, buffer), buffer);
    comma();
    if (ETOILE.has(records::IDPHOT_RP_MEAN_MAG))
        next = append(next, text::magnitude_text(ETOILE.PHOT_RP_MEAN_MAG, buffer), buffer);
    comma();
    if (ETOILE.has(records::IDPARALLAX))
        next = append(next, text::parallax_text(ETOILE.PARALLAX, buffer), buffer);
    comma();
    if (ETOILE.has(records::IDPMRA)) next = append_integer(next, ETOILE.PMRA);
    comma();
    if (ETOILE.has(records::IDPMDEC)) next = append_integer(next, ETOILE.PMDEC);
    comma();
    out.advance_to(next);
}

}  // namespace kestran
