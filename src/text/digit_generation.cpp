#include "text/digit_generation.h"

#include <bit>
#include <cassert>

#include "text/ceil_log10_pow2.h"
#include "text/decimal_integer.h"
#include "text/multiply_high64.h"
#include "text/power_of_ten_table.h"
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

// The smallest multiple of 18 not below k: the table holds every 18th power of ten.
constexpr int table_exponent_at_or_above(int k) {
    return k >= 0 ? (k + 17) / 18 * 18 : -(-k / 18 * 18);
}

}  // namespace

DecimalDigits generate_digits(std::uint64_t bits, int significant_digits) {
    assert(significant_digits >= 1 && significant_digits + 2 <= DecimalDigits::capacity);
    const NormalisedValue value = normalise(bits);
    assert(value.significand >> 63 == 1);

    // Bring the value to scaled = w × 2^-shift with 4 <= scaled < 8e18 and shift in
    // [0, 61], where its integer part fits a word and ten times its fraction part does too
    // (after the 5 × / 2 step below).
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

    DecimalDigits digits;
    const std::uint64_t integer_part = w >> shift;
    // At least 4 (one digit). Scaled, below 8e18 (19 digits); unscaled, up to 2^64 - 2^11.
    assert(integer_part >= 4);
    const int integer_digits = decimal_length(integer_part);
    write_decimal_backwards(integer_part, digits.digit.data() + integer_digits);
    int count = integer_digits;

    std::uint64_t rest = w & ((std::uint64_t{1} << shift) - 1);  // below 2^shift
    while (count < significant_digits + 1 && rest != 0) {
        // 10 × rest / 2^shift as 5 × rest / 2^(shift - 1): 5 × rest < 5 × 2^61 fits a word.
        rest *= 5;
        --shift;
        digits.digit[count++] = static_cast<char>('0' + (rest >> shift));
        rest &= (std::uint64_t{1} << shift) - 1;
    }
    if (count >= significant_digits + 1 && rest != 0) {
        // A sticky 1 after P + 1 digits stands for everything cut off, so that the rounding
        // below never takes a value above a tie for the tie itself.
        count = significant_digits + 1;
        digits.digit[count++] = '1';
    }
    digits.count = count;
    digits.exponent = integer_digits;
    if (count > significant_digits) {
        if (ROUNDDIGITS(digits, significant_digits, RoundingMode::ties_to_even)) {
            ++digits.exponent;
        }
    }
    digits.exponent -= scale;
    return digits;
}

}  // namespace kestran::text
