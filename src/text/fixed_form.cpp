#include "text/fixed_form.h"

#include <algorithm>
#include <cassert>

#include "text/round_digits.h"
#include "text/text_writer.h"

namespace kestran::text {

std::string_view write_fixed_form(bool negative, DecimalDigits digits, int decimals, int width,
                                  TextBuffer& out) {
    assert(decimals >= 0);
    const int kept = digits.exponent + decimals;  // significant digits left of the last place
    if (kept < 0) {
        digits.count = 0;  // below half of the last place: nothing shows
    } else if (kept < digits.count) {
        if (ROUNDDIGITS(digits, kept, RoundingMode::half_up)) ++digits.exponent;
    }
    const int count = digits.count;
    const int exponent = digits.exponent;

    // Digits before the point: "0", or the first `exponent` digits with zeros past the last.
    const bool integer_is_zero = exponent <= 0 || count == 0;
    const int integer_length = integer_is_zero ? 1 : exponent;
    const int integer_digits_used = integer_is_zero ? 0 : std::min(exponent, count);
    const int length = (negative ? 1 : 0) + integer_length + (decimals > 0 ? 1 + decimals : 0);

    TextWriter writer(out);
    writer.pad_to_width(length, width);
    if (negative) writer.put('-');
    if (integer_is_zero) {
        writer.put('0');
    } else {
        writer.copy(digits.digit.data(), integer_digits_used);
        writer.fill('0', exponent - integer_digits_used);
    }
    if (decimals > 0) {
        writer.put('.');
        const int leading_zeros = exponent < 0 ? std::min(-exponent, decimals) : 0;
        const int fraction_digits = count - integer_digits_used;  // fit: rounded to `decimals`
        assert(leading_zeros + fraction_digits <= decimals);
        writer.fill('0', leading_zeros);
        writer.copy(digits.digit.data() + integer_digits_used, fraction_digits);
        writer.fill('0', decimals - leading_zeros - fraction_digits);
    }
    return writer.text();
}

}  // namespace kestran::text
