#pragma once
// The records make_catalogue writes, from a seed: realistic stars and RV records. Shared with
// the tests that must hold for every catalogue it makes.
//
// A seed gives the same bytes on every platform: every value is made with +, -, *, /, sqrt
// and conversions, which IEEE 754 rounds the same way everywhere (powers as products, the arc
// sine of portable_asin.h), never with the maths library's pow or asin, whose last bits differ
// from one C library to another. Its users build with -ffp-contract=off -fno-math-errno
// (kestran_catalogue_generator; portable_asin.h says why).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "portable_asin.h"
#include "records/rv_record.h"
#include "records/star_record.h"
#include "splitmix64.h"

namespace kestran::tools {

using records::T_STAR;
using records::T_STARRV;

// Powers as products, rounded at each step the same way everywhere.
inline double squared(double x) {
    return x * x;
}
inline double cubed(double x) {
    return x * x * x;
}

// The quiet NaN of a missing parameter, its bits stated: nanf's are the C library's choice.
inline constexpr float missing_nan = std::bit_cast<float>(std::uint32_t{0x7FC00000});

// value * scale to the nearest integer, halves away from zero (as lround, but without a call
// to a C library), within the range of the 16-bit field.
inline std::int16_t scaled(double value, double scale) {
    const double within = std::clamp(value * scale, -32768.0, 32767.0);
    const auto whole = static_cast<int>(within);  // toward zero, exactly
    const double rest = within - whole;           // exact: |within| < 2^15
    return static_cast<std::int16_t>(whole + (rest >= 0.5) - (rest <= -0.5));
}

inline T_STAR make_star(SplitMix64& random, std::uint64_t source_id, double rv_fraction) {
    T_STAR star;
    star.SOURCE_ID = source_id;
    star.RA = random.between(0.0, 360.0);
    // Uniform over the sphere: more stars near the equator than near the poles.
    star.DEC = portable_asin(random.between(-1.0, 1.0)) * 180.0 / std::numbers::pi;
    // Faint stars far outnumber bright ones.
    const double g = 21.0 - 18.0 * cubed(random.uniform());
    star.PHOT_G_MEAN_MAG = scaled(g, 1000.0);
    std::uint8_t flags = 0;
    if (random.chance(0.95)) {
        flags |= records::IDPHOT_BP_MEAN_MAG | records::IDPHOT_RP_MEAN_MAG;
        star.PHOT_BP_MEAN_MAG = scaled(g + random.between(0.1, 1.5), 1000.0);
        star.PHOT_RP_MEAN_MAG = scaled(g - random.between(0.3, 1.2), 1000.0);
    }
    if (random.chance(0.80)) {
        flags |= records::IDPARALLAX | records::IDPMRA | records::IDPMDEC;
        star.PARALLAX = scaled(squared(squared(random.uniform())) * 40.0 - 0.5, 10.0);
        star.PMRA = scaled(random.between(-1.0, 1.0) * cubed(random.uniform()) * 400.0, 1.0);
        star.PMDEC = scaled(random.between(-1.0, 1.0) * cubed(random.uniform()) * 400.0, 1.0);
    }
    if (random.chance(rv_fraction)) flags |= records::HASRV;
    star.flags = flags;
    star.INDEX_DEC = static_cast<std::uint16_t>(random.next());
    return star;
}

// Some astrophysical parameters are missing in real RV catalogues: zero, negative or NaN.
inline float sometimes_missing(SplitMix64& random, double low, double high) {
    const double roll = random.uniform();
    if (roll < 0.10) return 0.0f;
    if (roll < 0.13) return missing_nan;
    if (roll < 0.15) return -1.0f;
    return static_cast<float>(random.between(low, high));
}

inline T_STARRV make_rv(SplitMix64& random, std::uint64_t source_id) {
    T_STARRV rv;
    rv.SOURCE_ID = source_id;
    rv.RV = static_cast<float>(random.between(-1.0, 1.0) * squared(random.uniform()) * 300.0);
    rv.TEFF = sometimes_missing(random, 3000.0, 9500.0);
    rv.RADIUS = sometimes_missing(random, 0.1, 80.0);
    rv.LUMINOSITY = sometimes_missing(random, 0.01, 5000.0);
    return rv;
}

// Makes `stars` stars, handing each one's record bytes to `write` in file order; returns the
// ids of the flagged stars that the RV file is to hold (90% of them). Star ids are even and
// spread over the positive 63-bit range; absent RV ids are made odd, so the two never meet.
template <class Write>
std::vector<std::uint64_t> make_stars(SplitMix64& random, std::uint64_t stars, double rv_fraction,
                                      Write write) {
    const std::uint64_t step = (std::uint64_t{1} << 62) / (stars + 1) * 2;
    std::vector<std::uint64_t> rv_ids;
    for (std::uint64_t i = 0; i < stars; ++i) {
        const std::uint64_t id =
            ((i + 1) * step + random.next() % (step / 2 + 1)) & ~std::uint64_t{1};
        const T_STAR star = make_star(random, id, rv_fraction);
        if (star.has(records::HASRV) && random.chance(0.90)) rv_ids.push_back(id);
        write(records::encode_star(star));
    }
    return rv_ids;
}

// The RV file of `wanted` records at most, handed to `write` in id order: the first of the
// flagged ids that make_stars returned, then absent ids drawn until there are `wanted`.
template <class Write>
void make_rv_file(SplitMix64& random, std::vector<std::uint64_t> rv_ids, std::uint64_t wanted,
                  Write write) {
    if (rv_ids.size() > wanted) rv_ids.resize(wanted);
    // Absent RV ids are odd, never a star's.
    while (rv_ids.size() < wanted) rv_ids.push_back((random.next() >> 1) | 1);
    std::sort(rv_ids.begin(), rv_ids.end());
    rv_ids.erase(std::unique(rv_ids.begin(), rv_ids.end()), rv_ids.end());
    for (std::uint64_t id : rv_ids) write(records::encode_star_rv(make_rv(random, id)));
}

}  // namespace kestran::tools
