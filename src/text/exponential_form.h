#pragma once
#include <string_view>

#include "text/decimal_digits.h"
#include "text/field_text.h"
#include "text/real_kind_traits.h"

namespace kestran::text {

// The exponential form: a sign character ("-" or a blank), one digit, the point, P - 1 more
// digits (zeros where the digits run out), "E", the exponent's sign and at least the kind's
// number of exponent digits; blanks on the left up to `width`.
std::string_view write_exponential_form(bool negative, const DecimalDigits& digits,
                                        RealKindTraits traits, int width, TextBuffer& out);

}  // namespace kestran::text
