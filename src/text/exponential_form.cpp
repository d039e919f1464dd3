#include "text/exponential_form.h"

#include <algorithm>
#include <array>

#include "text/decimal_integer.h"
#include "text/text_writer.h"

namespace kestran::text {

std::string_view write_exponential_form(bool negative, const DecimalDigits& digits,
                                        RealKindTraits traits, int width, TextBuffer& out) {
    // 0.d1 d2 ... × 10^X is d1.d2 ... × 10^(X - 1).
    const int exponent = digits.exponent - 1;
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    std::array<char, 20> exponent_text;
    char* const exponent_end = exponent_text.data() + exponent_text.size();
    const char* exponent_begin = write_decimal_backwards(magnitude, exponent_end);
    const int exponent_length = static_cast<int>(exponent_end - exponent_begin);
    const int exponent_zeros = std::max(traits.exponent_digits - exponent_length, 0);

    const int after_point = traits.significant_digits - 1;
    const int length = 1 + 1 + 1 + after_point + 2 + exponent_zeros + exponent_length;
    const int shown = std::min(digits.count, traits.significant_digits);  // never more than P

    TextWriter writer(out);
    writer.pad_to_width(length, width);
    writer.put(negative ? '-' : ' ');
    writer.put(shown > 0 ? digits.digit[0] : '0');
    writer.put('.');
    const int fraction_digits = std::max(shown - 1, 0);
    writer.copy(digits.digit.data() + 1, fraction_digits);
    writer.fill('0', after_point - fraction_digits);
    writer.put('E');
    writer.put(exponent < 0 ? '-' : '+');
    writer.fill('0', exponent_zeros);
    writer.copy(exponent_begin, exponent_length);
    return writer.text();
}

}  // namespace kestran::text
