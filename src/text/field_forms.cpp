// The real-number forms the row uses: FORMATREAL, then TRIMBLANKS.
#include <bit>
#include <cstdint>
#include <string_view>

#include "text/field_text.h"

namespace kestran::text {

std::string_view double_default_text(double value, TextBuffer& out) {
    return TRIMBLANKS(FORMATREAL(std::bit_cast<std::uint64_t>(value), RealKind::double_kind,
                                 no_width, no_decimals, out));
}

std::string_view single_fixed_text(float value, int width, int decimals, TextBuffer& out) {
    // Widening a single is exact; the single kind only fixes the number of digits.
    const double widened = value;
    return TRIMBLANKS(FORMATREAL(std::bit_cast<std::uint64_t>(widened), RealKind::single_kind,
                                 width, decimals, out));
}

}  // namespace kestran::text
