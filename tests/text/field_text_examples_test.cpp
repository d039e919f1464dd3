// The field texts, one table for the tree, one line per case, grouped by the form and the
// corner they probe: the known values every caller relies on, then values chosen to break a
// digit generator or a rounding (subnormals, the edges of the band that is read off without
// scaling, the extremes, NaN payloads, carries into a new digit, and scaled doubles whose
// 64-bit product gives other digits than correct rounding would).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

#include "text_case.h"

namespace kestran::text {
namespace {

using namespace testing;

constexpr float single_infinity = std::numeric_limits<float>::infinity();
constexpr double double_infinity = std::numeric_limits<double>::infinity();

TEST(FieldTextExamples, EveryFormOnItsKnownValues) {
    const TextCase cases[] = {
        // Default text of a double: plain values.
        {"4.5000000000000000E+001", default_text(double_bits(0x4046800000000000)), "45.0"},
        {"-1.2500000000000000E+001", default_text(double_value(-12.5)), "sign in front"},
        {"9.0000000000000000E+001", default_text(double_value(90.0)), "90"},
        {"-9.0000000000000000E+001", default_text(double_value(-90.0)), "-90"},
        // Default text of a double: zeros.
        {"0.0000000000000000E+000", default_text(double_value(0.0)), "zero has exponent +000"},
        {"-0.0000000000000000E+000", default_text(double_bits(0x8000000000000000)),
         "negative zero keeps its sign"},
        // Default text of a double: exact digits inside the unscaled band [4, 2^64).
        {"3.5999999999999994E+002", default_text(double_bits(0x40767FFFFFFFFFFF)),
         "largest double below 360: 17 exact digits"},
        {"1.0000003051757812E+002", default_text(double_bits(0x4059000080000000)),
         "100.000030517578125: 18th digit an exact 5, tie to even (down)"},
        {"4.0000000000000000E+000", default_text(double_bits(0x4010000000000000)),
         "4.0: lowest value of the unscaled band"},
        {"3.9999999999999996E+000", default_text(double_bits(0x400FFFFFFFFFFFFF)),
         "largest double below 4: scaled by 10^18"},
        // Default text of a double: scaled values.
        {"1.0000000000000001E-001", default_text(double_bits(0x3FB999999999999A)), "0.1"},
        {"9.9999999999999995E-008", default_text(double_bits(0x3E7AD7F29ABCAF48)), "1e-7"},
        {"2.5000000000000001E-005", default_text(double_bits(0x3EFA36E2EB1C432D)), "2.5e-5"},
        {"3.4429082438875866E+000", default_text(double_bits(0x400B8B137A350200)),
         "scaled by 10^18, the 64-bit product loses the fraction: a false tie to even "
         "(correctly rounded would end in 7)"},
        {"2.4600605675551312E+000", default_text(double_bits(0x4003AE343C1EA0BE)),
         "another digit string of the 64-bit product"},
        {"4.9406564584124654E-324", default_text(double_bits(0x0000000000000001)),
         "smallest subnormal"},
        {"1.7976931348623157E+308", default_text(double_bits(0x7FEFFFFFFFFFFFFF)),
         "largest finite double"},
        {"1.0000000000000000E+021", default_text(double_bits(0x444B1AE4D6E2EF50)), "1e21"},
        // Default text of a double: infinities and NaN.
        {"+Inf", default_text(double_value(double_infinity)), "positive infinity"},
        {"-Inf", default_text(double_value(-double_infinity)), "negative infinity"},
        {"Nan", default_text(double_bits(0x7FF8000000000000)), "quiet NaN"},
        // Default text of a double, adversarial: subnormals, normalised by their highest set
        // bit, then scaled.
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
        // Default text of a double, adversarial: the edges of [4, 2^64), where the scaling
        // starts.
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
        // Default text of a double, adversarial: extremes.
        {"-1.7976931348623157E+308", default_text(double_bits(0xFFEFFFFFFFFFFFFF)),
         "most negative finite double"},
        {"1.0000000000000000E+308", default_text(double_bits(0x7FE1CCF385EBC8A0)),
         "1e308: highest table power in use"},
        {"1.0000000000000000E-300", default_text(double_bits(0x01A56E1FC2F8F359)),
         "1e-300: three-digit negative exponent"},
        // Default text of a double, adversarial: scaled values whose digits are those of the
        // 64-bit product, not correct rounding.
        {"4.3090765592356613E+059", default_text(double_bits(0x4C5129717603E85F)),
         "large value: correctly rounded would end in 2"},
        {"8.2142419577260054E-002", default_text(double_bits(0x3FB507491DB2DA35)),
         "value below 1: correctly rounded would end in 3"},
        {"2.8588425257913952E+021", default_text(double_bits(0x44635F4D1E4D2214)),
         "just above the band: correctly rounded would end in 3"},
        // Default text of a double, adversarial: familiar values without a short decimal form.
        {"2.9999999999999999E-001", default_text(double_bits(0x3FD3333333333333)), "0.3"},
        {"6.6666666666666663E-001", default_text(double_bits(0x3FE5555555555555)), "2/3"},
        {"9.9999999999999992E+022", default_text(double_bits(0x44B52D02C7E14AF6)), "1e23"},
        // Default text of a double, adversarial: NaN of every sign and payload gives the same
        // word.
        {"Nan", default_text(double_bits(0xFFF8000000000000)), "negative quiet NaN"},
        {"Nan", default_text(double_bits(0x7FF0000000000001)), "signalling NaN, payload 1"},
        {"Nan", default_text(double_bits(0x7FFFFFFFFFFFFFFF)), "all payload bits set"},
        {"Nan", default_text(double_bits(0xFFFFFFFFFFFFFFFF)), "every bit set"},

        // Magnitudes: stored value / 1000 in single precision, width 7, 4 decimals.
        {"0.0000", fixed(stored_magnitude(0), 7, 4), "stored 0"},
        {"0.0010", fixed(stored_magnitude(1), 7, 4), "stored 1"},
        {"-0.0010", fixed(stored_magnitude(-1), 7, 4), "stored -1"},
        {"12.3450", fixed(stored_magnitude(12345), 7, 4), "stored 12345"},
        {"32.7670", fixed(stored_magnitude(32767), 7, 4), "largest stored"},
        {"-32.7680", fixed(stored_magnitude(-32768), 7, 4), "smallest stored"},
        // Parallax: stored value / 10 in single precision, width 6, 1 decimal.
        {"0.0", fixed(stored_parallax(0), 6, 1), "stored 0"},
        {"0.1", fixed(stored_parallax(1), 6, 1), "stored 1"},
        {"-0.1", fixed(stored_parallax(-1), 6, 1), "stored -1"},
        {"1234.5", fixed(stored_parallax(12345), 6, 1), "stored 12345"},
        {"3276.7", fixed(stored_parallax(32767), 6, 1), "largest stored"},
        {"-3276.8", fixed(stored_parallax(-32768), 6, 1), "smallest stored"},

        // RV: single, width 10, 4 decimals. Plain values and zeros.
        {"12.5000", fixed(single_value(12.5f), 10, 4), "zeros fill the decimals"},
        {"0.0000", fixed(single_value(0.0f), 10, 4), "zero"},
        {"-0.0000", fixed(single_bits(0x80000000), 10, 4), "negative zero keeps its sign"},
        {"-0.0000", fixed(single_bits(0xB827C5AC), 10, 4),
         "single nearest -0.00004: the minus stays when only zeros show"},
        // RV: rounding.
        {"1.0313", fixed(single_bits(0x3F840000), 10, 4), "1.03125: half up"},
        {"-1.0313", fixed(single_bits(0xBF840000), 10, 4), "-1.03125: away from zero"},
        {"463160.5312", fixed(single_bits(0x48E22711), 10, 4),
         "463160.53125: 11 digits, the first rounding to 10 is a tie to even"},
        {"2319.8084", fixed(single_bits(0x4510FCEF), 10, 4),
         "2319.808349609375: rounded twice, to 2319.808350 and then half up"},
        {"46.6232", fixed(single_bits(0x423A7E1B), 10, 4), "dropped 4987: look-ahead"},
        {"-57.3522", fixed(single_bits(0xC265689A), 10, 4), "dropped 4996: look-ahead"},
        {"3.6807", fixed(single_bits(0x406B8FC5), 10, 4), "dropped 49996: look-ahead"},
        {"10.0000", fixed(single_bits(0x411FFFD6), 10, 4),
         "single nearest 9.99996: the carry makes a new integer digit"},
        {"1.2000", fixed(single_bits(0x3F99999A), 10, 4), "single nearest 1.2"},
        {"-273.1500", fixed(single_bits(0xC3889333), 10, 4), "single nearest -273.15"},
        // RV: extremes and specials.
        {"340282346600000000000000000000000000000.0000", fixed(single_bits(0x7F7FFFFF), 10, 4),
         "largest finite single: 10 significant digits, then zeros"},
        {"0.0000", fixed(single_bits(0x00000001), 10, 4), "smallest subnormal single"},
        {"-0.0000", fixed(single_bits(0x80000001), 10, 4), "its negative"},
        {"+Inf", fixed(single_value(single_infinity), 10, 4), "positive infinity"},
        {"-Inf", fixed(single_value(-single_infinity), 10, 4), "negative infinity"},
        {"Nan", fixed(single_bits(0x7FC00000), 10, 4), "quiet NaN"},

        // TEFF: single, width 10, 2 decimals.
        {"5778.00", fixed(single_value(5778.0f), 10, 2), "exact value"},
        {"4443.11", fixed(single_bits(0x458AD8D7), 10, 2),
         "4443.10498046875: look-ahead, though the value is below 4443.105"},
        {"5778.00", fixed(single_bits(0x45B48FF6), 10, 2), "5777.9951171875: carry"},
        {"0.00", fixed(single_bits(0x3BA3D70A), 10, 2),
         "single nearest 0.005, digits 4999999888: the 8 breaks the nines, no look-ahead"},
        {"10000000000.00", fixed(single_bits(0x501502F9), 10, 2), "1e10: 11 integer digits"},
        {"+Inf", fixed(single_value(single_infinity), 10, 2), "positive infinity"},

        // RADIUS, LUMINOSITY: single, width 10, 3 decimals.
        {"1.000", fixed(single_value(1.0f), 10, 3), "one"},
        {"976.912", fixed(single_bits(0x44743A56), 10, 3), "976.9114990234375: look-ahead"},
        {"582.761", fixed(single_bits(0x4411B0AC), 10, 3),
         "582.760498046875: digits 5827604980 keep their final 0, four dropped digits"},
        {"0.001", fixed(single_bits(0x3A03126F), 10, 3), "single nearest 0.0005: N = 0, up"},
        {"1.235", fixed(single_bits(0x3F9E0419), 10, 3), "single nearest 1.2345"},
        {"100000.000", fixed(single_value(100000.0f), 10, 3), "integer digits past the digits"},

        // Fixed text of a single, adversarial: rounding that carries into a new integer digit.
        {"100.0000", fixed(single_bits(0x42C7FFFB), 10, 4), "single nearest 99.99996"},
        {"-10.0000", fixed(single_bits(0xC11FFFD6), 10, 4), "single nearest -9.99996"},
        {"1.0000", fixed(single_bits(0x3F7FFD61), 7, 4), "0.99996: from 0 to 1 before the point"},
        {"10000.00", fixed(single_bits(0x461C3FFF), 10, 2), "9999.9990234375 to 2 decimals"},
        {"1000.000", fixed(single_bits(0x4479FFF8), 10, 3), "999.99951171875 to 3 decimals"},
        // Fixed text of a single, adversarial: every significant digit dropped (N = 0) or more
        // than that (N < 0).
        {"0.0000", fixed(single_bits(0x3851B717), 10, 4),
         "single nearest 0.00005 = 4.99999987e-5: N = 0, 4 then 7: down"},
        {"0.0001", fixed(single_bits(0x387BA882), 10, 4),
         "single nearest 0.00006: N = 0 rounds up to a digit 1 and a carry"},
        {"0.0002", fixed(single_bits(0x391D4952), 10, 4), "0.00015000000712: half up"},
        {"0.0000", fixed(single_bits(0x007FFFFF), 10, 4), "largest subnormal single: N < 0"},
        {"-0.0000", fixed(single_bits(0x807FFFFF), 10, 4), "its negative keeps the minus"},
        // Fixed text of a single, adversarial: first rounding to 10 digits.
        {"463160.5938", fixed(single_bits(0x48E22713), 10, 4),
         "463160.59375: tie, odd 10th digit goes up"},
        {"18446742970000000000.0000", fixed(single_bits(0x5F7FFFFF), 10, 4),
         "largest single below 2^64: unscaled, 20 integer digits cut to 10"},
        {"18446744070000000000.0000", fixed(single_bits(0x5F800000), 10, 4),
         "2^64 as a single: scaled"},
        // Fixed text of a single, adversarial: parallax-sized values with one decimal.
        {"0.1", fixed(single_bits(0x3D4CCCCD), 6, 1), "single nearest 0.05: above the half"},
        {"0.3", fixed(single_bits(0x3E800000), 6, 1),
         "0.25 exactly: half up, though its scaled digits carry 8 trailing zeros"},
        {"0.3", fixed(single_bits(0x3EB33333), 6, 1),
         "0.34999999: digits 3499999940, the 4 before the last breaks the look-ahead"},
        {"-0.3", fixed(single_bits(0xBEB33333), 6, 1), "the same, negative"},
        // Fixed text of a single, adversarial: specials at other widths; NaN of either sign and
        // any payload.
        {"-Inf", fixed(single_value(-single_infinity), 7, 4), "width 7"},
        {"Nan", fixed(single_bits(0xFFC00001), 7, 4), "negative NaN with a payload"},
        {"Nan", fixed(single_bits(0x7F800001), 6, 1), "signalling NaN"},

        // Integers: source identifiers (unsigned 64-bit) and proper motions (signed).
        {"0", unsigned_text(0), "zero has one digit"},
        {"9", unsigned_text(9), "one digit"},
        {"10", unsigned_text(10), "first two-digit value"},
        {"100", unsigned_text(100), "odd digit count after pairs"},
        {"9223372036854775808", unsigned_text(std::uint64_t{1} << 63),
         "top bit set: read as unsigned, never negative"},
        {"18446744073709551615", unsigned_text(18446744073709551615u),
         "largest unsigned: 20 digits"},
        {"-1", signed_text(-1), "minus, no blank"},
        {"7", signed_text(7), "no plus sign"},
        {"-9223372036854775808", signed_text(std::numeric_limits<std::int64_t>::min()),
         "smallest signed: its magnitude has no signed form"},
        {"9223372036854775807", signed_text(std::numeric_limits<std::int64_t>::max()),
         "largest signed"},
        {"-32768", signed_text(-32768), "smallest proper motion"},
        {"32767", signed_text(32767), "largest proper motion"},
        {"0", signed_text(0), "zero proper motion"},

        // Trimming: codes up to 32 at both ends only.
        {"4.5000000000000000E+001", trimmed(" 4.5000000000000000E+001"),
         "the blank a positive exponential text starts with"},
        {"+Inf", trimmed("      +Inf"), "the padding up to the width"},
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
