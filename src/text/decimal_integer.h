#pragma once
// Decimal digits of a 64-bit unsigned integer, written backwards two at a time.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kestran::text {

inline constexpr std::array<char, 200> decimal_digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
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

// Writes the digits so that they end just before `end`; returns where they start.
inline char* write_decimal_backwards(std::uint64_t value, char* end) {
    while (value >= 100) {
        const std::uint64_t pair = value % 100;
        value /= 100;
        end -= 2;
        std::memcpy(end, &decimal_digit_pairs[2 * pair], 2);
    }
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, &decimal_digit_pairs[2 * value], 2);
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

}  // namespace kestran::text
