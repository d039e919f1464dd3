// The real-number forms the row uses: FORMATREAL, then TRIMBLANKS.
#include "text/field_text.h"

#include <bit>
#include <cstdint>
#include <string_view>

namespace kestran::text {

// The width only adds blanks on the left, and trimming removes them again: asking for
// width 0 gives the same field text without writing and scanning the blanks.

std::string_view double_default_text(double value, TextBuffer& out) {
    return TRIMBLANKS(FORMATREAL(std::bit_cast<std::uint64_t>(value), RealKind::double_kind, 0,
                                 no_decimals, out));
}

std::string_view single_fixed_text(float value, int decimals, TextBuffer& out) {
    // Widening a single is exact; the single kind only fixes the number of digits.
    const double widened = value;
    return TRIMBLANKS(
        FORMATREAL(std::bit_cast<std::uint64_t>(widened), RealKind::single_kind, 0, decimals, out));
}

}  // namespace kestran::text
