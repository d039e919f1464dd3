#pragma once
#include "text/decimal_digits.h"

namespace kestran::text {

enum class RoundingMode {
    ties_to_even,  // the first rounding of digit generation, to P significant digits
    half_up,       // the fixed form's rounding to its decimals, with the look-ahead rule
};

// ROUNDDIGITS: shortens digits.digit to `keep` digits (0 <= keep < digits.count). Rounding
// up drops the digits that reach 10, so the result may be shorter than `keep`; when no digit
// is left it becomes the single digit 1 and the function returns true: the caller adds 1 to
// the decimal exponent. The exponent itself is left alone.
bool ROUNDDIGITS(DecimalDigits& digits, int keep, RoundingMode mode);

}  // namespace kestran::text
