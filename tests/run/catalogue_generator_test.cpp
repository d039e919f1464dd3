// make_catalogue's generator gives a seed the same bytes on every platform: the digests and
// records pinned here are checked by the Linux and the Windows runs of this suite alike. Its
// arc sine, the one value the maths library used to give, is held to the true values.
#include "catalogue_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "portable_asin.h"
#include "records/rv_record.h"
#include "records/star_record.h"
#include "splitmix64.h"

namespace kestran {
namespace {

using tools::portable_asin;

// FNV-1a of 64 bits: small enough to state here, and the same everywhere.
struct Digest {
    std::uint64_t value = 0xCBF29CE484222325;
    std::uint64_t records = 0;

    template <class Bytes>
    void add(const Bytes& bytes) {
        for (const unsigned char byte : bytes) value = (value ^ byte) * 0x100000001B3;
        ++records;
    }
};

// The two files, as make_catalogue --seed --stars --rv-fraction --rv-records writes them.
struct Made {
    Digest star_file;
    Digest rv_file;
    std::vector<records::T_STAR> stars;
    std::vector<records::T_STARRV> rvs;
};

Made make(std::uint64_t seed, std::uint64_t stars, double rv_fraction, std::uint64_t rv_records) {
    Made made;
    tools::SplitMix64 random{seed};
    auto rv_ids = tools::make_stars(random, stars, rv_fraction, [&](const auto& bytes) {
        made.star_file.add(bytes);
        made.stars.push_back(records::decode_star(bytes.data()));
    });
    tools::make_rv_file(random, std::move(rv_ids), rv_records, [&](const auto& bytes) {
        made.rv_file.add(bytes);
        made.rvs.push_back(records::decode_star_rv(bytes.data()));
    });
    return made;
}

// The digests of the files make_catalogue writes (those of the Linux program's files, hashed
// apart): flagged stars few and many, an RV file cut short, one of absent ids alone.
TEST(CatalogueGenerator, ASeedGivesTheSameBytesEverywhere) {
    struct Case {
        std::uint64_t seed, stars;
        double rv_fraction;
        std::uint64_t rv_records, star_digest, rv_digest;
    };
    const Case cases[] = {
        {1, 300, 0.02, 7, 0x8D402EF4B00622C0, 0xE10D384087FEA1CB},
        {7, 20000, 0.3, 6000, 0xFD712786542AEF8F, 0x5DCC1AC9E99BF767},
        {123456789, 5000, 1.0, 100, 0xC8E985032095AD49, 0xC75712EF56B24C12},
        {42, 1000, 0.0, 50, 0x55F5F65BDC834F8E, 0x9763111EBE16A4B8},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("seed " + std::to_string(test.seed));
        const Made made = make(test.seed, test.stars, test.rv_fraction, test.rv_records);
        EXPECT_EQ(made.star_file.records, test.stars);
        EXPECT_EQ(made.rv_file.records, test.rv_records);
        EXPECT_EQ(made.star_file.value, test.star_digest);
        EXPECT_EQ(made.rv_file.value, test.rv_digest);
    }
}

// Seed 1's first records, every field (drawn again apart from the generator, the declination
// by another maths library's asin), so that a digest that differs points at the value; and the
// one NaN of a missing parameter, its bits stated.
TEST(CatalogueGenerator, PinnedRecords) {
    const Made made = make(1, 300, 0.02, 7);
    struct Star {
        std::uint64_t id;
        double ra, dec;
        std::uint8_t flags;
        std::int16_t parallax, pmra, pmdec, g, bp, rp;
        std::uint16_t index_dec;
    };
    const Star stars[] = {
        {32789493717022302, 0x1.0c7b3f2af6d0fp+8, 0x1.1990844189dbdp+6, 0x37, -2, 16, 8, 19421,
         20589, 18331, 22440},
        {62972142441910570, 0x1.d0a414b4e577ap+7, 0x1.38d0a26e2a4bfp+5, 0x37, -5, 0, 5, 15298,
         15490, 14924, 30602},
    };
    ASSERT_GE(made.stars.size(), std::size(stars));
    for (std::size_t k = 0; k < std::size(stars); ++k) {
        SCOPED_TRACE("star " + std::to_string(k));
        const records::T_STAR& star = made.stars[k];
        EXPECT_EQ(star.SOURCE_ID, stars[k].id);
        EXPECT_EQ(star.RA, stars[k].ra);
        EXPECT_EQ(star.DEC, stars[k].dec);
        EXPECT_EQ(star.flags, stars[k].flags);
        EXPECT_EQ(star.PARALLAX, stars[k].parallax);
        EXPECT_EQ(star.PMRA, stars[k].pmra);
        EXPECT_EQ(star.PMDEC, stars[k].pmdec);
        EXPECT_EQ(star.PHOT_G_MEAN_MAG, stars[k].g);
        EXPECT_EQ(star.PHOT_BP_MEAN_MAG, stars[k].bp);
        EXPECT_EQ(star.PHOT_RP_MEAN_MAG, stars[k].rp);
        EXPECT_EQ(star.INDEX_DEC, stars[k].index_dec);
    }
    const records::T_STARRV& rv = made.rvs.at(0);
    EXPECT_EQ(rv.SOURCE_ID, 224008730927703278u);
    EXPECT_EQ(rv.RV, 0x1.021076p+0f);
    EXPECT_EQ(rv.TEFF, 0x1.e2b3c4p+12f);
    EXPECT_EQ(rv.RADIUS, 0x1.d99c9ap+4f);
    EXPECT_EQ(rv.LUMINOSITY, 0x1.c04e02p+11f);

    int nans = 0;
    for (const records::T_STARRV& record : make(7, 20000, 0.3, 6000).rvs)
        for (const float value : {record.TEFF, record.RADIUS, record.LUMINOSITY})
            if (std::isnan(value)) {
                ++nans;
                std::uint32_t bits = 0;
                std::memcpy(&bits, &value, sizeof bits);
                ASSERT_EQ(bits, 0x7FC00000u);
            }
    EXPECT_GT(nans, 100);
}

// Exact where the true value is far from a tie; 2^-53 of the value at most elsewhere.
TEST(CatalogueGenerator, ArcSineIsTheCorrectlyRoundedValue) {
    struct Case {
        double z, arc_sine;
    };
    const Case cases[] = {
        {0.0, 0.0},
        {1e-300, 1e-300},
        {0x1.5798ee2308c3ap-27, 0x1.5798ee2308c3ap-27},  // 1e-8: asin(z) - z is below half a unit
        {0.1, 0x1.9a49276037884p-4},
        {0.25, 0x1.02be9ce0b87cdp-2},
        {0.3, 0x1.380159e14f6ffp-2},
        {0x1.fffffffffffffp-2, 0x1.0c152382d7365p-1},  // on either side of the fold
        {0.5, 0x1.0c152382d7366p-1},
        {0x1.0000000000001p-1, 0x1.0c152382d7367p-1},
        {0.6, 0x1.4978fa3269ee1p-1},
        {0.75, 0x1.b235315c680dcp-1},
        {0.9, 0x1.1ea93705fa172p+0},
        {0.95, 0x1.40d41159f3409p+0},
        {0.999999, 0x1.91c306b2c13adp+0},
        {0x1.fffffffffffffp-1, 0x1.921fb50442d18p+0},  // the root of 2^-54 is all that is left
        {1.0, std::numbers::pi / 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.z);
        EXPECT_EQ(portable_asin(test.z), test.arc_sine);
        EXPECT_EQ(portable_asin(-test.z), -test.arc_sine);
    }
    EXPECT_TRUE(std::signbit(portable_asin(-0.0)));
}

// Over the whole range and close to the fold and to 1: within four units of the maths library's
// value (itself within a unit of the truth), and never decreasing from one double to the next.
TEST(CatalogueGenerator, ArcSineIsCloseAndRises) {
    tools::SplitMix64 random{99};
    for (int k = 0; k < 200000; ++k) {
        const double z = random.between(-1.0, 1.0);
        const double mine = portable_asin(z);
        const double library = std::asin(z);
        ASSERT_LE(std::fabs(mine - library), std::fabs(library) * 0x1p-50) << z;
    }
    for (const double start : {0.5, 1.0, 0.0}) {
        double z = start;
        for (int k = 0; k < 2000; ++k) z = std::nextafter(z, -2.0);
        double previous = portable_asin(z);
        for (int k = 0; k < 4000 && z < 1.0; ++k) {
            z = std::nextafter(z, 2.0);
            const double next = portable_asin(z);
            ASSERT_GE(next, previous) << z;
            previous = next;
        }
    }
}

}  // namespace
}  // namespace kestran
