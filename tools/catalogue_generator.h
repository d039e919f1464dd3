#pragma once
// The records make_catalogue writes, from a seed: realistic stars and RV records. Shared with
// the tests that must hold for every catalogue it makes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "records/rv_record.h"
#include "records/star_record.h"
#include "splitmix64.h"

namespace kestran::tools {

using records::T_STAR;
using records::T_STARRV;

inline std::int16_t scaled(double value, double scale) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value * scale), -32768L, 32767L));
}

inline T_STAR make_star(SplitMix64& random, std::uint64_t source_id, double rv_fraction) {
    T_STAR star;
    star.SOURCE_ID = source_id;
    star.RA = random.between(0.0, 360.0);
    // Uniform over the sphere: more stars near the equator than near the poles.
    star.DEC = std::asin(random.between(-1.0, 1.0)) * 180.0 / std::numbers::pi;
    // Faint stars far outnumber bright ones.
    const double g = 21.0 - 18.0 * std::pow(random.uniform(), 3.0);
    star.PHOT_G_MEAN_MAG = scaled(g, 1000.0);
    std::uint8_t flags = 0;
    if (random.chance(0.95)) {
        flags |= records::IDPHOT_BP_MEAN_MAG | records::IDPHOT_RP_MEAN_MAG;
        star.PHOT_BP_MEAN_MAG = scaled(g + random.between(0.1, 1.5), 1000.0);
        star.PHOT_RP_MEAN_MAG = scaled(g - random.between(0.3, 1.2), 1000.0);
    }
    if (random.chance(0.80)) {
        flags |= records::IDPARALLAX | records::IDPMRA | records::IDPMDEC;
        star.PARALLAX = scaled(std::pow(random.uniform(), 4.0) * 40.0 - 0.5, 10.0);
        star.PMRA =
            scaled(random.between(-1.0, 1.0) * std::pow(random.uniform(), 3.0) * 400.0, 1.0);
        star.PMDEC =
            scaled(random.between(-1.0, 1.0) * std::pow(random.uniform(), 3.0) * 400.0, 1.0);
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
    if (roll < 0.13) return std::nanf("");
    if (roll < 0.15) return -1.0f;
    return static_cast<float>(random.between(low, high));
}

inline T_STARRV make_rv(SplitMix64& random, std::uint64_t source_id) {
    T_STARRV rv;
    rv.SOURCE_ID = source_id;
    rv.RV = static_cast<float>(random.between(-1.0, 1.0) * std::pow(random.uniform(), 2.0) * 300.0);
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

}  // namespace kestran::tools
