// Record counts are 64-bit: a star file of 2^31 records or more is counted whole instead of
// wrapping to a negative or small count that would silently drop rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "file_rules.h"
#include "support/cannot_run.h"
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
    // Sizes in bytes, with the counts worked out by hand: 2^31 × 39 = 83,751,862,272 bytes.
    for (const Case c : {Case{0, 0, 0}, Case{23, 0, 0}, Case{38, 0, 1}, Case{39, 1, 1},
                         Case{233, 5, 9},  // 5 × 39 + 38
                         Case{83'751'862'272, 2'147'483'648, 3'489'660'928},
                         Case{83'751'862'318, 2'147'483'649, 3'489'660'929},  // + 39 + 7
                         Case{167'503'724'544, 4'294'967'296, 6'979'321'856}}) {
        if (::ftruncate(descriptor, c.size) != 0) {
            ::close(descriptor);
            KESTRAN_CANNOT_RUN("no sparse file of " + std::to_string(c.size) + " bytes here");
        }
        const kestran::os::ReadOnlyFile file = kestran::open_existing_for_reading(path.string());
        EXPECT_EQ(kestran::whole_record_count(file, 39), c.stars) << c.size;
        EXPECT_EQ(kestran::whole_record_count(file, 24), c.rv_records) << c.size;
    }
    ::close(descriptor);
}

}  // namespace
