#pragma once
// Division of a 64-bit integer by a power of ten that varies from call to call, by
// multiplication with a reciprocal: a division by a power read from a table is slow, and a
// switch over constant divisors is an indirect jump that keeps being mispredicted.
#include <array>
#include <cassert>
#include <cstdint>

#include "text/decimal_integer.h"

namespace kestran::text {

struct DecimalSplit {
    std::uint64_t quotient;
    bool remainder_nonzero;
};

namespace decimal_integer_detail {

__extension__ using Wide = unsigned __int128;

// c(n) = ⌈2^127 / 10^n⌉ in two words. For every v < 2^64, ⌊v / 10^n⌋ = ⌊v × c(n) / 2^127⌋:
// with c(n) = 2^127 / 10^n + ε, 0 <= ε < 1, the product is v / 10^n + v ε / 2^127, and
// v ε / 2^127 < 2^-63 <= 1 / 10^n as long as 10^n <= 2^63 (n <= 18), while v / 10^n lies at
// least 1 / 10^n below the next integer. So the floor does not move.
struct Reciprocal {
    std::uint64_t high;
    std::uint64_t low;
};

inline constexpr std::array<Reciprocal, 19> reciprocals_of_powers_of_ten = [] {
    std::array<Reciprocal, 19> reciprocals{};
    for (std::size_t n = 0; n < reciprocals.size(); ++n) {
        const Wide c = ((Wide{1} << 127) - 1) / powers_of_ten_u64[n] + 1;
        reciprocals[n] = {static_cast<std::uint64_t>(c >> 64), static_cast<std::uint64_t>(c)};
    }
    return reciprocals;
}();

}  // namespace decimal_integer_detail

// value / 10^n for n in [0, 18], and whether anything was cut off.
inline DecimalSplit split_by_power_of_ten(std::uint64_t value, int n) {
    using decimal_integer_detail::Wide;
    assert(n >= 0 && n <= 18);
    const auto& reciprocal =
        decimal_integer_detail::reciprocals_of_powers_of_ten[static_cast<std::size_t>(n)];
    const Wide upper = Wide{value} * reciprocal.high + (Wide{value} * reciprocal.low >> 64);
    const auto quotient = static_cast<std::uint64_t>(upper >> 63);
    return {quotient, value != quotient * powers_of_ten_u64[static_cast<std::size_t>(n)]};
}

}  // namespace kestran::text
