#pragma once
// Decimal arithmetic on 64-bit unsigned integers: the number of digits, the digits written
// backwards from a table of digit pairs, and the division by a power of ten.
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace kestran::text {

// Products of two 64-bit words, exact.
__extension__ using Wide = unsigned __int128;

inline constexpr std::array<char, 200> decimal_digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline constexpr std::array<std::uint64_t, 20> powers_of_ten_u64 = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (auto& entry : powers) {
        entry = power;
        power *= 10;  // wraps once, after the last entry is stored
    }
    return powers;
}();

// Number of decimal digits, 1 to 20 ("0" has one).
constexpr int decimal_length(std::uint64_t value) {
    // 1233 / 4096 is just above log10 2: a first guess that is exact or one too small.
    const int guess = (64 - std::countl_zero(value | 1)) * 1233 >> 12;
    return guess + ((value | 1) >= powers_of_ten_u64[guess] ? 1 : 0);  // | 1: zero has a digit
}

inline void write_digit_pair(std::uint32_t pair, char* out) {
    std::memcpy(out, &decimal_digit_pairs[std::size_t{2} * pair], 2);
}

// Exactly eight digits, leading zeros included, for a value below 10^8.
inline void write_eight_digits(std::uint32_t value, char* out) {
    const std::uint32_t high = value / 10'000;
    const std::uint32_t low = value % 10'000;
    write_digit_pair(high / 100, out);
    write_digit_pair(high % 100, out + 2);
    write_digit_pair(low / 100, out + 4);
    write_digit_pair(low % 100, out + 6);
}

// Writes the digits so that they end just before `end`; returns where they start. Eight
// digits at a time while the value is large, then pairs in 32-bit arithmetic.
inline char* write_decimal_backwards(std::uint64_t value, char* end) {
    while (value >= 100'000'000) {
        const std::uint64_t upper = value / 100'000'000;
        end -= 8;
        write_eight_digits(static_cast<std::uint32_t>(value - upper * 100'000'000), end);
        value = upper;
    }
    auto rest = static_cast<std::uint32_t>(value);  // below 10^8
    while (rest >= 100) {
        end -= 2;
        write_digit_pair(rest % 100, end);
        rest /= 100;
    }
    if (rest >= 10) {
        end -= 2;
        write_digit_pair(rest, end);
    } else {
        *--end = static_cast<char>('0' + rest);
    }
    return end;
}

struct DecimalSplit {
    std::uint64_t quotient;
    bool remainder_nonzero;
};

// value / 10^n for n in [0, 18], and whether anything was cut off.
inline DecimalSplit split_by_power_of_ten(std::uint64_t value, int n) {
    assert(n >= 0 && n <= 18);
    const std::uint64_t power = powers_of_ten_u64[static_cast<std::size_t>(n)];
    return {value / power, value % power != 0};
}

}  // namespace kestran::text
