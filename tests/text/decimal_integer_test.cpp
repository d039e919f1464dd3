/*
 * Checks the digit count of unsigned 64-bit integers on both sides of the powers of ten, and their
 * decimal text, which is filled in from the end of a buffer towards its front.
 */
#include "text/decimal_integer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestran::text {
namespace {

TEST(DecimalInteger, LengthAtEveryPowerOfTen) {
    EXPECT_EQ(decimal_length(0), 1);
    std::uint64_t power = 1;
    for (int digits = 1; digits <= 20; ++digits) {
        EXPECT_EQ(decimal_length(power), digits) << power;
        // For one digit, power - 1 is 0, whose length is 1 and not digits - 1 = 0.
        if (digits > 1) {
            EXPECT_EQ(decimal_length(power - 1), digits - 1) << power - 1;
        }
        // 10^19, with 20 digits, is the last power below 2^64; one more step would wrap.
        if (digits < 20) power *= 10;
    }
    EXPECT_EQ(decimal_length(~std::uint64_t{0}), 20);
}

TEST(DecimalInteger, WritesDigitsBackwards) {
    std::array<char, 24> buffer;
    char* const end = buffer.data() + buffer.size();
    // The view points into the one buffer, so compare it before the next call writes over the same
    // end.
    const auto text = [&](std::uint64_t v) {
        const char* begin = write_decimal_backwards(v, end);
        return std::string_view(begin, static_cast<std::size_t>(end - begin));
    };
    EXPECT_EQ(text(0), "0");
    EXPECT_EQ(text(7), "7");
    EXPECT_EQ(text(10), "10");
    EXPECT_EQ(text(99'999'999), "99999999");
    EXPECT_EQ(text(100'000'000), "100000000") << "first value written in eight-digit steps";
    EXPECT_EQ(text(1'000'000'007), "1000000007") << "zeros inside an eight-digit step";
    EXPECT_EQ(text(10'000'000'000'000'000'000u), "10000000000000000000");
    EXPECT_EQ(text(18'446'744'073'709'551'615u), "18446744073709551615");
}

}  // namespace
}  // namespace kestran::text
