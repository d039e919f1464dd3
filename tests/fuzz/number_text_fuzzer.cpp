// The number texts under every bit pattern. From one 64-bit pattern:
// - the default text of the double, in its exact layout, with its sign, close to the value,
//   and for 4 <= |x| < 2^64 with exactly the correctly rounded 17 digits (ties to even);
// - the fixed texts of the singles in both 32-bit halves, in every width and number of
//   decimals the rows use, and the same forms fed the raw pattern;
// - the magnitude and parallax shortcuts against the single-precision quotient of each
//   16-bit quarter;
// - the integer texts of the pattern read signed and unsigned.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness_support.h"
#include "input_layouts.h"
#include "support/int16_quotients.h"
#include "text/field_text.h"

namespace {

using namespace kestran::fuzz;
using namespace kestran::text;
using kestran::testing::magnitude_quotient;
using kestran::testing::parallax_quotient;

__extension__ typedef unsigned __int128 u128;

constexpr std::size_t longest_text = 255;

struct FixedForm {
    int width;
    int decimals;
};
// The fixed forms of the rows: magnitudes, parallax, RV, TEFF, RADIUS and LUMINOSITY.
constexpr FixedForm row_fixed_forms[] = {{7, 4}, {6, 1}, {10, 4}, {10, 2}, {10, 3}};

struct Pattern {
    std::uint64_t bits;
    bool negative() const { return bits >> 63 != 0; }
    int biased_exponent() const { return static_cast<int>(bits >> 52 & 0x7FF); }
    std::uint64_t fraction() const { return bits & ((std::uint64_t{1} << 52) - 1); }
    bool is_nan() const { return biased_exponent() == 0x7FF && fraction() != 0; }
    bool is_infinite() const { return biased_exponent() == 0x7FF && fraction() == 0; }
    bool is_zero() const { return (bits << 1) == 0; }
    long double magnitude() const {
        return std::fabs(static_cast<long double>(std::bit_cast<double>(bits)));
    }
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view sv(const std::string& s) {
    return s;
}

// 10^k as long double for every exponent a text can show, worked out once.
long double power_of_ten(int k) {
    static const auto table = [] {
        std::array<long double, 801> powers{};
        for (int i = 0; i <= 800; ++i)
            powers[static_cast<std::size_t>(i)] =
                std::pow(10.0L, static_cast<long double>(i - 400));
        return powers;
    }();
    return table[static_cast<std::size_t>(std::clamp(k, -400, 400) + 400)];
}

#define TEXT_ARG(text) static_cast<int>((text).size()), (text).data()

// Common to every real text: at most 255 characters, only blanks added on the left, nothing
// at the ends of the trimmed text that trimming would remove, and the texts of infinities and
// NaN. Returns the trimmed text.
std::string_view check_common(std::string_view untrimmed, Pattern value, const char* form) {
    if (untrimmed.size() > longest_text)
        fail("%s of %016llx: %zu characters", form, static_cast<unsigned long long>(value.bits),
             untrimmed.size());
    const std::string_view trimmed = TRIMBLANKS(untrimmed);
    if (trimmed.empty())
        fail("%s of %016llx: empty text", form, static_cast<unsigned long long>(value.bits));
    if (static_cast<unsigned char>(trimmed.front()) <= 32 ||
        static_cast<unsigned char>(trimmed.back()) <= 32)
        fail("%s of %016llx: trimmed text '%.*s' keeps a blank or control character at an end",
             form, static_cast<unsigned long long>(value.bits), TEXT_ARG(trimmed));
    const std::size_t padding = untrimmed.size() - trimmed.size();
    if (untrimmed.substr(padding) != trimmed ||
        untrimmed.substr(0, padding).find_first_not_of(' ') != std::string_view::npos)
        fail("%s of %016llx: '%.*s' is not blanks then the text", form,
             static_cast<unsigned long long>(value.bits), TEXT_ARG(untrimmed));
    const char* word = value.is_nan()         ? "Nan"
                       : !value.is_infinite() ? nullptr
                       : value.negative()     ? "-Inf"
                                              : "+Inf";
    if (word != nullptr && trimmed != word)
        fail("%s of %016llx: '%.*s', not '%s'", form, static_cast<unsigned long long>(value.bits),
             TEXT_ARG(trimmed), word);
    if (word == nullptr && (trimmed.front() == '-') != value.negative())
        fail("%s of %016llx: '%.*s' has the wrong sign", form,
             static_cast<unsigned long long>(value.bits), TEXT_ARG(trimmed));
    return trimmed;
}

// The 17 correctly rounded digits (ties to even) and the exponent of the text of a double
// with 4 <= |x| < 2^64, by exact integer arithmetic: |x| = n / 2^s with s <= 50.
std::string exact_default_text(Pattern value) {
    const u128 significand = value.fraction() | std::uint64_t{1} << 52;
    const int binary_exponent = value.biased_exponent() - 1075;  // -50 to 11 in this band
    const u128 n = binary_exponent >= 0 ? significand << binary_exponent : significand;
    const int s = binary_exponent >= 0 ? 0 : -binary_exponent;
    int x = 0;  // digits of the integer part, 1 to 20
    for (u128 integer = n >> s; integer != 0; integer /= 10) ++x;

    auto power_of_ten = [](int k) {
        u128 p = 1;
        for (int i = 0; i < k; ++i) p *= 10;
        return p;
    };
    u128 quotient;
    bool above_half;
    bool exact_half;
    if (x <= 17) {
        // n * 10^(17 - x) < 10^17 * 2^s < 2^107: no overflow.
        const u128 scaled = n * power_of_ten(17 - x);
        quotient = scaled >> s;
        const u128 remainder = scaled - (quotient << s);
        const u128 half = s == 0 ? 0 : u128{1} << (s - 1);
        above_half = s != 0 && remainder > half;
        exact_half = s != 0 && remainder == half;
    } else {
        // At least 10^17 > 2^56: an integer (s = 0).
        const u128 divisor = power_of_ten(x - 17);
        quotient = n / divisor;
        const u128 twice_remainder = 2 * (n % divisor);
        above_half = twice_remainder > divisor;
        exact_half = twice_remainder == divisor;
    }
    if (above_half || (exact_half && (quotient & 1) != 0)) ++quotient;
    if (quotient == power_of_ten(17)) {
        quotient = power_of_ten(16);
        ++x;
    }
    std::string digits(17, '0');
    for (int i = 16; i >= 0; --i, quotient /= 10)
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + quotient % 10);
    std::string text = value.negative() ? "-" : "";
    text += digits[0];
    text += '.';
    text += digits.substr(1);
    text += "E+";
    const int exponent = x - 1;
    text += static_cast<char>('0' + exponent / 100);
    text += static_cast<char>('0' + exponent / 10 % 10);
    text += static_cast<char>('0' + exponent % 10);
    return text;
}

// The decimal value of a real text without sign: integer digits, an optional point and
// digits, an optional exponent. The text's layout is checked before this is called.
long double value_of_text(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    long double mantissa = 0;
    int scale = 0;
    bool after_point = false;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            after_point = true;
            continue;
        }
        mantissa = mantissa * 10 + (text[i] - '0');
        if (after_point) --scale;
    }
    if (i < text.size()) {
        int exponent = 0;
        for (std::size_t j = i + 2; j < text.size(); ++j)
            exponent = exponent * 10 + (text[j] - '0');
        scale += text[i + 1] == '-' ? -exponent : exponent;
    }
    return mantissa * power_of_ten(scale);
}

