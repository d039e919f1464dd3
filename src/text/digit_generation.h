#pragma once
#include <cstdint>

#include "text/decimal_digits.h"

namespace kestran::text {

// The significant digits of a finite nonzero binary64 value (the sign bit is ignored), at most
// `significant_digits` (P, 10 or 17) of them, rounded once with ties to even. For
// 4 <= magnitude < 2^64 they are exact; outside that band the value is first scaled by a
// cached power of ten with one approximate 64-bit product, and the digits are those of the
// scaled approximation. Zeros at the end are kept: the fixed form's rounding counts them.
DecimalDigits generate_digits(std::uint64_t bits, int significant_digits);

}  // namespace kestran::text
