#pragma once
// The first rounding of digit generation: from P + 1 digits and a sticky digit to P digits,
// ties to even. It is ROUNDDIGITS(D, P, ties_to_even) done on the digits while they are still
// one integer, before they are written out; a test holds the two to the same results.
#include <cassert>
#include <cstdint>

#include "text/decimal_integer.h"

namespace kestran::text {

// `count` decimal digits held as one integer, the first of them nonzero.
struct LeadingDigits {
    std::uint64_t value;
    int count;
};

// Rounds digits of exactly P + 1 digits, followed by nonzero digits when `sticky`, to P
// digits. As with ROUNDDIGITS, rounding up drops the digits that reach 10 (the result then
// has fewer than P digits), and a carry out of all nines gives the single digit 1 and true.
inline bool round_to_even(LeadingDigits& digits, bool sticky, int significant_digits) {
    assert(digits.count == significant_digits + 1);
    const std::uint64_t kept = digits.value / 10;
    const std::uint64_t dropped = digits.value % 10;
    // Up above 5, and at 5 when the sticky digit or an odd last digit breaks the tie: then
    // twice the dropped digit plus that tie-breaker is 11 to 19, and adding 5 reaches 16.
    // Arithmetic instead of a comparison, which the compiler would turn into a jump on what
    // is a coin toss.
    const std::uint64_t tie_breaker = (kept & 1) | (sticky ? 1 : 0);
    const std::uint64_t up = (2 * dropped + tie_breaker + 5) >> 4;
    digits.value = kept + up;
    digits.count = significant_digits;
    if (digits.value % 10 == 0 && up != 0) {  // the last kept digit was a 9
        if (digits.value == powers_of_ten_u64[static_cast<std::size_t>(significant_digits)]) {
            digits = {1, 1};
            return true;
        }
        while (digits.value % 10 == 0) {
            digits.value /= 10;
            --digits.count;
        }
    }
    return false;
}

}  // namespace kestran::text
