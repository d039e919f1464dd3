// The RV file mapped, as --jobs probes it: the lookup makes the very probes of the file read
// by positioned reads and finds the same records, whatever the file's order; the order
// findings are the pass's over the file; a file without a whole record is not mapped.
#include "rv_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rv_check.h"
#include "rv_lookup.h"
#include "rv_sources.h"

namespace {

using kestran::RECHERCHEINDEX;
using kestran::RvOrderCheck;
using kestran::testing::Recording;
using kestran::testing::rv_bytes;
using kestran::testing::RvFileOnDisk;

enum class Order { sorted, duplicates, shuffled, reversed };

struct FileKind {
    const char* why;
    Order order;
    int partial;  // bytes after the last whole record
};

// `count` ids from `random` in the order asked; every id even, so id + 1 is absent.
std::vector<std::uint64_t> ids_of(Order order, std::size_t count, std::mt19937_64& random) {
    std::vector<std::uint64_t> ids(count);
    for (std::uint64_t& id : ids) id = random() & ~std::uint64_t{1};
    std::sort(ids.begin(), ids.end());
    switch (order) {
        case Order::sorted:
            break;
        case Order::duplicates:
            // Runs of twins and triplets, still in order.
            for (std::size_t i = 1; i < ids.size(); ++i)
                if (random() % 3 == 0) ids[i] = ids[i - 1];
            break;
        case Order::shuffled:
            std::shuffle(ids.begin(), ids.end(), random);
            break;
        case Order::reversed:
            std::reverse(ids.begin(), ids.end());
            break;
    }
    return ids;
}

void expect_same_findings(const RvOrderCheck& mapped, const RvOrderCheck& read) {
    EXPECT_EQ(mapped.records(), read.records());
    EXPECT_EQ(mapped.partial_bytes(), read.partial_bytes());
    EXPECT_EQ(mapped.out_of_order().count, read.out_of_order().count);
    EXPECT_EQ(mapped.duplicates().count, read.duplicates().count);
    for (int i = 0; i < kestran::FaultyRecords::listed; ++i) {
        EXPECT_EQ(mapped.out_of_order().first[i], read.out_of_order().first[i]);
        EXPECT_EQ(mapped.duplicates().first[i], read.duplicates().first[i]);
    }
}

// Every id of the file, its neighbours, and the ends of the range: the same result, the same
// probes, and for a record found the same four values, mapped as read; and the same findings.
TEST(RvSource, MappedAnswersAsTheFileRead) {
    const FileKind kinds[] = {
        {"sorted", Order::sorted, 0},
        {"sorted with duplicates", Order::duplicates, 0},
        {"out of order", Order::shuffled, 0},
        {"reversed", Order::reversed, 0},
        {"sorted, partial last record", Order::sorted, 23},
        {"out of order, partial last record", Order::shuffled, 1},
    };
    // Sizes around powers of two, and around a page of records (4,096 bytes hold 170 and 16
    // bytes): a record may straddle two pages.
    std::vector<std::size_t> sizes = {1, 2, 3, 7, 8, 170, 171, 341, 342};
    for (const std::size_t power : {16, 64, 256, 1024})
        sizes.insert(sizes.end(), {power - 1, power, power + 1});
    std::mt19937_64 random(37);
    for (const FileKind& kind : kinds)
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(std::string(kind.why) + ", " + std::to_string(size) + " records");
            const std::vector<std::uint64_t> ids = ids_of(kind.order, size, random);
            const RvFileOnDisk disk(rv_bytes(ids, kind.partial));
            const kestran::RvSource mapped = disk.mapped();
            ASSERT_TRUE(mapped.mapped());
            const auto& read = disk.state().F_RV;
            ASSERT_FALSE(read.mapped());
            ASSERT_EQ(disk.state().F_RV_SIZE, static_cast<std::int64_t>(size));

            // Positioned reads move the read position on Windows: both read from 0.
            expect_same_findings(mapped.order_findings(true), read.order_findings(true));
            const RvOrderCheck findings = mapped.order_findings(true);
            EXPECT_EQ(findings.records(), static_cast<std::int64_t>(size));
            EXPECT_EQ(findings.partial_bytes(), kind.partial);

            std::vector<std::uint64_t> sought = {0, 1, std::numeric_limits<std::uint64_t>::max()};
            for (const std::uint64_t id : ids) sought.insert(sought.end(), {id - 1, id, id + 1});
            const auto records = static_cast<std::int64_t>(size);
            for (const std::uint64_t id : sought) {
                Recording by_reads{read, {}};
                Recording in_mapping{mapped, {}};
                const std::int64_t found = RECHERCHEINDEX(records, id, by_reads);
                ASSERT_EQ(RECHERCHEINDEX(records, id, in_mapping), found) << id;
                ASSERT_EQ(in_mapping.probed, by_reads.probed) << id;
                if (found < 0) continue;
                const auto from_disk = read.read_record(found);
                const auto from_mapping = mapped.read_record(found);
                EXPECT_EQ(from_mapping.SOURCE_ID, from_disk.SOURCE_ID);
                EXPECT_EQ(from_mapping.RV, from_disk.RV);
                EXPECT_EQ(from_mapping.TEFF, from_disk.TEFF);
                EXPECT_EQ(from_mapping.RADIUS, from_disk.RADIUS);
                EXPECT_EQ(from_mapping.LUMINOSITY, from_disk.LUMINOSITY);
            }
        }
}

// Nothing is mapped where there is no whole record (a mapping of no bytes is refused); the
// findings are still the file's.
TEST(RvSource, NoWholeRecordIsNotMapped) {
    for (const int partial : {0, 1, 23}) {
        SCOPED_TRACE(std::to_string(partial) + " bytes");
        const RvFileOnDisk disk(rv_bytes({}, partial));
        const kestran::RvSource mapped = disk.mapped();
        EXPECT_FALSE(mapped.mapped());
        const RvOrderCheck findings = mapped.order_findings(false);
        EXPECT_EQ(findings.records(), 0);
        EXPECT_EQ(findings.partial_bytes(), partial);
    }
}

}  // namespace
