// The RV file's whole records held in memory, as --jobs holds them: the lookup makes the very
// probes of the file on disk and finds the same records, whatever the file's order; the pass
// that reads them finds what the order check finds; the budget and a file shorter than
// counted leave the records on disk.
#include "rv_in_memory.h"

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
using kestran::testing::no_budget_limit;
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

void expect_same_findings(const RvOrderCheck& held, const RvOrderCheck& read) {
    EXPECT_EQ(held.records(), read.records());
    EXPECT_EQ(held.partial_bytes(), read.partial_bytes());
    EXPECT_EQ(held.out_of_order().count, read.out_of_order().count);
    EXPECT_EQ(held.duplicates().count, read.duplicates().count);
    for (int i = 0; i < kestran::FaultyRecords::listed; ++i) {
        EXPECT_EQ(held.out_of_order().first[i], read.out_of_order().first[i]);
        EXPECT_EQ(held.duplicates().first[i], read.duplicates().first[i]);
    }
}

// Every id of the file, its neighbours, and the ends of the range: the same result, the same
// probes, and for a record found the same four values, from memory as from the disk.
TEST(RvRecordsInMemory, SameLookupsAndFindingsAsTheFileOnDisk) {
    const FileKind kinds[] = {
        {"sorted", Order::sorted, 0},
        {"sorted with duplicates", Order::duplicates, 0},
        {"out of order", Order::shuffled, 0},
        {"reversed", Order::reversed, 0},
        {"sorted, partial last record", Order::sorted, 23},
        {"out of order, partial last record", Order::shuffled, 1},
    };
    std::vector<std::size_t> sizes = {0, 1, 2, 3, 7, 8};
    for (const std::size_t power : {16, 64, 256})
        sizes.insert(sizes.end(), {power - 1, power, power + 1});
    std::mt19937_64 random(37);
    for (const FileKind& kind : kinds)
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(std::string(kind.why) + ", " + std::to_string(size) + " records");
            const std::vector<std::uint64_t> ids = ids_of(kind.order, size, random);
            const RvFileOnDisk disk(rv_bytes(ids, kind.partial));
            const auto held = disk.held();
            ASSERT_NE(held, nullptr);
            ASSERT_EQ(held->records(), disk.state().F_RV_SIZE);
            ASSERT_EQ(held->records(), static_cast<std::int64_t>(size));

            // Positioned reads move the read position on Windows: the check reads from 0.
            ASSERT_TRUE(disk.state().F_RV.file.move_to(0));
            RvOrderCheck read;
            kestran::read_in_order(disk.state().F_RV.file, read);
            expect_same_findings(held->order(), read);

            std::vector<std::uint64_t> sought = {0, 1, std::numeric_limits<std::uint64_t>::max()};
            for (const std::uint64_t id : ids) sought.insert(sought.end(), {id - 1, id, id + 1});
            for (const std::uint64_t id : sought) {
                Recording on_disk{disk.state().F_RV, {}};
                Recording in_memory{*held, {}};
                const std::int64_t found = RECHERCHEINDEX(held->records(), id, on_disk);
                ASSERT_EQ(RECHERCHEINDEX(held->records(), id, in_memory), found) << id;
                ASSERT_EQ(in_memory.probed, on_disk.probed) << id;
                if (found < 0) continue;
                const auto from_disk = disk.state().F_RV.read_record(found);
                const auto from_memory = held->read_record(found);
                EXPECT_EQ(from_memory.SOURCE_ID, from_disk.SOURCE_ID);
                EXPECT_EQ(from_memory.RV, from_disk.RV);
                EXPECT_EQ(from_memory.TEFF, from_disk.TEFF);
                EXPECT_EQ(from_memory.RADIUS, from_disk.RADIUS);
                EXPECT_EQ(from_memory.LUMINOSITY, from_disk.LUMINOSITY);
            }
        }
}

// The records are held when they fit the budget to the byte; a file that holds fewer whole
// records than counted (cut short since it was sized) is left to the reads of a plain run.
TEST(RvRecordsInMemory, HeldWithinTheBudgetAndWhenTheFileHoldsTheCount) {
    const RvFileOnDisk disk(rv_bytes({2, 4, 6, 8}, 5));
    const auto& file = disk.state().F_RV.file;
    struct Case {
        const char* why;
        std::int64_t count;
        std::uint64_t budget;
        bool held;
    };
    const Case cases[] = {
        {"the budget to the byte", 4, 96, true},
        {"a byte over the budget", 4, 95, false},
        {"no budget at all, no records", 0, 0, true},
        {"no budget at all", 4, 0, false},
        {"fewer records than counted", 5, no_budget_limit, false},
        {"a count past any memory", std::int64_t{1} << 62, no_budget_limit, false},
    };
    for (const Case& c : cases) {
        const auto held = kestran::read_rv_records(file, c.count, c.budget);
        EXPECT_EQ(held != nullptr, c.held) << c.why;
        if (held == nullptr) continue;
        // The rest of the file is read on for the findings: the records not held count.
        EXPECT_EQ(held->order().records(), 4) << c.why;
        EXPECT_EQ(held->order().partial_bytes(), 5) << c.why;
    }
}

// A run holds the records only where the pass pays for itself: at most 16 records a star it
// converts; a stream's run, whose stars are not counted first, holds any file.
TEST(RvRecordsInMemory, HeldForARunOfEnoughStars) {
    std::vector<std::uint64_t> ids(33);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = 2 * i;
    const RvFileOnDisk disk(rv_bytes(ids, 0));
    struct Case {
        const char* why;
        std::int64_t rows;
        bool held;
    };
    const Case cases[] = {
        {"33 records, 2 stars: 16 a star and one more", 2, true},
        {"33 records, 1 star", 1, false},
        {"33 records, no star", 0, false},
        {"a stream: stars not counted", -1, true},
        {"33 records, a million stars", 1000000, true},
    };
    for (const Case& c : cases) {
        kestran::RvFileState rv = kestran::open_rv_file(disk.path().native());
        kestran::hold_rv_records(rv, c.rows);
        EXPECT_EQ(rv.held != nullptr, c.held) << c.why;
    }
}

}  // namespace
