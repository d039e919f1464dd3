#include "text/decimal_integer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace kestran::text {
namespace {

TEST(DecimalInteger, LengthAtEveryPowerOfTen) {
    EXPECT_EQ(decimal_length(0), 1);
    std::uint64_t power = 1;
    for (int digits = 1; digits <= 20; ++digits) {
        EXPECT_EQ(decimal_length(power), digits) << power;
        if (digits > 1) {
            EXPECT_EQ(decimal_length(power - 1), digits - 1) << power - 1;
        }
        if (digits < 20) power *= 10;
    }
    EXPECT_EQ(decimal_length(~std::uint64_t{0}), 20);
}

// ⌊v / 10^n⌋ by reciprocal multiplication, checked against the division itself where it is
// hardest: next to multiples of 10^n and at the top of the range.
TEST(DecimalInteger, SplitByPowerOfTenIsExactDivision) {
    std::mt19937_64 random(5);
    for (int n = 0; n <= 18; ++n) {
        const std::uint64_t d = powers_of_ten_u64[static_cast<std::size_t>(n)];
        auto check = [&](std::uint64_t v) {
            const DecimalSplit split = split_by_power_of_ten(v, n);
            ASSERT_EQ(split.quotient, v / d) << v << " / 10^" << n;
            ASSERT_EQ(split.remainder_nonzero, v % d != 0) << v << " / 10^" << n;
        };
        const std::uint64_t max = ~std::uint64_t{0};
        for (const std::uint64_t v : {std::uint64_t{0}, std::uint64_t{1}, d - 1, d, d + 1, max,
                                      max - 1, max / d * d, max / d * d - 1}) {
            check(v);
        }
        for (int i = 0; i < 20'000; ++i) {
            const std::uint64_t multiple = random() / d * d;
            check(multiple);
            check(multiple - 1);
            check(random() >> (random() % 64));
        }
    }
}

TEST(DecimalInteger, WritesDigitsBackwards) {
    std::array<char, 24> buffer;
    char* const end = buffer.data() + buffer.size();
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
