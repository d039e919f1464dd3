#include "text/multiply_high64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace kestran::text {
namespace {

__extension__ using Wide = unsigned __int128;

// The high half of the full product, rounded half up: what the 32-bit-halves sum amounts to.
std::uint64_t rounded_high_half(std::uint64_t x, std::uint64_t y) {
    return static_cast<std::uint64_t>((Wide{x} * y + (Wide{1} << 63)) >> 64);
}

TEST(MultiplyHigh64, CornersOfTheWords) {
    struct Case {
        std::uint64_t x, y, expected;
        const char* why;
    };
    constexpr std::uint64_t max = ~std::uint64_t{0};
    const Case cases[] = {
        {0, max, 0, "zero factor"},
        {max, max, 0xFFFFFFFFFFFFFFFE, "largest product: no overflow in the sums"},
        {std::uint64_t{1} << 63, std::uint64_t{1} << 63, std::uint64_t{1} << 62, "exact"},
        {std::uint64_t{1} << 63, 1, 1, "product exactly 2^63: the half rounds up"},
        {std::uint64_t{1} << 62, 1, 0, "product 2^62: below the half"},
        {0xFFFFFFFF, 0xFFFFFFFF, 1, "low halves only, product above 2^63: rounds up to 1"},
        {0x1'0000'0000, 0xFFFFFFFF'80000000, 0x1'0000'0000,
         "a middle term alone makes the tie: its carry reaches the top half"},
        {0xDE0B6B3A76400001, 0x8000000000000000, 0x6F05B59D3B200001,
         "low word exactly 2^63: a tie, rounded up"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MULTIPLYHIGH64(c.x, c.y), c.expected) << c.why;
        EXPECT_EQ(MULTIPLYHIGH64(c.x, c.y), rounded_high_half(c.x, c.y)) << c.why;
    }
}

// Ties of the low word (x × y ≡ 2^63 mod 2^64) are where a truncating or a to-even product
// would differ; y = 2^63 × x^-1 mod 2^64 makes one for any odd x.
TEST(MultiplyHigh64, LowWordTiesRoundUp) {
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 10000; ++i) {
        const std::uint64_t x = random() | 1;
        std::uint64_t inverse = x;  // Newton's iteration for x^-1 mod 2^64
        for (int step = 0; step < 6; ++step) inverse *= 2 - x * inverse;
        const std::uint64_t y = (std::uint64_t{1} << 63) * inverse;
        ASSERT_EQ(x * y, std::uint64_t{1} << 63);
        EXPECT_EQ(MULTIPLYHIGH64(x, y), static_cast<std::uint64_t>(Wide{x} * y >> 64) + 1);
    }
}

TEST(MultiplyHigh64, EqualsTheRoundedHighHalfOfTheFullProduct) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 1'000'000; ++i) {
        const std::uint64_t x = random();
        const std::uint64_t y = random();
        ASSERT_EQ(MULTIPLYHIGH64(x, y), rounded_high_half(x, y)) << x << " × " << y;
    }
}

static_assert(MULTIPLYHIGH64(0xDE0B6B3A76400000, 0xDE0B6B3A76400000) == 0xC097CE7BC90715B3,
              "10^18 × 10^18 × 2^8 / 2^64, rounded: usable during compilation");

}  // namespace
}  // namespace kestran::text