void check_default_double(Pattern value) {
    TextBuffer buffer;
    TextBuffer second;
    const std::string untrimmed(
        FORMATREAL(value.bits, RealKind::double_kind, no_width, no_decimals, buffer));
    const std::string_view trimmed = check_common(untrimmed, value, "default double text");
    if (double_default_text(std::bit_cast<double>(value.bits), second) != trimmed)
        fail("double_default_text of %016llx differs from FORMATREAL then TRIMBLANKS",
             static_cast<unsigned long long>(value.bits));
    if (untrimmed.size() != 24)
        fail("default double text of %016llx: '%s' has %zu characters, not 24",
             static_cast<unsigned long long>(value.bits), untrimmed.c_str(), untrimmed.size());
    if (value.is_nan() || value.is_infinite()) return;

    // -d.dddddddddddddddd E±ddd, or the same with a leading blank instead of the sign.
    if (untrimmed[0] != (value.negative() ? '-' : ' ') ||
        trimmed.size() != (value.negative() ? 24u : 23u))
        fail("default double text of %016llx: '%s' does not start with its sign or a blank",
             static_cast<unsigned long long>(value.bits), untrimmed.c_str());
    const std::string_view body = sv(untrimmed).substr(1);
    bool laid_out = body[1] == '.' && body[18] == 'E' && (body[19] == '+' || body[19] == '-');
    for (std::size_t i : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22})
        laid_out = laid_out && is_digit(body[i]);
    if (!laid_out)
        fail("default double text of %016llx: '%s' is not d.16 digits E sign 3 digits",
             static_cast<unsigned long long>(value.bits), untrimmed.c_str());
    if (value.is_zero()) {
        if (body != "0.0000000000000000E+000")
            fail("default double text of a zero %016llx: '%s'",
                 static_cast<unsigned long long>(value.bits), untrimmed.c_str());
        return;
    }
    if (body[0] == '0')
        fail("default double text of %016llx: '%s' leads with 0",
             static_cast<unsigned long long>(value.bits), untrimmed.c_str());

    const int binary_exponent = value.biased_exponent() - 1023;
    if (binary_exponent >= 2 && binary_exponent <= 63) {
        const std::string exact = exact_default_text(value);
        if (trimmed != exact)
            fail("default double text of %016llx: '%.*s', correctly rounded '%s'",
                 static_cast<unsigned long long>(value.bits), TEXT_ARG(trimmed), exact.c_str());
    }
    // Everywhere: within a few units of the 17th digit (the scaled digits may be one off).
    const long double x = value.magnitude();
    const long double shown = value_of_text(trimmed);
    if (std::fabs(shown - x) > x * 0x1p-51L)
        fail("default double text of %016llx: '%.*s' is %Lg away from %.20Lg",
             static_cast<unsigned long long>(value.bits), TEXT_ARG(trimmed), std::fabs(shown - x),
             x);
}

