#pragma once
// The decimal form of a magnitude as digit generation hands it to the text layouts:
// 0.d1 d2 ... dn × 10^exponent.
#include <array>

namespace kestran::text {

struct DecimalDigits {
    // A value in [1e19, 2^64) is read off without scaling and has 20 integer digits; every
    // other digit string stops at 19 (P + 1 digits and a sticky digit, P <= 17).
    static constexpr int capacity = 20;

    std::array<char, capacity> digit;  // '0' to '9', most significant first; `count` are used
    int count;                         // 0 to 20; 0 for zero and for a value rounded away
    int exponent;                      // X
};

// Zero has no digits. With an exponent of 1 both layouts write it by their ordinary rules:
// "0" before the point in the fixed form, "E+000" in the exponential form.
constexpr DecimalDigits zero_digits() { return DecimalDigits{{}, 0, 1}; }

}  // namespace kestran::text
