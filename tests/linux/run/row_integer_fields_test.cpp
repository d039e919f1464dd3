// The row writes its integer-based fields straight into the output, without going through
// the general number texts: every 16-bit value of the proper motions, magnitudes and
// parallax, and source ids of every length, are converted end to end here and compared with
// texts made independently by integer arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/fixture_files.h"
#include "support/int16_quotients.h"
#include "support/plain_star.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;
using kestran::records::T_STAR;

// Ids of every length from 1 to 20 digits, each at 10^k + j and 10^k - 1 + j, and the ends of
// the range.
std::uint64_t source_id_of(int i) {
    if (i == 0) return 0;
    if (i == 65535) return std::numeric_limits<std::uint64_t>::max();
    std::uint64_t power = 1;
    for (int k = (i / 2) % 20; k > 0; --k) power *= 10;
    return (i % 2 != 0 ? power - 1 : power) + static_cast<std::uint64_t>(i / 40);
}

TEST(RowIntegerFields, EverySixteenBitValueAndEveryIdLength) {
    TempDir dir;
    std::vector<T_STAR> stars;
    std::string expected = header;
    for (int i = 0; i < 65536; ++i) {
        const int up = i - 32768;    // -32768 to 32767
        const int down = 32767 - i;  // 32767 to -32768
        const auto rotated = static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 40503));
        T_STAR star = plain_star(source_id_of(i));
        star.PHOT_G_MEAN_MAG = static_cast<std::int16_t>(up);
        star.PHOT_BP_MEAN_MAG = static_cast<std::int16_t>(down);
        star.PHOT_RP_MEAN_MAG = rotated;
        star.PARALLAX = static_cast<std::int16_t>(down);
        star.PMRA = static_cast<std::int16_t>(up);
        star.PMDEC = rotated;
        stars.push_back(star);
        expected +=
            std::to_string(star.SOURCE_ID) + ",4.5000000000000000E+001,-1.2500000000000000E+001," +
            decimal_quotient(up, 1000, 3, 1) + "," + decimal_quotient(down, 1000, 3, 1) + "," +
            decimal_quotient(rotated, 1000, 3, 1) + "," + decimal_quotient(down, 10, 1, 0) + "," +
            std::to_string(up) + "," + std::to_string(rotated) + ",,,,\r\n";
    }
    write_file(dir / "stars.stbk", star_file_bytes(stars));
    const RunResult result = run_kestran({(dir / "stars.stbk").string()}, in_directory(dir.path()));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
    // Line by line, so that a difference names its row.
    const auto got = crlf_lines(result.standard_output);
    const auto want = crlf_lines(expected);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i;
}

TEST(RowIntegerFields, ExpectedIdsOfTheHelper) {
    // The expectations above are only as good as this helper.
    EXPECT_EQ(source_id_of(2 * 19), 10'000'000'000'000'000'000u);
    EXPECT_EQ(source_id_of(2 * 19 + 1), 9'999'999'999'999'999'999u);
    EXPECT_EQ(source_id_of(1), 0u);
    EXPECT_EQ(source_id_of(2), 10u);
}

}  // namespace
