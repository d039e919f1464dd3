#include "text/round_digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

namespace kestran::text {
namespace {

DecimalDigits digits_of(std::string_view text) {
    DecimalDigits digits{};
    for (const char c : text) digits.digit[static_cast<std::size_t>(digits.count++)] = c;
    digits.exponent = 0;
    return digits;
}

std::string text_of(const DecimalDigits& digits) {
    return std::string(digits.digit.data(), static_cast<std::size_t>(digits.count));
}

// ROUNDDIGITS in ties-to-even mode, the rule as stated on a digit string: the statement that
// digit generation's integer rounding (round_to_even) is held to below.
bool round_digits_to_even(DecimalDigits& digits, int keep) {
    const char dropped = digits.digit[static_cast<std::size_t>(keep)];
    bool up = dropped > '5';
    if (dropped == '5') {
        up = keep >= 1 && (digits.digit[static_cast<std::size_t>(keep - 1)] - '0') % 2 != 0;
        for (int i = keep + 1; i < digits.count; ++i)
            up = up || digits.digit[static_cast<std::size_t>(i)] != '0';
    }
    int last = keep - 1;
    while (last >= 0 && digits.digit[static_cast<std::size_t>(last)] == '9') --last;
    if (last < 0 && up) {
        digits.digit[0] = '1';
        digits.count = 1;
        return true;
    }
    if (!up || last < 0) {
        digits.count = keep;
        return false;
    }
    ++digits.digit[static_cast<std::size_t>(last)];
    digits.count = last + 1;
    return false;
}

enum class RoundingMode { ties_to_even, half_up };

struct Case {
    std::string_view digits;
    int keep;
    std::string_view expected;  // the digit string after rounding
    bool carry;
    const char* why;
};

class RoundDigits : public ::testing::Test {
  protected:
    static void check(const Case& c, RoundingMode mode) {
        DecimalDigits digits = digits_of(c.digits);
        const bool carry = mode == RoundingMode::half_up ? ROUNDDIGITS(digits, c.keep)
                                                         : round_digits_to_even(digits, c.keep);
        EXPECT_EQ(text_of(digits), c.expected) << c.digits << " to " << c.keep << ": " << c.why;
        EXPECT_EQ(carry, c.carry) << c.digits << " to " << c.keep << ": " << c.why;
        EXPECT_EQ(digits.exponent, 0) << "the exponent belongs to the caller";
    }
};

TEST_F(RoundDigits, TiesToEven) {
    const Case cases[] = {
        // Below and above the half.
        {"1234", 2, "12", false, "first dropped digit below 5"},
        {"1264", 2, "13", false, "first dropped digit above 5"},
        {"12000", 3, "120", false, "kept zeros at the end stay: later roundings count them"},
        // Exact ties go to the even digit.
        {"125", 2, "12", false, "tie, last kept digit even: down"},
        {"135", 2, "14", false, "tie, last kept digit odd: up"},
        {"12500", 2, "12", false, "zeros after the 5 keep it a tie"},
        {"1250001", 2, "13", false, "a nonzero digit after the 5: above the tie"},
        {"12501", 2, "13", false, "the sticky 1 of digit generation breaks the tie"},
        // Carries.
        {"1995", 3, "2", false, "tie with odd 9: up; the 9s that reach 10 are dropped"},
        {"9995", 3, "1", true, "every kept digit is 9: single digit 1 and a carry"},
        {"9996", 3, "1", true, "carry out of all nines above the tie"},
        // Nothing kept.
        {"5", 0, "", false, "N = 0, exact tie: no odd digit, so down to nothing"},
        {"51", 0, "1", true, "N = 0 above the tie: 1 and a carry"},
        {"4999", 0, "", false, "N = 0 below the tie"},
        // No look-ahead in this mode.
        {"124987", 2, "12", false, "4 9 8 would round up half up, not here"},
    };
    for (const Case& c : cases) check(c, RoundingMode::ties_to_even);
}

TEST_F(RoundDigits, HalfUpWithLookAhead) {
    const Case cases[] = {
        {"125", 2, "13", false, "half up: a tie rounds up whatever the parity"},
        {"124", 2, "12", false, "below the half"},
        {"1999", 1, "2", false, "nines dropped after the carry"},
        {"999", 2, "1", true, "carry through all nines to a new digit"},
        {"12398", 2, "12", false, "only a 4 can count as 9"},
        // Look-ahead: 4, then nines from d(N+2) to d(n-2), d(n-1) 8 or 9, d(n) anything.
        {"1249", 2, "12", false, "two dropped digits: too few"},
        {"12499", 2, "12", false, "three dropped digits (n - N = 3): too few"},
        {"12498", 2, "12", false, "n - N = 3 with an 8 second-last: still too few"},
        {"124987", 2, "13", false, "n - N = 4, d(n-1) = 8: counts as 9"},
        {"124997", 2, "13", false, "n - N = 4, d(n-1) = 9: counts as 9"},
        {"124977", 2, "12", false, "n - N = 4, d(n-1) = 7: no"},
        {"124980", 2, "13", false, "the last digit takes no part, even a 0"},
        {"1249991", 2, "13", false, "n - N = 5, d(n-1) = 9"},
        {"1249987", 2, "13", false, "n - N = 5: two nines then the 8"},
        {"1249387", 2, "12", false, "a non-9 between the 4 and the 8"},
        {"1248987", 2, "12", false, "a non-9 right after the 4"},
        {"1239987", 2, "12", false, "first dropped digit 3, not 4"},
        {"4988", 0, "1", true, "N = 0: the rule applies to the first digit too"},
        {"4898", 0, "", false, "N = 0 and a non-9 in the middle: rounded away"},
        {"4999999888", 0, "", false, "an 8 before the second-last digit breaks the nines"},
        {"9994987", 3, "1", true, "look-ahead rounding carries through all nines"},
        {"4662314987", 6, "466232", false, "46.623149871826171875 to 4 decimals"},
        {"5827604980", 6, "582761", false, "a kept zero at the end counts: four dropped digits"},
        {"582760498", 6, "582760", false, "the same value without that zero: no look-ahead"},
    };
    for (const Case& c : cases) check(c, RoundingMode::half_up);
}

// Digit generation rounds its first P + 1 digits to P while they are one integer; that must
// be the ties-to-even rule on the same digits, sticky digit included.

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
    DecimalDigits reference = digits_of(sticky ? join({digits, "1"}) : digits);
    const bool reference_carry = round_digits_to_even(reference, p);

    LeadingDigits leading{std::stoull(digits), p + 1};
    const bool carry = round_to_even(leading, sticky, p);
    ASSERT_EQ(carry, reference_carry) << digits << (sticky ? " sticky" : "");
    ASSERT_EQ(text_of(leading.value, leading.count), text_of(reference))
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
