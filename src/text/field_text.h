#pragma once
// The texts of the numbers written into the CSV fields. Pure functions: integer arithmetic
// only, no locale, no allocation; every bit pattern has a text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestran::text {

// Kind of a real value: fixes the number of significant digits of its text.
enum class RealKind { single_kind, double_kind };

// What the kind of a real value fixes about its text.
struct RealKindTraits {
    int significant_digits;  // P: digits the text can carry
    int exponent_digits;     // minimum digits after "E+" or "E-"
    int default_width;       // P + exponent digits + 4: exactly the exponential text
};

constexpr RealKindTraits real_kind_traits(RealKind kind) {
    return kind == RealKind::single_kind ? RealKindTraits{10, 2, 16} : RealKindTraits{17, 3, 24};
}

// Room for the longest text FORMATREAL makes (255 characters) plus one spare byte.
using TextBuffer = std::array<char, 256>;

inline constexpr int no_width = -1;     // use the kind's default width
inline constexpr int no_decimals = -1;  // exponential form

// FORMATREAL: `bits` is a binary64 pattern (a single-kind value is a binary32 widened exactly).
// With decimals >= 0 the fixed form, otherwise the exponential form. Writes into `out` and
// returns the text (untrimmed, left-padded with blanks up to the width).
// The row's forms below ask for width 0, so the padding serves only this reference form.
std::string_view FORMATREAL(std::uint64_t bits, RealKind kind, int width, int decimals,
                            TextBuffer& out);

// TRIMBLANKS: drops every character with code <= 32 (blanks and control characters) at both
// ends, from the end first; compared as unsigned, so that bytes of 128 and above stay.
constexpr std::string_view TRIMBLANKS(std::string_view text) {
    const auto blank_or_control = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t end = text.size();
    while (end > 0 && blank_or_control(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && blank_or_control(text[begin])) ++begin;
    return text.substr(begin, end - begin);
}

// FORMATINTEGER: decimal digits, "-" for a negative signed value, nothing else.
std::string_view FORMATINTEGER(std::int64_t value, TextBuffer& out);
std::string_view FORMATINTEGER(std::uint64_t value, TextBuffer& out);

// The forms the row uses, trimmed. The width that the row's layout names for a fixed text
// only adds blanks that trimming removes again, so these forms take none.
std::string_view double_default_text(double value, TextBuffer& out);
std::string_view single_fixed_text(float value, int decimals, TextBuffer& out);

// The int16-based fields straight from the stored value, without the single-precision
// quotient; for every stored value they give the same text as the forms above:
// magnitude_text(n) is single_fixed_text(float(n) / 1000.0f, 4), N / 1000 with 4 decimals;
// parallax_text(n) is single_fixed_text(float(n) / 10.0f, 1), N / 10 with 1 decimal.
std::string_view magnitude_text(std::int16_t stored, TextBuffer& out);
std::string_view parallax_text(std::int16_t stored, TextBuffer& out);

}  // namespace kestran::text
