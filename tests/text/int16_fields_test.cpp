// Every 16-bit stored magnitude and parallax: the fixed text of the single-precision quotient
// is the decimal quotient itself, and the integer-digit forms agree with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/field_text.h"

namespace kestran::text {
namespace {

// n / divisor written out by integer arithmetic: "-" for negative n, the whole part, ".",
// the remainder with `places` digits, then `extra_zeros` zeros.
std::string decimal_quotient(int n, int divisor, int places, int extra_zeros) {
    const int magnitude = n < 0 ? -n : n;
    std::string whole;
    for (int w = magnitude / divisor;; w /= 10) {
        whole.insert(whole.begin(), static_cast<char>('0' + w % 10));
        if (w < 10) break;
    }
    std::string fraction(static_cast<std::size_t>(places), '0');
    int rest = magnitude % divisor;
    for (int i = places - 1; i >= 0; --i, rest /= 10) {
        fraction[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
    }
    return (n < 0 ? "-" : "") + whole + "." + fraction + std::string(extra_zeros, '0');
}

TEST(Int16Fields, MagnitudeIsTheDecimalQuotientForEveryStoredValue) {
    TextBuffer buffer;
    for (int n = -32768; n <= 32767; ++n) {
        const auto stored = static_cast<std::int16_t>(n);
        const std::string expected = decimal_quotient(n, 1000, 3, 1);
        const float quotient = static_cast<float>(stored) / 1000.0f;
        ASSERT_EQ(single_fixed_text(quotient, 7, 4, buffer), expected) << "stored " << n;
        ASSERT_EQ(magnitude_text(stored, buffer), expected) << "stored " << n;
    }
}

TEST(Int16Fields, ParallaxIsTheDecimalQuotientForEveryStoredValue) {
    TextBuffer buffer;
    for (int n = -32768; n <= 32767; ++n) {
        const auto stored = static_cast<std::int16_t>(n);
        const std::string expected = decimal_quotient(n, 10, 1, 0);
        const float quotient = static_cast<float>(stored) / 10.0f;
        ASSERT_EQ(single_fixed_text(quotient, 6, 1, buffer), expected) << "stored " << n;
        ASSERT_EQ(parallax_text(stored, buffer), expected) << "stored " << n;
    }
}

TEST(Int16Fields, ExpectedTextsOfTheHelperItself) {
    // The expectations above are only as good as this helper.
    EXPECT_EQ(decimal_quotient(-32768, 1000, 3, 1), "-32.7680");
    EXPECT_EQ(decimal_quotient(5, 1000, 3, 1), "0.0050");
    EXPECT_EQ(decimal_quotient(-1, 10, 1, 0), "-0.1");
    EXPECT_EQ(decimal_quotient(0, 10, 1, 0), "0.0");
}

}  // namespace
}  // namespace kestran::text