// A fixed text: [-]digits.digits with exactly the requested decimals, the integer part
// without a leading zero, at most 10 significant digits other than 0, and the value within
// half a unit of the last decimal (a hair more: the look-ahead rule) plus the 10-digit rounding.
void check_fixed(Pattern value, FixedForm form, const char* what) {
    TextBuffer buffer;
    const std::string untrimmed(
        FORMATREAL(value.bits, RealKind::single_kind, form.width, form.decimals, buffer));
    const std::string_view trimmed = check_common(untrimmed, value, what);
    const bool cut = untrimmed.size() == longest_text;  // only a raw pattern near 1e255 and up
    if (!cut && untrimmed.size() !=
                    std::max<std::size_t>(static_cast<std::size_t>(form.width), trimmed.size()))
        fail("%s (%d, %d) of %016llx: '%s' is not padded to the width", what, form.width,
             form.decimals, static_cast<unsigned long long>(value.bits), untrimmed.c_str());
    if (value.is_nan() || value.is_infinite() || cut) return;

    const std::string_view unsigned_text = trimmed.substr(trimmed.front() == '-' ? 1 : 0);
    const std::size_t point = unsigned_text.find('.');
    bool laid_out = point != std::string_view::npos && point >= 1 &&
                    unsigned_text.size() - point - 1 == static_cast<std::size_t>(form.decimals) &&
                    (point == 1 || unsigned_text[0] != '0');
    int first_significant = -1;
    int last_nonzero = -1;
    int position = 0;
    for (std::size_t i = 0; i < unsigned_text.size(); ++i) {
        if (i == point) continue;
        laid_out = laid_out && is_digit(unsigned_text[i]);
        if (unsigned_text[i] != '0' && first_significant < 0) first_significant = position;
        if (unsigned_text[i] != '0') last_nonzero = position;
        ++position;
    }
    if (!laid_out)
        fail("%s (%d, %d) of %016llx: '%.*s' is not digits, a point and %d decimals", what,
             form.width, form.decimals, static_cast<unsigned long long>(value.bits),
             TEXT_ARG(trimmed), form.decimals);
    if (first_significant >= 0 && last_nonzero - first_significant >= 10)
        fail("%s (%d, %d) of %016llx: '%.*s' has more than 10 significant digits", what, form.width,
             form.decimals, static_cast<unsigned long long>(value.bits), TEXT_ARG(trimmed));
    const long double x = value.magnitude();
    const long double unit = power_of_ten(-form.decimals);
    const long double shown = value_of_text(trimmed);
    if (std::fabs(shown - x) > 0.503L * unit + x * 6e-10L)
        fail("%s (%d, %d) of %016llx: '%.*s' is %Lg away from %.20Lg", what, form.width,
             form.decimals, static_cast<unsigned long long>(value.bits), TEXT_ARG(trimmed),
             std::fabs(shown - x), x);
}

