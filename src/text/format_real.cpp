// FORMATREAL: sorts a bit pattern into zero, infinity, NaN or a finite value and hands its
// digits to the fixed or the exponential layout.
#include <cstdint>
#include <string_view>

#include "text/digit_generation.h"
#include "text/field_text.h"
#include "text/text_layout.h"

namespace kestran::text {

namespace {

// Infinities and NaN have a word, not digits; every NaN is "Nan" whatever its sign and payload.
std::string_view write_word(std::string_view word, int width, TextBuffer& out) {
    TextWriter writer(out);
    writer.pad_to_width(static_cast<int>(word.size()), width);
    writer.copy(word.data(), static_cast<int>(word.size()));
    return writer.text();
}

}  // namespace

std::string_view FORMATREAL(std::uint64_t bits, RealKind kind, int width, int decimals,
                            TextBuffer& out) {
    const RealKindTraits traits = real_kind_traits(kind);
    if (width < 0) width = traits.default_width;
    const bool negative = bits >> 63 != 0;
    const std::uint64_t magnitude_bits = bits & ~(std::uint64_t{1} << 63);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const bool infinite_or_nan = (bits >> 52 & 0x7FF) == 0x7FF;
    if (infinite_or_nan) {
        return write_word(fraction != 0 ? "Nan" : negative ? "-Inf" : "+Inf", width, out);
    }
    DecimalDigits digits =
        magnitude_bits == 0 ? zero_digits() : generate_digits(bits, traits.significant_digits);
    if (decimals >= 0) return write_fixed_form(negative, digits, decimals, width, out);
    return write_exponential_form(negative, digits, traits, width, out);
}

}  // namespace kestran::text
