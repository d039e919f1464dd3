#pragma once
// The stored 16-bit magnitude (x 1000) and parallax (x 10) as the values they stand for: the
// quotient in single precision, which the texts must write, and the exact decimal quotient,
// which those texts are. Header-only, for the tests, the fuzz harnesses and the benchmarks.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestran::testing {

// The division is made in single precision: the quotient is the single nearest, not the double.
inline float magnitude_quotient(std::int16_t stored) {
    return static_cast<float>(stored) / 1000.0f;
}
inline float parallax_quotient(std::int16_t stored) {
    return static_cast<float>(stored) / 10.0f;
}

// n / divisor written out by integer arithmetic: "-" for negative n, the whole part, ".",
// the remainder with `places` digits, then `extra_zeros` zeros.
inline std::string decimal_quotient(int n, int divisor, int places, int extra_zeros) {
    const int magnitude = n < 0 ? -n : n;
    std::string fraction = std::to_string(magnitude % divisor);
    fraction.insert(0, static_cast<std::size_t>(places) - fraction.size(), '0');
    std::string text = n < 0 ? "-" : "";
    text += std::to_string(magnitude / divisor);
    text += '.';
    text += fraction;
    text.append(static_cast<std::size_t>(extra_zeros), '0');
    return text;
}

}  // namespace kestran::testing
