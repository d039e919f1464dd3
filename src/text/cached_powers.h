#pragma once
// Scaling a binary value by a cached power of ten, step 2 of digit generation: the decimal
// scale of a binary exponent, the table of powers (computed exactly during compilation, so no
// entry is typed by hand) and MULTIPLYHIGH64, the rounded 64-bit product that applies one.
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>

namespace kestran::text {

// ⌈x × log10 2⌉ in integer arithmetic, for the decimal scale of a binary exponent.
// Exact for 0 < |x| <= 1300, which covers the exponents of every binary64 value. There
// x × log10 2 is never an integer, so the ceiling is the floor plus one; the floor comes from
// log10 2 truncated to 32 fraction bits (1292913986 / 2^32), whose error stays far below the
// distance from x × log10 2 to the nearest integer. The shift of a negative product floors.
constexpr int ceil_log10_pow2(int x) {
    assert(x != 0 && x >= -1300 && x <= 1300);
    return static_cast<int>((std::int64_t{x} * 1292913986) >> 32) + 1;
}

// A natural number of fixed capacity for exact arithmetic during constant evaluation. It only
// serves to build the power-of-ten table, so it offers just the few operations that needs,
// each one pass over the limbs. 32-bit limbs keep every partial result inside 64 bits.
class ExactNatural {
  public:
    // 1280 bits: the table needs 5^450 (1045 bits) and 2^1110.
    static constexpr int limb_count = 40;
    static constexpr int bit_capacity = limb_count * 32;

    constexpr explicit ExactNatural(std::uint32_t value) : limb_{} { limb_[0] = value; }

    static constexpr ExactNatural power_of_two(int exponent) {
        if (exponent < 0 || exponent >= bit_capacity) throw "ExactNatural: 2^n beyond capacity";
        ExactNatural result(0);
        result.limb_[exponent / 32] = std::uint32_t{1} << (exponent % 32);
        return result;
    }

    // A throw stops constant evaluation: an overflow cannot go unnoticed.
    constexpr void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limb_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) throw "ExactNatural::multiply overflows";
    }

    // Replaces the number by the floor of its quotient; returns the remainder.
    constexpr std::uint32_t divide(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (int i = limb_count - 1; i >= 0; --i) {
            const std::uint64_t dividend = remainder << 32 | limb_[i];
            limb_[i] = static_cast<std::uint32_t>(dividend / divisor);
            remainder = dividend % divisor;
        }
        return static_cast<std::uint32_t>(remainder);
    }

    // Position of the highest set bit plus one; 0 for zero.
    constexpr int bit_length() const {
        for (int i = limb_count - 1; i >= 0; --i) {
            if (limb_[i] != 0) return i * 32 + 32 - std::countl_zero(limb_[i]);
        }
        return 0;
    }

    constexpr bool bit(int index) const { return (limb_[index / 32] >> (index % 32) & 1) != 0; }

    // Bits [low, low + 64) as one word; bits beyond the capacity read as 0.
    constexpr std::uint64_t word_at(int low) const {
        const int first = low / 32;
        const int offset = low % 32;
        // Three limbs hold any 64 bits.
        const std::uint64_t high = limb_or_zero(first + 2);
        const std::uint64_t middle = limb_or_zero(first + 1);
        const std::uint64_t lowest = limb_or_zero(first);
        if (offset == 0) return middle << 32 | lowest;
        return high << (64 - offset) | middle << (32 - offset) | lowest >> offset;
    }

    constexpr bool any_bit_below(int index) const {
        for (int i = 0; i < index / 32; ++i) {
            if (limb_[i] != 0) return true;
        }
        const int offset = index % 32;
        return offset != 0 && (limb_[index / 32] & ((std::uint32_t{1} << offset) - 1)) != 0;
    }

  private:
    constexpr std::uint64_t limb_or_zero(int index) const {
        return index < limb_count ? limb_[index] : 0;
    }

    std::array<std::uint32_t, limb_count> limb_;
};

// For every K that is a multiple of 18 from -450 to 432, significand × 2^binary_exponent is
// 10^K rounded to the nearest value with a 64-bit significand.
struct CachedPower {
    std::uint64_t significand;  // top bit set: in [2^63, 2^64)
    int binary_exponent;
};

inline constexpr int cached_power_step = 18;
inline constexpr int min_cached_power = -450;
inline constexpr int max_cached_power = 432;
inline constexpr int cached_power_count =
    (max_cached_power - min_cached_power) / cached_power_step + 1;  // 50

namespace cached_power_detail {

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

}  // namespace cached_power_detail

inline constexpr std::array<CachedPower, cached_power_count> power_of_ten_table =
    cached_power_detail::make_table();

// c(K) and p(K); K is a multiple of 18 in [-450, 432].
constexpr const CachedPower& cached_power(int decimal_exponent) {
    assert(decimal_exponent % cached_power_step == 0);
    assert(decimal_exponent >= min_cached_power && decimal_exponent <= max_cached_power);
    return power_of_ten_table[(decimal_exponent - min_cached_power) / cached_power_step];
}

// K for a scale k: the smallest multiple of 18 not below k, as the table holds every 18th
// power. The quotient by 18 is taken of a positive number as a multiplication by
// 3641 / 2^16, exact for numbers below 30000, so that no division is left on this path.
constexpr int table_exponent_at_or_above(int k) {
    constexpr int offset = 18 * 61;  // |k| < 400 for every binary64 value
    const auto shifted = static_cast<std::uint32_t>(k + offset + 17);
    return static_cast<int>(shifted * 3641u >> 16) * 18 - offset;
}

static_assert([] {
    for (int k = -1000; k <= 1000; ++k) {
        const int reference = k >= 0 ? (k + 17) / 18 * 18 : -(-k / 18 * 18);
        if (table_exponent_at_or_above(k) != reference) return false;
    }
    return true;
}());

// MULTIPLYHIGH64: the upper 64 bits of a 128-bit product, from 32-bit halves, rounded by the
// 2^31 added to the middle sum. The low 32 bits of xl × yl never enter the sum, but they are
// also the low 32 bits of x × y, so they could not move the rounding anyway: the result is
// exactly ⌊(x × y + 2^63) / 2^64⌋. Scaled values get their digits from this rounded word, not
// from the exact product; those digits are the ones written, so the rounding stays as it is.
constexpr std::uint64_t MULTIPLYHIGH64(std::uint64_t x, std::uint64_t y) {
    constexpr std::uint64_t low_mask = 0xFFFF'FFFF;
    const std::uint64_t xh = x >> 32;
    const std::uint64_t xl = x & low_mask;
    const std::uint64_t yh = y >> 32;
    const std::uint64_t yl = y & low_mask;
    const std::uint64_t high_high = xh * yh;
    const std::uint64_t high_low = xh * yl;
    const std::uint64_t low_high = xl * yh;
    const std::uint64_t low_low = xl * yl;
    // Three terms below 2^32 plus 2^31: below 2^34, no overflow.
    const std::uint64_t middle =
        (low_low >> 32) + (high_low & low_mask) + (low_high & low_mask) + (std::uint64_t{1} << 31);
    // At most (x × y + 2^63) / 2^64 <= 2^64 - 2: no overflow.
    return high_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32);
}

}  // namespace kestran::text
