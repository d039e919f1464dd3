#include <algorithm>
#include <cassert>

#include "text/round_digits.h"
#include "text/text_layout.h"

namespace kestran::text {

namespace {

// The text after rounding, in pieces: [blanks] [-] integer part [. [zeros] digits [zeros]].
// The integer part is "0" when no digit stands before the point; otherwise it is the first
// `exponent` characters of the digits followed by zeros, and the decimals continue that same
// sequence (after min(-exponent, decimals) zeros when the value is below 0.1).
struct FixedLayout {
    bool negative;
    bool integer_is_zero;
    int exponent;
    int decimals;
    int leading_zeros;   // zeros between the point and the digits
    int fraction_start;  // where the decimals start in "digits followed by zeros"
    int length;          // without the blanks
    int blanks;
};

FixedLayout lay_out(bool negative, const DecimalDigits& digits, int decimals, int width) {
    FixedLayout layout{};
    layout.negative = negative;
    layout.exponent = digits.exponent;
    layout.decimals = decimals;
    layout.integer_is_zero = digits.exponent <= 0 || digits.count == 0;
    layout.leading_zeros = digits.exponent < 0 ? std::min(-digits.exponent, decimals) : 0;
    layout.fraction_start = layout.integer_is_zero ? 0 : digits.exponent;
    const int integer_length = layout.integer_is_zero ? 1 : digits.exponent;
    layout.length = (negative ? 1 : 0) + integer_length + (decimals > 0 ? 1 + decimals : 0);
    layout.blanks = std::max(std::min(width, max_text_length) - layout.length, 0);
    return layout;
}

// Any size, cut at 255 characters.
std::string_view write_laid_out(const FixedLayout& layout, const DecimalDigits& digits,
                                TextBuffer& out) {
    const int used = layout.integer_is_zero ? 0 : std::min(layout.exponent, digits.count);
    TextWriter writer(out);
    writer.fill(' ', layout.blanks);
    if (layout.negative) writer.put('-');
    if (layout.integer_is_zero) {
        writer.put('0');
    } else {
        writer.copy(digits.digit.data(), used);
        writer.fill('0', layout.exponent - used);
    }
    if (layout.decimals > 0) {
        writer.put('.');
        const int fraction_digits = digits.count - used;
        writer.fill('0', layout.leading_zeros);
        writer.copy(digits.digit.data() + used, fraction_digits);
        writer.fill('0', layout.decimals - layout.leading_zeros - fraction_digits);
    }
    return writer.text();
}

}  // namespace

std::string_view write_fixed_form(bool negative, DecimalDigits& digits, int decimals, int width,
                                  TextBuffer& out) {
    assert(decimals >= 0);
    const int kept = digits.exponent + decimals;  // significant digits left of the last place
    if (kept < 0) {
        digits.count = 0;  // below half of the last place: nothing shows
    } else if (kept < digits.count) {
        if (ROUNDDIGITS(digits, kept)) ++digits.exponent;
    }
    // Now no digit lies right of the last decimal place.
    assert(digits.count == 0 || digits.count <= digits.exponent + decimals);

    const FixedLayout layout = lay_out(negative, digits, decimals, width);
    return write_laid_out(layout, digits, out);
}

}  // namespace kestran::text
