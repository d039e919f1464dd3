// The default text of a double against expectations the test works out by itself with exact
// integer arithmetic: correctly rounded 17 significant digits, ties to even.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "big_natural.h"
#include "text/field_text.h"

namespace kestran::text {
namespace {

using testing::BigNatural;
__extension__ using Wide = unsigned __int128;

constexpr std::uint64_t ten_to_17 = 100'000'000'000'000'000;

std::uint64_t power_of_ten(int n) {
    std::uint64_t power = 1;
    for (int i = 0; i < n; ++i) power *= 10;
    return power;
}

// "d.dddddddddddddddd" and the exponent, as the default text writes them; `significand`
// holds exactly 17 digits.
std::string exponential_text(bool negative, std::uint64_t significand, int exponent) {
    std::string digits(17, '0');
    for (int i = 16; i >= 0; --i, significand /= 10) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + significand % 10);
    }
    const int magnitude = exponent < 0 ? -exponent : exponent;
    std::string text = negative ? "-" : "";
    text += digits.substr(0, 1) + "." + digits.substr(1) + "E" + (exponent < 0 ? "-" : "+");
    text += static_cast<char>('0' + magnitude / 100);
    text += static_cast<char>('0' + magnitude / 10 % 10);
    text += static_cast<char>('0' + magnitude % 10);
    return text;
}

// Rounds `kept` (17 digits, its exponent `exponent`) up by one unit in the last place.
std::string rounded_up_text(bool negative, std::uint64_t kept, int exponent) {
    ++kept;
    if (kept == ten_to_17) {
        kept /= 10;
        ++exponent;
    }
    return exponential_text(negative, kept, exponent);
}

std::string default_text_of(std::uint64_t bits) {
    TextBuffer buffer;
    return std::string(double_default_text(std::bit_cast<double>(bits), buffer));
}

// ---- Inside [4, 2^64): the text must carry exactly the correctly rounded digits. ----

struct Expectation {
    std::string text;
    bool tie;  // the digits after the 17th were exactly one half
};

// x = m × 2^q with m < 2^53 and q in [-50, 11]; the integer part has `digits` digits.
Expectation correctly_rounded(std::uint64_t bits) {
    const bool negative = bits >> 63 != 0;
    const int q = static_cast<int>(bits >> 52 & 0x7FF) - 1075;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    const std::uint64_t integer = q >= 0 ? m << q : m >> -q;
    int digits = 1;
    while (digits < 20 && integer >= power_of_ten(digits)) ++digits;

    // kept = x × 10^(17 - digits), split into its integer part and a remainder against unit.
    Wide kept, remainder, unit;
    if (digits <= 17) {
        const Wide scaled = Wide{m} * power_of_ten(17 - digits);  // below 2^107
        unit = q >= 0 ? 1 : Wide{1} << -q;
        kept = q >= 0 ? scaled << q : scaled >> -q;
        remainder = q >= 0 ? 0 : scaled & (unit - 1);
    } else {  // 18 to 20 integer digits: x is an integer
        unit = power_of_ten(digits - 17);
        kept = integer / unit;
        remainder = integer % unit;
    }
    const Wide twice = remainder * 2;
    const bool tie = twice == unit;
    const auto k = static_cast<std::uint64_t>(kept);
    const bool up = twice > unit || (tie && k % 2 == 1);
    return {
        up ? rounded_up_text(negative, k, digits - 1) : exponential_text(negative, k, digits - 1),
        tie};
}

TEST(DefaultTextDifferential, ExactBandGivesCorrectlyRoundedDigits) {
    std::mt19937_64 random(4);
    for (int i = 0; i < 3'000'000; ++i) {
        const std::uint64_t biased = 1025 + random() % 62;  // 4 <= |x| < 2^64
        const std::uint64_t bits = (random() & (std::uint64_t{1} << 63)) | biased << 52 |
                                   (random() & ((std::uint64_t{1} << 52) - 1));
        ASSERT_EQ(default_text_of(bits), correctly_rounded(bits).text) << std::hex << bits;
    }
}

// Ties are rare among random values, so make them: ip + r / 2^k with r odd has exactly k
// decimals ending in 5; with 18 - k integer digits the 18th significant digit is that 5.
TEST(DefaultTextDifferential, ExactTiesGoToTheEvenDigit) {
    std::mt19937_64 random(18);
    int ties = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        const int k = 3 + static_cast<int>(random() % 15);  // 3 to 17 decimals
        const int integer_digits = 18 - k;
        const std::uint64_t low = integer_digits == 1 ? 4 : power_of_ten(integer_digits - 1);
        const std::uint64_t integer_part = low + random() % (power_of_ten(integer_digits) - low);
        const std::uint64_t numerator = (random() % (std::uint64_t{1} << k)) | 1;
        const std::uint64_t scaled = (integer_part << k) + numerator;
        if (scaled >= std::uint64_t{1} << 53) continue;  // not a double
        const double x = static_cast<double>(scaled) / static_cast<double>(std::uint64_t{1} << k);
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(random() % 2 ? -x : x);
        const Expectation expected = correctly_rounded(bits);
        ties += expected.tie ? 1 : 0;
        ASSERT_EQ(default_text_of(bits), expected.text) << std::hex << bits;
    }
    EXPECT_GT(ties, 500'000) << "the generator must really make ties";
}

