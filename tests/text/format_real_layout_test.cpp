// FORMATREAL before trimming: the width, the sign character, the decimals and the exponent
// digits of the layouts, including the cases the row never asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "text/field_text.h"

namespace kestran::text {
namespace {

// FORMATREAL takes a binary64 pattern for either kind, so a single is converted to double first.
// The conversion is exact, subnormals included: 0x41480000 (12.5) becomes 0x4029000000000000.
std::uint64_t widened(std::uint32_t single_bits) {
    return std::bit_cast<std::uint64_t>(double{std::bit_cast<float>(single_bits)});
}

// The middle four fields are FORMATREAL's arguments in call order. For finite values, no_decimals
// selects the exponential form and a number of decimals the fixed form. The kind is given apart
// from the bits because it sets digits and default width by itself, even for 1E+300, which no
// single can hold.
struct Case {
    std::string_view expected;  // untrimmed
    std::uint64_t bits;
    RealKind kind;
    int width;
    int decimals;
    const char* why;
};

constexpr RealKind single = RealKind::single_kind;
constexpr RealKind dbl = RealKind::double_kind;

TEST(FormatRealLayout, WidthSignAndDigitPlaces) {
    // Padding follows from the text's length: 12.5 with 4 decimals is "12.5000", 7 characters, so
    // width 10 puts 3 blanks in front, while "-273.1500" has 9 and overruns width 7. The 2.5 row
    // tells half up from ties to even, which would give 2.
    const Case cases[] = {
        // Exponential form.
        {" 4.5000000000000000E+001", 0x4046800000000000, dbl, no_width, no_decimals,
         "exactly 24 characters: a blank stands for the plus sign"},
        {"-4.5000000000000000E+001", 0xC046800000000000, dbl, no_width, no_decimals,
         "the minus takes the blank's place"},
        {"                    +Inf", 0x7FF0000000000000, dbl, no_width, no_decimals,
         "a word is padded to the default width 24"},
        {"                     Nan", 0xFFF8000000000001, dbl, no_width, no_decimals, "NaN too"},
        {" 4.500000000E+01", widened(0x42340000), single, no_width, no_decimals,
         "single kind: 10 digits, 2 exponent digits, default width 16"},
        {" 1.401298464E-45", widened(0x00000001), single, no_width, no_decimals,
         "smallest subnormal single"},
        {" 1.000000000E+300", 0x7E37E43C8800759C, single, no_width, no_decimals,
         "an exponent longer than the minimum digits is not cut"},
        {"-0.000000000E+00", 0x8000000000000000, single, no_width, no_decimals,
         "negative zero, single kind"},
        // Fixed form: width.
        {"   12.5000", widened(0x41480000), single, 10, 4, "blanks up to width 10"},
        {"         12.5000", widened(0x41480000), single, no_width, 4,
         "no width given: the kind's default width"},
        {"12.5000", widened(0x41480000), single, 0, 4, "width 0: no blanks"},
        {"-273.1500", widened(0xC3889333), single, 7, 4, "a longer text is never cut"},
        {"      +Inf", 0x7FF0000000000000, single, 10, 4, "a word is padded to the width"},
        // Fixed form: decimals.
        {"         3", widened(0x40200000), single, 10, 0, "2.5, no decimals: no point, half up"},
        {"         1", widened(0x3F000000), single, 10, 0, "0.5: N = 0 rounds up to 1"},
        {"         0", widened(0x3ECCCCCD), single, 10, 0, "0.4 rounds down to 0"},
        {"        -0", widened(0xBECCCCCD), single, 10, 0, "-0.4 keeps its minus"},
        {"12.50000000000000000000", widened(0x41480000), single, 10, 20,
         "zeros beyond the digits fill the decimals"},
        {"  0.000500", widened(0x3A03126F), single, 10, 6,
         "zeros between the point and the first digit"},
        {"  0.10000000000000001000", 0x3FB999999999999A, dbl, 24, 20,
         "double kind in fixed form: 17 digits after the point, then zeros"},
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        // The whole view is compared, so a missing or extra blank fails the case.
        EXPECT_EQ(FORMATREAL(c.bits, c.kind, c.width, c.decimals, buffer), c.expected) << c.why;
    }
}

// A width only puts blanks in front, however wide: texts written with many blanks (past the
// short-text layout) equal those written with none.
TEST(FormatRealLayout, WideWidthsOnlyAddBlanks) {
    std::mt19937_64 random(3);
    for (int i = 0; i < 100'000; ++i) {
        const bool single_kind = i % 2 == 0;
        // Raw patterns spread the values over the whole exponent range, both signs and NaNs
        // included.
        std::uint64_t bits = random();
        if (single_kind) bits = widened(static_cast<std::uint32_t>(bits));
        const RealKind kind = single_kind ? single : dbl;
        // Singles take the fixed form with 0 to 4 decimals, doubles the exponential form. The
        // longest fixed text here has 45 characters (sign, 39 integer digits, point, 4 decimals),
        // so width 200 always leaves blanks to check.
        const int decimals = single_kind ? static_cast<int>(random() % 5) : no_decimals;
        // Both views are read after the second call, so each call gets its own buffer.
        TextBuffer narrow_buffer;
        TextBuffer wide_buffer;
        const std::string_view narrow = FORMATREAL(bits, kind, 0, decimals, narrow_buffer);
        const std::string_view wide = FORMATREAL(bits, kind, 200, decimals, wide_buffer);
        // This must come before the subtractions below: they are unsigned and would wrap if the
        // wide text were the shorter one.
        ASSERT_EQ(wide.size(), std::max<std::size_t>(200, narrow.size())) << std::hex << bits;
        ASSERT_EQ(wide.substr(wide.size() - narrow.size()), narrow) << std::hex << bits;
        const std::string_view blanks = wide.substr(0, wide.size() - narrow.size());
        ASSERT_EQ(blanks.find_first_not_of(' '), std::string_view::npos) << std::hex << bits;
    }
}

// Texts the row never asks for stay inside the buffer: 255 characters at most.
TEST(FormatRealLayout, LongTextsStopAt255Characters) {
    TextBuffer buffer;
    // The full text would have 309 + 1 + 4 = 314 characters. The cut takes the last 59: 54 integer
    // digits, the point and the decimals.
    const std::string_view huge = FORMATREAL(0x7FEFFFFFFFFFFFFF, dbl, no_width, 4, buffer);
    EXPECT_EQ(huge.size(), 255u) << "309 integer digits and 4 decimals are cut";
    EXPECT_EQ(huge.substr(0, 18), "179769313486231570");
    // After the 17 significant digits only zeros follow, up to the cut; finding no other character
    // also shows that the point is gone.
    EXPECT_EQ(huge.find_first_not_of('0', 17), std::string_view::npos);

    // Here the limit shortens the padding, not the word: 251 blanks, then the 4 characters of
    // "+Inf".
    const std::string_view wide = FORMATREAL(0x7FF0000000000000, single, 1000, 4, buffer);
    EXPECT_EQ(wide.size(), 255u) << "a width above 255 counts as 255";
    EXPECT_EQ(wide.substr(251), "+Inf");

    // 2 digits, the point and 300 decimals would make 303 characters, so 252 decimals remain.
    const std::string_view many_decimals = FORMATREAL(widened(0x41480000), single, 0, 300, buffer);
    EXPECT_EQ(many_decimals.size(), 255u);
    EXPECT_EQ(many_decimals.substr(0, 5), "12.50");
}

}  // namespace
}  // namespace kestran::text
