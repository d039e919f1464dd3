#pragma once
// Rounding a digit string to fewer digits: ROUNDDIGITS, the fixed form's half-up rounding,
// and the first rounding of digit generation, ties to even, done on digits still held as one
// integer (its test holds it to the same rule stated on a digit string).
#include <cassert>
#include <cstdint>

#include "text/decimal_integer.h"
#include "text/digit_generation.h"

namespace kestran::text {

namespace round_digits_detail {

// The look-ahead rule of half-up rounding: dropped digits 4 9…9 8 or 4 9…9 9 count as the
// half they nearly are. A decimal half such as 3.68065 is 3.6806499958… once stored in
// binary, and this rounds it up as it was written. The last digit is left out of the test and
// at least four digits must be dropped.
inline bool looks_ahead_to_nine(const DecimalDigits& digits, int keep) {
    const int count = digits.count;
    if (digits.digit[keep] != '4' || count - keep < 4) return false;
    const char second_last = digits.digit[count - 2];
    if (second_last != '8' && second_last != '9') return false;
    for (int i = keep + 1; i <= count - 3; ++i) {
        if (digits.digit[i] != '9') return false;
    }
    return true;
}

// Half up, with the look-ahead rule.
inline bool rounds_up(const DecimalDigits& digits, int keep) {
    return digits.digit[keep] >= '5' || looks_ahead_to_nine(digits, keep);
}

}  // namespace round_digits_detail

// ROUNDDIGITS in half-up mode: shortens digits.digit to `keep` digits (0 <= keep <
// digits.count). Its ties-to-even mode serves digit generation, which applies it as
// round_to_even below. Rounding
// up drops the digits that reach 10, so the result may be shorter than `keep`; when no digit
// is left it becomes the single digit 1 and the function returns true: the caller adds 1 to
// the decimal exponent. The exponent itself is left alone.
// Inline: it runs once or twice per real value.
inline bool ROUNDDIGITS(DecimalDigits& digits, int keep) {
    assert(keep >= 0 && keep < digits.count);
    const bool up = round_digits_detail::rounds_up(digits, keep);
    // The last kept digit that is not a 9 takes the carry; the nines after it reach 10 and
    // are dropped. Found either way, so that up and down share one path without a jump.
    int last = keep - 1;
    while (last >= 0 && digits.digit[last] == '9') --last;
    if (last < 0) {
        if (!up) {
            digits.count = keep;
            return false;
        }
        digits.digit[0] = '1';
        digits.count = 1;
        return true;
    }
    digits.digit[last] = static_cast<char>(digits.digit[last] + static_cast<int>(up));
    // Rounded down, zeros at the end stay: a later rounding counts them.
    digits.count = up ? last + 1 : keep;
    return false;
}

// The first rounding of digit generation: from P + 1 digits and a sticky digit to P digits,
// ties to even. It is ROUNDDIGITS in ties-to-even mode done on the digits while they are
// still one integer, before they are written out; a test holds it to that rule stated on a
// digit string.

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
    // Up above 5, and at 5 when the sticky digit or an odd last digit breaks the tie.
    const std::uint64_t up = dropped > 5 || (dropped == 5 && (sticky || (kept & 1) != 0)) ? 1 : 0;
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
