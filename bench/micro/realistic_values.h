#pragma once
// Values drawn like the catalogue generator draws them (tools/make_catalogue.cpp), so the
// micro-benchmarks format what a real row formats: a fixed seed, the same on every run.
#include <cstdint>
#include <numbers>
#include <vector>

#include "catalogue_generator.h"
#include "splitmix64.h"

namespace kestran::bench {

// A few thousand values: enough to defeat branch prediction by memorisation, few enough to
// stay in the first-level cache so memory traffic does not blur the comparison.
inline constexpr std::size_t value_count = 4096;

using Random = kestran::tools::SplitMix64;
using kestran::tools::cubed;
using kestran::tools::portable_asin;
using kestran::tools::scaled;
using kestran::tools::squared;

template <class Draw>
auto draw_values(std::uint64_t seed, Draw draw) {
    Random random{seed};
    std::vector<decltype(draw(random))> values;
    values.reserve(value_count);
    for (std::size_t i = 0; i < value_count; ++i) values.push_back(draw(random));
    return values;
}

inline std::vector<double> right_ascensions() {
    return draw_values(1, [](Random& r) { return r.between(0.0, 360.0); });
}

inline std::vector<double> declinations() {
    return draw_values(2, [](Random& r) {
        return portable_asin(r.between(-1.0, 1.0)) * 180.0 / std::numbers::pi;
    });
}

// Stored magnitudes (x 1000): faint stars far outnumber bright ones.
inline std::vector<std::int16_t> stored_magnitudes() {
    return draw_values(3, [](Random& r) {
        return scaled(21.0 - 18.0 * cubed(r.uniform()) + r.between(-1.2, 1.5), 1000.0);
    });
}

// Stored parallaxes (x 10), mostly small, a few up to 40 mas.
inline std::vector<std::int16_t> stored_parallaxes() {
    return draw_values(
        4, [](Random& r) { return scaled(squared(squared(r.uniform())) * 40.0 - 0.5, 10.0); });
}

inline std::vector<float> radial_velocities() {
    return draw_values(5, [](Random& r) {
        return static_cast<float>(r.between(-1.0, 1.0) * squared(r.uniform()) * 300.0);
    });
}

inline std::vector<float> effective_temperatures() {
    return draw_values(6, [](Random& r) { return static_cast<float>(r.between(3000.0, 9500.0)); });
}

inline std::vector<float> radii() {
    return draw_values(7, [](Random& r) { return static_cast<float>(r.between(0.1, 80.0)); });
}

inline std::vector<float> luminosities() {
    return draw_values(8, [](Random& r) { return static_cast<float>(r.between(0.01, 5000.0)); });
}

// Even ids spread over the positive 63-bit range, as in the generated star files.
inline std::vector<std::uint64_t> source_ids() {
    return draw_values(9, [](Random& r) { return (r.next() >> 1) & ~std::uint64_t{1}; });
}

inline std::vector<std::int16_t> proper_motions() {
    return draw_values(10, [](Random& r) {
        return scaled(r.between(-1.0, 1.0) * cubed(r.uniform()) * 400.0, 1.0);
    });
}

}  // namespace kestran::bench
