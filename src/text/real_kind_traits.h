#pragma once
// What the kind of a real value fixes about its text.
#include "text/field_text.h"

namespace kestran::text {

struct RealKindTraits {
    int significant_digits;  // P: digits the text can carry
    int exponent_digits;     // minimum digits after "E+" or "E-"
    int default_width;       // P + exponent digits + 4: exactly the exponential text
};

constexpr RealKindTraits real_kind_traits(RealKind kind) {
    return kind == RealKind::single_kind ? RealKindTraits{10, 2, 16} : RealKindTraits{17, 3, 24};
}

}  // namespace kestran::text
