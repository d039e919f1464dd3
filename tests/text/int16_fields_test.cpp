// Every 16-bit stored magnitude and parallax: the fixed text of the single-precision quotient
// is the decimal quotient itself, and the integer-digit forms agree with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/int16_quotients.h"
#include "text/field_text.h"

namespace kestran::text {
namespace {

using kestran::testing::decimal_quotient;

TEST(Int16Fields, MagnitudeIsTheDecimalQuotientForEveryStoredValue) {
    TextBuffer buffer;
    for (int n = -32768; n <= 32767; ++n) {
        const auto stored = static_cast<std::int16_t>(n);
        const std::string expected = decimal_quotient(n, 1000, 3, 1);
        const float quotient = kestran::testing::magnitude_quotient(stored);
        ASSERT_EQ(single_fixed_text(quotient, 4, buffer), expected) << "stored " << n;
        ASSERT_EQ(magnitude_text(stored, buffer), expected) << "stored " << n;
    }
}

TEST(Int16Fields, ParallaxIsTheDecimalQuotientForEveryStoredValue) {
    TextBuffer buffer;
    for (int n = -32768; n <= 32767; ++n) {
        const auto stored = static_cast<std::int16_t>(n);
        const std::string expected = decimal_quotient(n, 10, 1, 0);
        const float quotient = kestran::testing::parallax_quotient(stored);
        ASSERT_EQ(single_fixed_text(quotient, 1, buffer), expected) << "stored " << n;
        ASSERT_EQ(parallax_text(stored, buffer), expected) << "stored " << n;
    }
}

TEST(Int16Fields, ExpectedTextsOfTheHelperItself) {
    // The expectations above are only as good as this helper.
    EXPECT_EQ(decimal_quotient(-32768, 1000, 3, 1), "-32.7680");
    EXPECT_EQ(decimal_quotient(5, 1000, 3, 1), "0.0050");
    EXPECT_EQ(decimal_quotient(-1, 10, 1, 0), "-0.1");
    EXPECT_EQ(decimal_quotient(0, 10, 1, 0), "0.0");
    EXPECT_EQ(decimal_quotient(32767, 10, 1, 0), "3276.7");
}

}  // namespace
}  // namespace kestran::text
