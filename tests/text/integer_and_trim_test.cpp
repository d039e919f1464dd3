// FORMATINTEGER at every digit count; its example values are in field_text_examples_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/field_text.h"

namespace kestran::text {
namespace {

// "1" or "-1" followed by zeros.
std::string power_text(bool negative, std::size_t zeros) {
    std::string text = negative ? "-1" : "1";
    text.append(zeros, '0');
    return text;
}

TEST(FormatInteger, EveryDigitCount) {
    TextBuffer buffer;
    std::uint64_t power = 1;  // 10^(digits - 1)
    for (std::size_t digits = 1; digits <= 20; ++digits) {
        EXPECT_EQ(FORMATINTEGER(power, buffer), power_text(false, digits - 1));
        if (digits == 20) break;
        EXPECT_EQ(FORMATINTEGER(power * 10 - 1, buffer), std::string(digits, '9'));
        EXPECT_EQ(FORMATINTEGER(-static_cast<std::int64_t>(power), buffer),
                  power_text(true, digits - 1));
        power *= 10;
    }
}

}  // namespace
}  // namespace kestran::text
