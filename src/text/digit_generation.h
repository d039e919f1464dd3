#pragma once
// Digit generation: the significant digits and the decimal exponent of a finite binary64
// value, which the text layouts then write out.
#include <array>
#include <cstdint>

namespace kestran::text {

// The decimal form of a magnitude as digit generation hands it to the text layouts:
// 0.d1 d2 ... dn × 10^exponent.
struct DecimalDigits {
    // P + 1 digits and a sticky digit, P <= 17. Integer digits beyond P + 1 (a value in
    // [1e18, 2^64) has up to 20) are folded into the sticky digit before they are written.
    static constexpr int capacity = 19;

    std::array<char, capacity> digit;  // '0' to '9', most significant first; `count` are used
    int count;                         // 0 to 19; 0 for zero and for a value rounded away
    int exponent;                      // X
};

// Zero has no digits. With an exponent of 1 both layouts write it by their ordinary rules:
// "0" before the point in the fixed form, "E+000" in the exponential form.
constexpr DecimalDigits zero_digits() {
    return DecimalDigits{{}, 0, 1};
}

// The significant digits of a finite nonzero binary64 value (the sign bit is ignored), at most
// `significant_digits` (P, 10 or 17) of them, rounded once with ties to even. For
// 4 <= magnitude < 2^64 they are exact; outside that band the value is first scaled by a
// cached power of ten with one approximate 64-bit product, and the digits are those of the
// scaled approximation. Zeros at the end are kept: the fixed form's rounding counts them.
DecimalDigits generate_digits(std::uint64_t bits, int significant_digits);

}  // namespace kestran::text
