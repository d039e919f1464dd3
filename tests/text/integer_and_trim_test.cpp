#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "text_case.h"

namespace kestran::text {
namespace {

using namespace testing;

TEST(FormatInteger, DigitsOnlyWithAMinusForNegatives) {
    const TextCase cases[] = {
        {"0", unsigned_text(0), "zero has one digit"},
        {"9", unsigned_text(9), "one digit"},
        {"10", unsigned_text(10), "first two-digit value"},
        {"100", unsigned_text(100), "odd digit count after pairs"},
        {"9223372036854775808", unsigned_text(std::uint64_t{1} << 63),
         "top bit set: read as unsigned, never negative"},
        {"18446744073709551615", unsigned_text(std::numeric_limits<std::uint64_t>::max()),
         "largest unsigned: 20 digits"},
        {"-1", signed_text(-1), "minus, no blank"},
        {"7", signed_text(7), "no plus sign"},
        {"-9223372036854775808", signed_text(std::numeric_limits<std::int64_t>::min()),
         "smallest signed: its magnitude has no signed form"},
        {"9223372036854775807", signed_text(std::numeric_limits<std::int64_t>::max()),
         "largest signed"},
    };
    expect_texts(cases);
}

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

TEST(TrimBlanks, DropsCodesUpTo32AtBothEndsOnly) {
    const TextCase cases[] = {
        {"", trimmed(""), "empty stays empty"},
        {"", trimmed("    "), "blanks only become empty"},
        {"", trimmed(std::string_view("\0\x01\x1F ", 4)), "NUL and control characters too"},
        {"a b", trimmed(" \t a b \r\n"), "inner blank kept, controls at the ends dropped"},
        {"!x!", trimmed("\x20!x!\x20"), "code 33 is kept"},
        {"\x7F", trimmed("\x7F"), "DEL (127) is above 32: kept"},
        {"\x80z\xFF", trimmed(" \x80z\xFF "), "bytes 128 and above are kept, not read as negative"},
        {"-0.0000", trimmed("   -0.0000"), "the padding of a fixed text"},
    };
    expect_texts(cases);
}

}  // namespace
}  // namespace kestran::text
