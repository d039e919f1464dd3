// Record counts are 64-bit: a star file of 2^31 records or more is counted whole instead of
// wrapping to a negative or small count that would silently drop rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "file_rules.h"
#include "support/fixture_files.h"

namespace {

using kestran::testing::TempDir;

TEST(RecordCount, CountsWholeRecordsPastThirtyTwoBits) {
    TempDir dir;
    const auto path = dir / "big.stbk";
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    struct Case {
        std::int64_t size;
        std::int64_t stars;
        std::int64_t rv_records;
    };
    const std::int64_t two_31 = std::int64_t{1} << 31;
    for (const Case c : {Case{0, 0, 0}, Case{38, 0, 1}, Case{39 * 5 + 38, 5, 9},
                         Case{39 * two_31, two_31, 39 * two_31 / 24},
                         Case{39 * (two_31 + 1) + 7, two_31 + 1, (39 * (two_31 + 1) + 7) / 24},
                         Case{39 * (std::int64_t{1} << 32), std::int64_t{1} << 32, 39 * (std::int64_t{1} << 31) / 12}}) {
        if (::ftruncate(descriptor, c.size) != 0) GTEST_SKIP() << "no sparse file of " << c.size << " bytes here";
        EXPECT_EQ(kestran::whole_record_count(descriptor, 39), c.stars) << c.size;
        EXPECT_EQ(kestran::whole_record_count(descriptor, 24), c.rv_records) << c.size;
    }
    ::close(descriptor);
}

}  // namespace
