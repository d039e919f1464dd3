#include "text/round_digits.h"

#include <cassert>

namespace kestran::text {

namespace {

// The look-ahead rule of half-up rounding: dropped digits 4 9…9 8 or 4 9…9 9 count as the
// half they nearly are. A decimal half such as 3.68065 is 3.6806499958… once stored in
// binary, and this rounds it up as it was written. The last digit is left out of the test and
// at least four digits must be dropped.
bool looks_ahead_to_nine(const DecimalDigits& digits, int keep) {
    const int count = digits.count;
    if (digits.digit[keep] != '4' || count - keep < 4) return false;
    const char second_last = digits.digit[count - 2];
    if (second_last != '8' && second_last != '9') return false;
    for (int i = keep + 1; i <= count - 3; ++i) {
        if (digits.digit[i] != '9') return false;
    }
    return true;
}

bool any_nonzero(const DecimalDigits& digits, int from) {
    for (int i = from; i < digits.count; ++i) {
        if (digits.digit[i] != '0') return true;
    }
    return false;
}

bool rounds_up(const DecimalDigits& digits, int keep, RoundingMode mode) {
    const char dropped = digits.digit[keep];
    if (mode == RoundingMode::half_up) return dropped >= '5' || looks_ahead_to_nine(digits, keep);
    if (dropped != '5') return dropped > '5';
    const bool last_kept_odd = keep >= 1 && (digits.digit[keep - 1] - '0') % 2 != 0;
    return last_kept_odd || any_nonzero(digits, keep + 1);
}

}  // namespace

bool ROUNDDIGITS(DecimalDigits& digits, int keep, RoundingMode mode) {
    assert(keep >= 0 && keep < digits.count);
    if (!rounds_up(digits, keep, mode)) {
        digits.count = keep;  // zeros at the end stay: a later rounding counts them
        return false;
    }
    int last = keep - 1;
    while (last >= 0 && digits.digit[last] == '9') --last;
    if (last < 0) {
        digits.digit[0] = '1';
        digits.count = 1;
        return true;
    }
    ++digits.digit[last];
    digits.count = last + 1;
    return false;
}

}  // namespace kestran::text
