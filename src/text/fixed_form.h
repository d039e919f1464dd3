#pragma once
#include <string_view>

#include "text/decimal_digits.h"
#include "text/field_text.h"

namespace kestran::text {

// The fixed form: the digits rounded half up (with the look-ahead rule) to `decimals` places
// after the point, all integer digits, "-" for a set sign flag even when only zeros show,
// blanks on the left up to `width`. Rounds `digits` in place.
std::string_view write_fixed_form(bool negative, DecimalDigits& digits, int decimals, int width,
                                  TextBuffer& out);

}  // namespace kestran::text
