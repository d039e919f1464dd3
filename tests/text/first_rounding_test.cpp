// Digit generation rounds its first P + 1 digits to P while they are one integer; that must
// be ROUNDDIGITS in ties-to-even mode on the same digits, sticky digit included.
#include "text/first_rounding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

#include "text/round_digits.h"

namespace kestran::text {
namespace {

DecimalDigits as_digit_string(const std::string& text) {
    DecimalDigits digits{};
    for (const char c : text) digits.digit[static_cast<std::size_t>(digits.count++)] = c;
    return digits;
}

// Pieces joined by append: GCC 12 misreports the operator+ chains of std::string.
std::string join(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text.append(piece);
    return text;
}

std::string text_of(std::uint64_t value, int count) {
    std::string text(static_cast<std::size_t>(count), '0');
    for (int i = count - 1; i >= 0; --i, value /= 10) {
        text[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    }
    return text;
}

// Both roundings on P + 1 digits (and a sticky 1 after them when `sticky`).
void expect_same_rounding(const std::string& digits, bool sticky, int p) {
    DecimalDigits reference = as_digit_string(sticky ? join({digits, "1"}) : digits);
    const bool reference_carry = ROUNDDIGITS(reference, p, RoundingMode::ties_to_even);

    LeadingDigits leading{std::stoull(digits), p + 1};
    const bool carry = round_to_even(leading, sticky, p);
    ASSERT_EQ(carry, reference_carry) << digits << (sticky ? " sticky" : "");
    ASSERT_EQ(text_of(leading.value, leading.count),
              std::string(reference.digit.data(), static_cast<std::size_t>(reference.count)))
        << digits << (sticky ? " sticky" : "");
}

TEST(FirstRounding, AgreesWithRoundDigitsOnTiesNinesAndZeros) {
    for (const int p : {10, 17}) {
        const std::string nines(static_cast<std::size_t>(p), '9');
        const std::string zeros(static_cast<std::size_t>(p - 2), '0');
        const std::string cases[] = {
            join({"1", zeros, "05"}),           // tie, even last digit 0: down
            join({"1", zeros, "15"}),           // tie, odd: up
            join({"1", zeros, "04"}),           // below
            join({"1", zeros, "06"}),           // above
            join({nines, "5"}),                 // tie on an odd 9: carry to a new digit
            join({nines, "4"}),                 // all nines kept
            join({"1", nines.substr(1), "5"}),  // 19...95: the nines drop, leaving "2"
            join({"1", zeros, "02"}),           // rounded down, its zeros at the end stay
        };
        for (const std::string& digits : cases) {
            ASSERT_EQ(digits.size(), static_cast<std::size_t>(p + 1));
            expect_same_rounding(digits, false, p);
            expect_same_rounding(digits, true, p);
        }
    }
}

TEST(FirstRounding, AgreesWithRoundDigitsOnRandomDigits) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 200'000; ++i) {
        const int p = i % 2 == 0 ? 10 : 17;
        std::string digits(static_cast<std::size_t>(p + 1), '0');
        digits[0] = static_cast<char>('1' + random() % 9);
        // Mostly nines and fives in the last places, where the rounding has its cases.
        for (std::size_t k = 1; k < digits.size(); ++k) {
            const auto r = random() % 16;
            digits[k] = r < 4 ? '9' : r < 6 ? '5' : r < 8 ? '0' : static_cast<char>('0' + r % 10);
        }
        expect_same_rounding(digits, random() % 2 == 0, p);
    }
}

}  // namespace
}  // namespace kestran::text