void check_single(std::uint32_t single_bits) {
    const float single = std::bit_cast<float>(single_bits);
    const double widened = single;
    const Pattern value{std::bit_cast<std::uint64_t>(widened)};
    TextBuffer buffer;
    TextBuffer second;
    for (const FixedForm form : row_fixed_forms) {
        check_fixed(value, form, "fixed single text");
        const std::string_view direct = TRIMBLANKS(
            FORMATREAL(value.bits, RealKind::single_kind, form.width, form.decimals, buffer));
        if (single_fixed_text(single, form.decimals, second) != direct)
            fail("single_fixed_text (%d, %d) of %08x differs from FORMATREAL then TRIMBLANKS",
                 form.width, form.decimals, single_bits);
    }
}

// The shortcuts from the stored value against the texts of the single-precision quotients.
void check_int16_fields(std::int16_t stored) {
    TextBuffer shortcut;
    TextBuffer quotient;
    if (magnitude_text(stored, shortcut) !=
        single_fixed_text(magnitude_quotient(stored), 4, quotient))
        fail("magnitude_text(%d) '%.*s' differs from the quotient's fixed text", stored,
             TEXT_ARG(magnitude_text(stored, shortcut)));
    if (parallax_text(stored, shortcut) !=
        single_fixed_text(parallax_quotient(stored), 1, quotient))
        fail("parallax_text(%d) '%.*s' differs from the quotient's fixed text", stored,
             TEXT_ARG(parallax_text(stored, shortcut)));
}

template <class Integer>
void check_integer(Integer value) {
    TextBuffer buffer;
    char expected[32];
    const auto end = std::to_chars(expected, expected + sizeof expected, value).ptr;
    const std::string_view text = FORMATINTEGER(value, buffer);
    if (text != std::string_view(expected, static_cast<std::size_t>(end - expected)))
        fail("FORMATINTEGER: '%.*s', not '%.*s'", TEXT_ARG(text), static_cast<int>(end - expected),
             expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    std::uint64_t bits = input.take(number_text_input::pattern_bytes);
    if (size > number_text_input::pattern_bytes) {
        bits =
            number_text_input::with_exponent_moved(bits, static_cast<std::uint8_t>(input.take(1)));
    }

    check_default_double(Pattern{bits});
    check_single(static_cast<std::uint32_t>(bits));
    check_single(static_cast<std::uint32_t>(bits >> 32));
    // The raw pattern in the single kind: forms the rows never ask for a double, but still texts.
    for (const FixedForm form : row_fixed_forms)
        check_fixed(Pattern{bits}, form, "fixed text of a raw pattern");
    TextBuffer buffer;
    check_common(FORMATREAL(bits, RealKind::single_kind, no_width, no_decimals, buffer),
                 Pattern{bits}, "single exponential text of a raw pattern");
    for (int quarter = 0; quarter < 4; ++quarter)
        check_int16_fields(
            static_cast<std::int16_t>(static_cast<std::uint16_t>(bits >> (16 * quarter))));
    check_integer(bits);
    check_integer(static_cast<std::int64_t>(bits));
    return 0;
}
