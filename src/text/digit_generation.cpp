#include "text/digit_generation.h"

#include <bit>
#include <cassert>

#include "text/cached_powers.h"
#include "text/decimal_integer.h"
#include "text/round_digits.h"

namespace kestran::text {

namespace {

// A value as m × 2^e with m in [2^63, 2^64): the full 64-bit word keeps the most bits
// for the digits once it is scaled.
struct NormalisedValue {
    std::uint64_t significand;  // m
    int exponent;               // e, in [-1137, 960]
};

NormalisedValue normalise(std::uint64_t bits) {
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased != 0) return {(fraction | std::uint64_t{1} << 52) << 11, biased - 1086};
    const int shift = std::countl_zero(fraction);  // 12 to 63: a subnormal
    return {fraction << shift, -1074 - shift};
}

}  // namespace

DecimalDigits generate_digits(std::uint64_t bits, int significant_digits) {
    assert(significant_digits >= 1 && significant_digits + 2 <= DecimalDigits::capacity);
    const NormalisedValue value = normalise(bits);
    assert(value.significand >> 63 == 1);

    // Bring the value to scaled = w × 2^-shift with 4 <= scaled < 2^64 (below 8e18 when
    // scaled) and shift in [0, 61]: its integer part fits a word, and its fraction part times
    // 10^17 fits 128 bits.
    std::uint64_t w = value.significand;
    int shift = -value.exponent;
    int scale = 0;  // K: the digits are those of magnitude × 10^K
    if (value.exponent < -61 || value.exponent > 0) {
        scale = table_exponent_at_or_above(ceil_log10_pow2(-61 - value.exponent));
        const CachedPower& power = cached_power(scale);
        w = MULTIPLYHIGH64(value.significand, power.significand);  // not renormalised
        shift = -(value.exponent + power.binary_exponent + 64);
    }
    assert(shift >= 0 && shift <= 61);

    // The integer part I and the fraction part rest / 2^shift of the scaled value.
    const std::uint64_t integer_part = w >> shift;
    const std::uint64_t rest = w & ((std::uint64_t{1} << shift) - 1);
    // At least 4 (one digit). Scaled, below 8e18 (19 digits); unscaled, up to 2^64 - 2^11.
    assert(integer_part >= 4);
    assert(scale == 0 || integer_part < 8'000'000'000'000'000'000u);
    const int integer_digits = decimal_length(integer_part);

    // D: the digits of I, then fraction digits up to P + 1 in all, then a sticky 1 when
    // nonzero digits follow the first P + 1. Built as one integer rather than a digit at a
    // time; the sticky digit is kept as a flag.
    const int wanted = significant_digits + 1;
    LeadingDigits leading{integer_part, integer_digits};
    bool sticky = false;
    if (integer_digits >= wanted) {
        // Digits of I past the first P + 1 only matter to the rounding below through being
        // zero or not, so they fold into the sticky digit like a nonzero fraction does.
        const DecimalSplit split = split_by_power_of_ten(integer_part, integer_digits - wanted);
        leading = {split.quotient, wanted};
        sticky = split.remainder_nonzero || rest != 0;
    } else if (rest != 0) {
        // The next fraction digits at once: rest × 10^f / 2^shift, exact in 128 bits
        // (rest < 2^61, 10^f <= 10^17 < 2^57).
        const int fraction_digits = wanted - integer_digits;
        const std::uint64_t scale_up = powers_of_ten_u64[static_cast<std::size_t>(fraction_digits)];
        const Wide product = Wide{rest} * scale_up;
        const auto fraction = static_cast<std::uint64_t>(product >> shift);
        leading = {integer_part * scale_up + fraction, wanted};  // below 10^(P+1)
        sticky = (product & ((Wide{1} << shift) - 1)) != 0;
        if (!sticky) {
            // The fraction ended within these digits: digit by digit it would have stopped
            // at its last nonzero digit, so the zeros after it are no digits of D.
            while (leading.value % 10 == 0) {
                leading.value /= 10;
                --leading.count;
            }
        }
    }

    DecimalDigits digits{};
    digits.exponent = integer_digits;
    if (leading.count > significant_digits && round_to_even(leading, sticky, significant_digits)) {
        ++digits.exponent;
    }
    // Zeros at the end stay unless the rounding carried through them: the fixed form's
    // rounding counts them.
    digits.count = leading.count;
    write_decimal_backwards(leading.value, digits.digit.data() + leading.count);
    digits.exponent -= scale;
    return digits;
}

}  // namespace kestran::text
