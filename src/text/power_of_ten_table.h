#pragma once
// Cached powers of ten for scaling a binary value into the range where its digits can be read
// off with 64-bit integer arithmetic. For every K that is a multiple of 18 from -450 to 432,
// significand × 2^binary_exponent is 10^K rounded to the nearest value with a 64-bit
// significand. The table is computed exactly during compilation, so no entry is typed by hand.
#include <array>
#include <cassert>
#include <cstdint>

#include "text/exact_natural.h"

namespace kestran::text {

struct CachedPower {
    std::uint64_t significand;  // top bit set: in [2^63, 2^64)
    int binary_exponent;
};

inline constexpr int cached_power_step = 18;
inline constexpr int min_cached_power = -450;
inline constexpr int max_cached_power = 432;
inline constexpr int cached_power_count =
    (max_cached_power - min_cached_power) / cached_power_step + 1;  // 50

namespace power_of_ten_detail {

// Rounds the 64 bits `top`, followed by `round_bit` and by more bits that are not all zero
// when `sticky`, to 64 bits, ties to even.
constexpr CachedPower round_significand(std::uint64_t top, bool round_bit, bool sticky,
                                        int binary_exponent) {
    if (round_bit && (sticky || (top & 1) != 0)) {
        ++top;
        if (top == 0) return {std::uint64_t{1} << 63, binary_exponent + 1};
    }
    return {top, binary_exponent};
}

// 10^n = 5^n × 2^n: only the odd factor needs multi-word arithmetic, and it is a third
// shorter than 10^n.

// 10^n for n >= 0, given the exact integer 5^n.
constexpr CachedPower nearest_to_power(const ExactNatural& five_power, int n) {
    const int length = five_power.bit_length();
    if (length <= 64) return {five_power.word_at(0) << (64 - length), n + length - 64};
    const int dropped = length - 64;
    return round_significand(five_power.word_at(dropped), five_power.bit(dropped - 1),
                             five_power.any_bit_below(dropped - 1), n + dropped);
}

// 10^-n for n >= 1, given the bit length L of 5^n. The quotient q = ⌊2^(L+64) / 5^n⌋ lies in
// (2^64, 2^65), as 5^n lies in (2^(L-1), 2^L): its top 64 bits are the significand before
// rounding and its last bit is the rounding bit. It comes from dividing by 5 in steps of
// 5^13 (below 2^32), since ⌊⌊a / b⌋ / c⌋ = ⌊a / (b c)⌋, and the whole division leaves a
// remainder exactly when some step does.
constexpr CachedPower nearest_to_reciprocal_power(int five_power_length, int n) {
    ExactNatural quotient = ExactNatural::power_of_two(five_power_length + 64);
    bool inexact = false;
    int fives_left = n;
    while (fives_left > 0) {
        const int step = fives_left < 13 ? fives_left : 13;
        std::uint32_t divisor = 1;
        for (int i = 0; i < step; ++i) divisor *= 5;
        inexact = quotient.divide(divisor) != 0 || inexact;
        fives_left -= step;
    }
    const std::uint64_t q = quotient.word_at(0);  // bit 64 of the quotient is the implicit 1
    if (quotient.bit_length() != 65) throw "power-of-ten table: quotient out of range";
    return round_significand(std::uint64_t{1} << 63 | q >> 1, (q & 1) != 0, inexact,
                             -(five_power_length + 64) + 1 - n);
}

constexpr std::array<CachedPower, cached_power_count> make_table() {
    std::array<CachedPower, cached_power_count> table{};
    constexpr int zero_index = -min_cached_power / cached_power_step;  // 25
    ExactNatural five_power(1);                                        // 5^n, n = 18 j
    for (int j = 0;; ++j) {
        const int n = j * cached_power_step;
        if (n <= max_cached_power) table[zero_index + j] = nearest_to_power(five_power, n);
        if (j > 0) {
            table[zero_index - j] = nearest_to_reciprocal_power(five_power.bit_length(), n);
        }
        if (j == zero_index) break;
        five_power.multiply(1'953'125);  // 5^9, twice
        five_power.multiply(1'953'125);
    }
    return table;
}

}  // namespace power_of_ten_detail

inline constexpr std::array<CachedPower, cached_power_count> power_of_ten_table =
    power_of_ten_detail::make_table();

// c(K) and p(K); K is a multiple of 18 in [-450, 432].
constexpr const CachedPower& cached_power(int decimal_exponent) {
    assert(decimal_exponent % cached_power_step == 0);
    assert(decimal_exponent >= min_cached_power && decimal_exponent <= max_cached_power);
    return power_of_ten_table[(decimal_exponent - min_cached_power) / cached_power_step];
}

}  // namespace kestran::text
