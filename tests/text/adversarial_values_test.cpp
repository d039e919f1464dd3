// Values chosen to break a digit generator or a rounding: subnormals, the edges of the band
// that is read off without scaling, the extremes, NaN payloads, carries into a new digit, and
// scaled doubles whose 64-bit product gives other digits than correct rounding would.
#include <gtest/gtest.h>

#include <limits>

#include "text_case.h"

namespace kestran::text {
namespace {

using namespace testing;

TEST(AdversarialValues, DefaultTextOfADouble) {
    const TextCase cases[] = {
        // Subnormals: normalised by their highest set bit, then scaled.
        {"-4.9406564584124654E-324", default_text(double_bits(0x8000000000000001)),
         "smallest subnormal, negative"},
        {"1.4821969375237396E-323", default_text(double_bits(0x0000000000000003)),
         "two significant bits"},
        {"3.2379086165851934E-319", default_text(double_bits(0x0000000000010000)),
         "a single bit in the middle of the fraction"},
        {"2.2250738585072009E-308", default_text(double_bits(0x000FFFFFFFFFFFFF)),
         "largest subnormal: 52-bit fraction, shift of 12"},
        {"2.2250738585072014E-308", default_text(double_bits(0x0010000000000000)),
         "smallest normal, right after it"},
        {"9.5510102673064322E-309", default_text(double_bits(0x0006DE2FA098D691)),
         "subnormal with product digits: correctly rounded would end in 3"},
        // The edges of [4, 2^64), where the scaling starts.
        {"1.8446744073709550E+019", default_text(double_bits(0x43EFFFFFFFFFFFFF)),
         "largest double below 2^64: unscaled, 20 integer digits rounded to 17"},
        {"1.0000000000000000E+019", default_text(double_bits(0x43E158E460913D00)),
         "1e19: 20 integer digits, all zeros after the 1"},
        {"9.2233720368547758E+018", default_text(double_bits(0x43E0000000000000)),
         "2^63: 19 integer digits"},
        {"1.8446744073709552E+019", default_text(double_bits(0x43F0000000000000)),
         "2^64 exactly: the first scaled value above the band"},
        {"-1.8446744073709552E+019", default_text(double_bits(0xC3F0000000000000)), "-2^64"},
        {"1.0000000000000000E+000", default_text(double_value(1.0)),
         "1: scaled by 10^18 and still exact"},
        // Extremes.
        {"-1.7976931348623157E+308", default_text(double_bits(0xFFEFFFFFFFFFFFFF)),
         "most negative finite double"},
        {"1.0000000000000000E+308", default_text(double_bits(0x7FE1CCF385EBC8A0)),
         "1e308: highest table power in use"},
        {"1.0000000000000000E-300", default_text(double_bits(0x01A56E1FC2F8F359)),
         "1e-300: three-digit negative exponent"},
        // Scaled values whose digits are those of the 64-bit product, not correct rounding.
        {"4.3090765592356613E+059", default_text(double_bits(0x4C5129717603E85F)),
         "large value: correctly rounded would end in 2"},
        {"8.2142419577260054E-002", default_text(double_bits(0x3FB507491DB2DA35)),
         "value below 1: correctly rounded would end in 3"},
        {"2.8588425257913952E+021", default_text(double_bits(0x44635F4D1E4D2214)),
         "just above the band: correctly rounded would end in 3"},
        // Familiar values without a short decimal form.
        {"2.9999999999999999E-001", default_text(double_bits(0x3FD3333333333333)), "0.3"},
        {"6.6666666666666663E-001", default_text(double_bits(0x3FE5555555555555)), "2/3"},
        {"9.9999999999999992E+022", default_text(double_bits(0x44B52D02C7E14AF6)), "1e23"},
        // NaN: every sign and payload gives the same word.
        {"Nan", default_text(double_bits(0xFFF8000000000000)), "negative quiet NaN"},
        {"Nan", default_text(double_bits(0x7FF0000000000001)), "signalling NaN, payload 1"},
        {"Nan", default_text(double_bits(0x7FFFFFFFFFFFFFFF)), "all payload bits set"},
        {"Nan", default_text(double_bits(0xFFFFFFFFFFFFFFFF)), "every bit set"},
    };
    expect_texts(cases);
}

TEST(AdversarialValues, FixedTextOfASingle) {
    const TextCase cases[] = {
        // Rounding that carries into a new integer digit.
        {"100.0000", fixed(single_bits(0x42C7FFFB), 10, 4), "single nearest 99.99996"},
        {"-10.0000", fixed(single_bits(0xC11FFFD6), 10, 4), "single nearest -9.99996"},
        {"1.0000", fixed(single_bits(0x3F7FFD61), 7, 4), "0.99996: from 0 to 1 before the point"},
        {"10000.00", fixed(single_bits(0x461C3FFF), 10, 2), "9999.9990234375 to 2 decimals"},
        {"1000.000", fixed(single_bits(0x4479FFF8), 10, 3), "999.99951171875 to 3 decimals"},
        // Every significant digit dropped (N = 0) or more than that (N < 0).
        {"0.0000", fixed(single_bits(0x3851B717), 10, 4),
         "single nearest 0.00005 = 4.99999987e-5: N = 0, 4 then 7: down"},
        {"0.0001", fixed(single_bits(0x387BA882), 10, 4),
         "single nearest 0.00006: N = 0 rounds up to a digit 1 and a carry"},
        {"0.0002", fixed(single_bits(0x391D4952), 10, 4), "0.00015000000712: half up"},
        {"0.0000", fixed(single_bits(0x007FFFFF), 10, 4), "largest subnormal single: N < 0"},
        {"-0.0000", fixed(single_bits(0x807FFFFF), 10, 4), "its negative keeps the minus"},
        // First rounding to 10 digits.
        {"463160.5938", fixed(single_bits(0x48E22713), 10, 4),
         "463160.59375: tie, odd 10th digit goes up"},
        {"18446742970000000000.0000", fixed(single_bits(0x5F7FFFFF), 10, 4),
         "largest single below 2^64: unscaled, 20 integer digits cut to 10"},
        {"18446744070000000000.0000", fixed(single_bits(0x5F800000), 10, 4),
         "2^64 as a single: scaled"},
        // Parallax-sized values with one decimal.
        {"0.1", fixed(single_bits(0x3D4CCCCD), 6, 1), "single nearest 0.05: above the half"},
        {"0.3", fixed(single_bits(0x3E800000), 6, 1),
         "0.25 exactly: half up, though its scaled digits carry 8 trailing zeros"},
        {"0.3", fixed(single_bits(0x3EB33333), 6, 1),
         "0.34999999: digits 3499999940, the 4 before the last breaks the look-ahead"},
        {"-0.3", fixed(single_bits(0xBEB33333), 6, 1), "the same, negative"},
        // Specials at other widths; NaN of either sign and any payload.
        {"-Inf", fixed(single_value(-std::numeric_limits<float>::infinity()), 7, 4), "width 7"},
        {"Nan", fixed(single_bits(0xFFC00001), 7, 4), "negative NaN with a payload"},
        {"Nan", fixed(single_bits(0x7F800001), 6, 1), "signalling NaN"},
    };
    expect_texts(cases);
}

}  // namespace
}  // namespace kestran::text
