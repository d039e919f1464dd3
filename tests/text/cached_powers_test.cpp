// The scaling by a cached power of ten. The powers are computed during compilation; these
// tests prove every entry again with plain big-integer multiplication, sharing nothing with
// that computation, and hold the rounded product to the full 128-bit one.
#include "text/cached_powers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "big_natural.h"

namespace kestran::text {
namespace {

using testing::BigNatural;

// Three entries known by heart: exact 10^18, the reciprocal, and 10^0.
static_assert(cached_power(18).significand == 0xDE0B6B3A76400000);
static_assert(cached_power(18).binary_exponent == -4);
static_assert(cached_power(-18).significand == 0x9392EE8E921D5D07);
static_assert(cached_power(-18).binary_exponent == -123);
static_assert(cached_power(0).significand == 0x8000000000000000);
static_assert(cached_power(0).binary_exponent == -63);

// c × 2^p is the value with a 64-bit significand nearest 10^K when 10^K lies strictly
// between (c - 1/2) × 2^p and (c + 1/2) × 2^p; for c = 2^63 the next value below is only
// 2^(p-1) away, so the lower bound tightens to (c - 1/4) × 2^p. Scaled by 4 everything is an
// integer: lower × 2^p < 4 × 10^K < upper × 2^p. (No power of ten lies exactly halfway,
// so the bounds are strict.)
TEST(PowerOfTenTable, EveryEntryIsTheNearest64BitValueToItsPowerOfTen) {
    for (int k = min_cached_power; k <= max_cached_power; k += cached_power_step) {
        SCOPED_TRACE(::testing::Message() << "K = " << k);
        const CachedPower entry = cached_power(k);
        ASSERT_GE(entry.significand, std::uint64_t{1} << 63) << "top bit must be set";

        const BigNatural four_c = BigNatural(entry.significand) * BigNatural(4);
        const BigNatural lower =
            four_c - BigNatural(entry.significand == std::uint64_t{1} << 63 ? 1 : 2);
        const BigNatural upper = four_c + BigNatural(2);
        const int p = entry.binary_exponent;
        if (k >= 0) {
            // lower × 2^p < 4 × 10^K < upper × 2^p, with 2^p moved to the side where it is whole.
            const BigNatural four_power = BigNatural(4) * BigNatural::power(10, k);
            const BigNatural middle = p < 0 ? four_power << -p : four_power;
            const BigNatural lower_side = p < 0 ? lower : lower << p;
            const BigNatural upper_side = p < 0 ? upper : upper << p;
            EXPECT_LT(lower_side, middle);
            EXPECT_LT(middle, upper_side);
        } else {
            // lower × 2^p < 4 / 10^n < upper × 2^p  <=>  lower × 10^n < 2^(2-p) < upper × 10^n.
            ASSERT_LT(p, 0);
            const BigNatural ten_power = BigNatural::power(10, -k);
            const BigNatural middle = BigNatural::power_of_two(2 - p);
            EXPECT_LT(lower * ten_power, middle);
            EXPECT_LT(middle, upper * ten_power);
        }
    }
}

// The scale of a binary exponent x is ⌈x × log10 2⌉, the k with 10^(k-1) < 2^x < 10^k.
// Proven for every x that a binary64 value can produce (x = -61 - e, e in [-1137, 960]) and
// beyond, so that a cheaper constant could never slip in unnoticed.
TEST(PowerOfTenTable, ScaleOfABinaryExponentIsTheExactCeiling) {
    std::vector<BigNatural> tens{BigNatural(1)};  // 10^0 to 10^400
    while (tens.size() <= 400) tens.push_back(tens.back() * BigNatural(10));
    for (int x = -1300; x <= 1300; ++x) {
        if (x == 0) continue;
        const int k = ceil_log10_pow2(x);
        if (x > 0) {
            const BigNatural two_power = BigNatural::power_of_two(x);
            ASSERT_GE(k, 1) << "x = " << x;
            EXPECT_LT(tens.at(k - 1), two_power) << "x = " << x;
            EXPECT_LT(two_power, tens.at(k)) << "x = " << x;
        } else {
            // 10^(k-1) < 2^-y < 10^k  <=>  10^-k < 2^y < 10^(1-k), with y = -x and k <= 0.
            const BigNatural two_power = BigNatural::power_of_two(-x);
            ASSERT_LE(k, 0) << "x = " << x;
            EXPECT_LT(tens.at(-k), two_power) << "x = " << x;
            EXPECT_LT(two_power, tens.at(1 - k)) << "x = " << x;
        }
    }
}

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
