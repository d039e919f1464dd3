#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "text/decimal_integer.h"
#include "text/text_layout.h"

namespace kestran::text {

std::string_view write_exponential_form(bool negative, const DecimalDigits& digits,
                                        RealKindTraits traits, int width, TextBuffer& out) {
    assert(digits.count <= traits.significant_digits && traits.significant_digits <= 17);
    // The significant digits, then zeros where D runs out.
    std::array<char, std::size_t{2} * DecimalDigits::capacity> significand;
    std::memcpy(significand.data(), digits.digit.data(), DecimalDigits::capacity);
    std::memset(significand.data() + digits.count, '0', DecimalDigits::capacity);

    // 0.d1 d2 ... × 10^X is d1.d2 ... × 10^(X - 1); |X - 1| <= 324 for any binary64 value.
    const int exponent = digits.exponent - 1;
    const auto magnitude = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
    assert(magnitude < 1000);
    const std::array<char, 8> exponent_digits{static_cast<char>('0' + magnitude / 100),
                                              static_cast<char>('0' + magnitude / 10 % 10),
                                              static_cast<char>('0' + magnitude % 10)};
    const int shown_exponent_digits = std::max(traits.exponent_digits, decimal_length(magnitude));

    // At most 26 characters: put together in blocks of fixed size, each overwriting what the
    // one before wrote past its end. Copies of the exact lengths cost the whole run about 5%
    // more instructions (docs/performance.md).
    const int after_point = traits.significant_digits - 1;
    std::array<char, 32> text;
    char* next = text.data();
    *next++ = negative ? '-' : ' ';
    *next++ = significand[0];
    *next++ = '.';
    std::memcpy(next, significand.data() + 1, 16);
    next += after_point;
    *next++ = 'E';
    *next++ = exponent < 0 ? '-' : '+';
    std::memcpy(next, exponent_digits.data() + 3 - shown_exponent_digits, 4);
    next += shown_exponent_digits;
    const int length = static_cast<int>(next - text.data());

    TextWriter writer(out);
    writer.pad_to_width(length, width);
    writer.copy(text.data(), length);
    return writer.text();
}

}  // namespace kestran::text