// ---- The whole range: scaled values carry the digits of a 64-bit approximation. ----

// The first 20 significant digits of |x|, truncated, whether nonzero digits follow, and X
// with |x| = 0.d1 d2 ... × 10^X; by long division on exact naturals.
struct ExactDigits {
    std::string digits;
    bool more;
    int exponent;
};

const BigNatural& big_power_of_ten(int n) {
    static const std::vector<BigNatural> powers = [] {
        std::vector<BigNatural> p{BigNatural(1)};
        while (p.size() <= 400) p.push_back(p.back() * BigNatural(10));
        return p;
    }();
    return powers.at(static_cast<std::size_t>(n));
}

ExactDigits exact_digits(std::uint64_t bits) {
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = biased == 0 ? fraction : fraction | std::uint64_t{1} << 52;
    const int q = biased == 0 ? -1074 : biased - 1075;
    BigNatural numerator = BigNatural(m) << (q > 0 ? q : 0);
    BigNatural denominator = BigNatural::power_of_two(q < 0 ? -q : 0);
    // Bring numerator / denominator into [0.1, 1).
    int exponent = 0;
    int bit_estimate = q + 53;  // |x| < 2^(q + 53): start near 10^exponent
    exponent = bit_estimate * 30103 / 100000;
    if (exponent >= 0) {
        denominator = denominator * big_power_of_ten(exponent);
    } else {
        numerator = numerator * big_power_of_ten(-exponent);
    }
    while (numerator >= denominator) {
        denominator = denominator * BigNatural(10);
        ++exponent;
    }
    while (numerator * BigNatural(10) < denominator) {
        numerator = numerator * BigNatural(10);
        --exponent;
    }
    ExactDigits result{"", false, exponent};
    for (int i = 0; i < 20; ++i) {
        numerator = numerator * BigNatural(10);
        char digit = '0';
        while (numerator >= denominator) {
            numerator = numerator - denominator;
            ++digit;
        }
        result.digits += digit;
    }
    result.more = !numerator.is_zero();
    return result;
}

// Outside [4, 2^64) the digits come from a scaled 64-bit word within 2^-61 of the value,
// about 0.04 units of the 17th digit. So the text must be the correctly rounded one, except
// when the digits after the 17th lie within 0.05 units of one half: then it may be either
// neighbour. Inside the band it must always be the correctly rounded one.
void expect_near_correct(std::uint64_t bits) {
    const bool negative = bits >> 63 != 0;
    const ExactDigits exact = exact_digits(bits);
    const std::uint64_t kept = std::stoull(exact.digits.substr(0, 17));
    const int tail = std::stoi(exact.digits.substr(17, 3));  // 18th to 20th digits
    const bool tie = tail == 500 && !exact.more;
    const bool up = tail > 500 || (tail == 500 && exact.more) || (tie && kept % 2 == 1);
    const std::string down_text = exponential_text(negative, kept, exact.exponent - 1);
    const std::string up_text = rounded_up_text(negative, kept, exact.exponent - 1);
    const std::string text = default_text_of(bits);

    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    const bool unscaled = biased >= 1025 && biased <= 1086;
    const bool near_half = tail >= 450 && tail <= 549;
    if (unscaled || !near_half) {
        EXPECT_EQ(text, up ? up_text : down_text) << std::hex << bits;
    } else {
        EXPECT_TRUE(text == down_text || text == up_text)
            << std::hex << bits << ": " << text << " is neither " << down_text << " nor "
            << up_text;
    }
}

TEST(DefaultTextDifferential, EveryBinaryExponentAtItsExtremes) {
    std::mt19937_64 random(11);
    for (std::uint64_t biased = 0; biased <= 2046; ++biased) {
        for (const std::uint64_t fraction :
             {std::uint64_t{1}, (std::uint64_t{1} << 52) - 1, random() >> 12}) {
            expect_near_correct(biased << 52 | fraction);
        }
        if (biased != 0) expect_near_correct(biased << 52);  // a power of two
    }
    for (int shift = 0; shift < 52; ++shift) {  // every subnormal bit length
        expect_near_correct(std::uint64_t{1} << shift);
        expect_near_correct((std::uint64_t{2} << shift) - 1);
    }
}

TEST(DefaultTextDifferential, RandomValuesOverTheWholeRange) {
    std::mt19937_64 random(1);
    for (int i = 0; i < 20'000; ++i) {
        const std::uint64_t bits = random();
        if ((bits >> 52 & 0x7FF) == 0x7FF || (bits << 1) == 0) continue;
        expect_near_correct(bits);
    }
}

}  // namespace
}  // namespace kestran::text
