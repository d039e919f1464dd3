// The magnitude and parallax texts from integer digits. The single-precision quotients of
// 16-bit values never come near a rounding boundary at 4 or 1 decimals, so their fixed texts
// are exactly the decimal quotients; a test compares both for all 65,536 values.
#include <cstdint>
#include <string_view>

#include "text/decimal_integer.h"
#include "text/field_text.h"

namespace kestran::text {

namespace {

// "-" when negative, the whole part, ".", then the `fraction_digits` digits of the fraction
// (0 to 999 or 0 to 9) with zeros on the left, then `trailing_zeros` zeros.
std::string_view write_quotient(bool negative, unsigned whole, unsigned fraction,
                                int fraction_digits, int trailing_zeros, TextBuffer& out) {
    char* next = out.data();
    if (negative) *next++ = '-';
    const int whole_length = decimal_length(whole);
    next += whole_length;
    write_decimal_backwards(whole, next);
    *next++ = '.';
    for (int i = fraction_digits - 1; i >= 0; --i) {
        next[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    next += fraction_digits;
    for (int i = 0; i < trailing_zeros; ++i) *next++ = '0';
    return {out.data(), static_cast<std::size_t>(next - out.data())};
}

unsigned magnitude_of(std::int16_t stored) {
    return static_cast<unsigned>(stored < 0 ? -int{stored} : int{stored});  // up to 32768
}

}  // namespace

std::string_view magnitude_text(std::int16_t stored, TextBuffer& out) {
    const unsigned n = magnitude_of(stored);
    return write_quotient(stored < 0, n / 1000, n % 1000, 3, 1, out);
}

std::string_view parallax_text(std::int16_t stored, TextBuffer& out) {
    const unsigned n = magnitude_of(stored);
    return write_quotient(stored < 0, n / 10, n % 10, 1, 0, out);
}

}  // namespace kestran::text
