#pragma once
// The decimal form of a magnitude as digit generation hands it to the text layouts:
// 0.d1 d2 ... dn × 10^exponent.
#include <array>

namespace kestran::text {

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

}  // namespace kestran::text
