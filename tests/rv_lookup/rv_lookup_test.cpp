/*
 * Holds the lookup to the exact record numbers it reads as well as to the index it returns.
 * RECHERCHEINDEX takes its records from the source it is handed, so each test passes one that logs
 * every request and then examines that log. A fixed table of probe sequences runs over ids in
 * memory, a file on disk and its mapping. The other tests check probe counts and the step limit
 * against a logarithm computed in integers.
 */
#include "rv_lookup.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "rv_sources.h"

namespace {

using kestran::probe_step_limit;
using kestran::RECHERCHEINDEX;
using kestran::testing::Recording;
using kestran::testing::rv_bytes;
using kestran::testing::RvFileOnDisk;

// An RV file in memory that records the number of every record the lookup reads.
struct RecordingFile {
    std::vector<std::uint64_t> ids;
    std::vector<std::int64_t> probed;

    // A number outside the file fails the EXPECTs without stopping; ids.at then throws instead of
    // reading out of bounds, and -1 cast to size_t is out of bounds too.
    kestran::records::T_STARRV read_record(std::int64_t record_number) {
        probed.push_back(record_number);
        EXPECT_GE(record_number, 0);
        EXPECT_LT(record_number, static_cast<std::int64_t>(ids.size()));
        kestran::records::T_STARRV record;
        record.SOURCE_ID = ids.at(static_cast<std::size_t>(record_number));
        return record;
    }
};

// Exact for n >= 1, with no floating-point rounding: 8 has bit width 4 and gives 3, 7 has width 3
// and gives 2.
std::int64_t floor_log2(std::uint64_t n) {
    return static_cast<std::int64_t>(std::bit_width(n)) - 1;
}

struct ProbeCase {
    const char* why;
    std::vector<std::uint64_t> ids;
    std::uint64_t sought;
    // Read numbers in call order, repeats included, since a search that misses may read one record
    // several times.
    std::vector<std::int64_t> probed;
    std::int64_t result;
};

// The smallest value if taken as signed, but one above 2^63-1 as unsigned; the cases using it tell
// the two orders apart.
constexpr std::uint64_t two_63 = std::uint64_t{1} << 63;

// LIM in the case names is floor(log2 n): 3 for eight records, so a miss costs 6 probes, and 2 for
// seven, so their last record takes 4.
TEST(RechercheIndex, ProbeSequences) {
    const std::vector<std::uint64_t> eight = {10, 12, 14, 16, 18, 20, 22, 24};
    const std::vector<std::uint64_t> seven = {10, 12, 14, 16, 18, 20, 22};
    const ProbeCase cases[] = {
        {"one record, found", {10}, 10, {0}, 0},
        {"one record, missed after three reads of it", {10}, 11, {0, 0, 0}, -1},
        {"two records, last", {10, 20}, 20, {0, 1}, 1},
        {"two records, absent between", {10, 20}, 15, {0, 1, 0, 0}, -1},
        {"eight, last record", eight, 24, {3, 5, 6, 7}, 7},
        {"eight, below all: LIM+3 probes", eight, 9, {3, 1, 0, 0, 0, 0}, -1},
        {"eight, above all: LIM+3 probes", eight, 25, {3, 5, 6, 7, 7, 7}, -1},
        {"seven, last record needs LIM+2", seven, 22, {2, 4, 5, 6}, 6},
        {"duplicates: the first met, not the first in the file", {7, 7, 7, 7}, 7, {1}, 1},
        {"out of order: a present id is missed", {9, 1}, 1, {0, 0, 0, 0}, -1},
        {"unsigned order: 2^63 after 2^63-1", {two_63 - 1, two_63}, two_63, {0, 1}, 1},
        {"signed order is not the file's order",
         {two_63, two_63 - 1},
         two_63 - 1,
         {0, 0, 0, 0},
         -1},
        {"the largest id sorts last", {1, ~std::uint64_t{0}}, ~std::uint64_t{0}, {0, 1}, 1},
    };
    for (const auto& c : cases) {
        RecordingFile file{c.ids, {}};
        const auto result = RECHERCHEINDEX(static_cast<std::int64_t>(c.ids.size()), c.sought, file);
        EXPECT_EQ(result, c.result) << c.why;
        EXPECT_EQ(file.probed, c.probed) << c.why;

        // The same probes in the RV file read and in its mapping.
        const RvFileOnDisk disk(rv_bytes(c.ids));
        const kestran::RvSource mapped = disk.mapped();
        // Without this, an unmapped source would let the mapped checks below pass on file reads
        // alone.
        ASSERT_TRUE(mapped.mapped()) << c.why;
        // Recording keeps only a reference to its source, so disk and mapped must outlive both
        // recorders.
        Recording on_disk{disk.state().F_RV, {}};
        Recording in_mapping{mapped, {}};
        const auto size = static_cast<std::int64_t>(c.ids.size());
        EXPECT_EQ(RECHERCHEINDEX(size, c.sought, on_disk), c.result) << c.why << ", on disk";
        EXPECT_EQ(on_disk.probed, c.probed) << c.why << ", on disk";
        EXPECT_EQ(RECHERCHEINDEX(size, c.sought, in_mapping), c.result) << c.why << ", mapped";
        EXPECT_EQ(in_mapping.probed, c.probed) << c.why << ", mapped";
    }
}

TEST(RechercheIndex, EmptyOrNegativeSizeReadsNothing) {
    for (std::int64_t size : {std::int64_t{0}, std::int64_t{-1}, INT64_MIN}) {
        RecordingFile file;
        EXPECT_EQ(RECHERCHEINDEX(size, 0, file), -1);
        EXPECT_TRUE(file.probed.empty());
    }
}

// Around every power of two the step limit is floor(log2 n), far past 32-bit sizes too. From
// 2^48 - 1 records (6.7 PB of RV file) the double logarithm rounds up by one, which only
// allows one probe more.
TEST(RechercheIndex, StepLimitIsFloorLog2) {
    for (int k = 0; k < 48; ++k) {
        const std::int64_t power = std::int64_t{1} << k;
        for (std::int64_t n : {power - 1, power, power + 1}) {
            // At k = 0, power - 1 is 0, which has no logarithm.
            if (n < 1) continue;
            EXPECT_EQ(probe_step_limit(n), floor_log2(static_cast<std::uint64_t>(n)))
                << "n = " << n;
        }
    }
    // 2^19 = 524,288 <= 1,000,000 < 2^20, and 2,147,483,646 is 2^31 - 2, hence 19 and 30.
    EXPECT_EQ(probe_step_limit(1'000'000), 19);
    EXPECT_EQ(probe_step_limit(2'147'483'646), 30);
}

// For every size: each present id is found within LIM+2 probes (LIM+2 only at 2^k-1 sizes),
// and each absent id (below, between, above) costs exactly LIM+3 probes, all inside the file.
TEST(RechercheIndex, EverySizeFindsPresentAndBoundsAbsent) {
    std::vector<std::int64_t> sizes;
    for (std::int64_t n = 1; n <= 1100; ++n) sizes.push_back(n);
    for (std::int64_t n : {2047, 2048, 2049, 4095, 4096, 4097}) sizes.push_back(n);
    for (const std::int64_t n : sizes) {
        RecordingFile file;
        // Ids are 10, 20, ..., 10n, which leaves a gap around each one for the absent ids sought
        // below.
        for (std::int64_t i = 0; i < n; ++i)
            file.ids.push_back(10 * static_cast<std::uint64_t>(i) + 10);
        const std::int64_t lim = floor_log2(static_cast<std::uint64_t>(n));
        const bool one_below_power = std::has_single_bit(static_cast<std::uint64_t>(n + 1));
        std::size_t most_probes = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            file.probed.clear();
            ASSERT_EQ(RECHERCHEINDEX(n, file.ids[static_cast<std::size_t>(i)], file), i)
                << "n = " << n;
            most_probes = std::max(most_probes, file.probed.size());
        }
        EXPECT_LE(most_probes, static_cast<std::size_t>(lim + 2)) << "n = " << n;
        // One record is the exception: n + 1 = 2 is a power of two, yet the record is found at the
        // first probe, not after LIM+2 = 2.
        if (n > 1) {
            EXPECT_EQ(most_probes == static_cast<std::size_t>(lim + 2), one_below_power)
                << "n = " << n;
        }
        // Runs to n inclusive: i = 0 seeks 5, below all ids, and i = n seeks 10n + 5, above them
        // all.
        for (std::int64_t i = 0; i <= n; ++i) {
            file.probed.clear();
            ASSERT_EQ(RECHERCHEINDEX(n, 10 * static_cast<std::uint64_t>(i) + 5, file), -1);
            ASSERT_EQ(file.probed.size(), static_cast<std::size_t>(lim + 3)) << "n = " << n;
        }
    }
}

}  // namespace
