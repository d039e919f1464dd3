#pragma once
// The arc sine of the catalogue generator, the same bits on every platform. The maths
// libraries' asin are not all correctly rounded and differ in the last bits (glibc's and
// MinGW-w64's), which made a seed's declinations differ between Linux and Windows. This one
// uses only +, -, *, / and sqrt, which IEEE 754 rounds correctly everywhere; its users build
// with -ffp-contract=off, so that no compiler fuses a product and a sum into one rounding, and
// -fno-math-errno, so that sqrt is the processor's instruction, never a C library's function
// (MinGW-w64's rounds twice).
// It carries the parts that would lose bits (pi/2, the square root's rounding) one word
// further, so it is nearly always the correctly rounded value: the declinations of earlier
// versions, made with glibc's asin, mostly stand.
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#if defined(__GNUC__) && !defined(__NO_MATH_ERRNO__)
#error "the catalogue generator needs -fno-math-errno: link kestran_catalogue_generator"
#endif

namespace kestran::tools {

// The Taylor series asin(w) = sum of c_n w^(2n+1), c_n = (2n)! / (4^n (n!)^2 (2n+1)), whose
// terms fall at least fourfold each for |w| <= 1/2: from the 24th on they are below 2^-53 of
// w, and 26 are summed.
inline constexpr std::size_t asin_terms = 26;

inline constexpr std::array<double, asin_terms> asin_coefficients = [] {
    std::array<double, asin_terms> c{};
    double central = 1.0;  // (2n)! / (4^n (n!)^2), by its ratio (2n - 1) / 2n
    for (std::size_t n = 0; n < asin_terms; ++n) {
        if (n > 0) central = central * static_cast<double>(2 * n - 1) / static_cast<double>(2 * n);
        c[n] = central / static_cast<double>(2 * n + 1);
    }
    return c;
}();

// asin(w) - w for |w| <= 1/2, given s = w * w: the series but its first term, by Horner's
// rule. At most 5% of w, so its own rounding hardly shows in the sum.
inline double asin_series_tail(double w, double s) {
    double sum = asin_coefficients[asin_terms - 1];
    for (std::size_t n = asin_terms - 1; n-- > 1;) sum = asin_coefficients[n] + s * sum;
    return w * (s * sum);
}

// z in [-1, 1].
inline double portable_asin(double z) {
    const double size = std::fabs(z);
    if (size <= 0.5) return z + asin_series_tail(z, z * z);
    // asin(z) = pi/2 - 2 asin(w), w = sqrt(s), s = (1 - z) / 2 (exact for z >= 1/2).
    const double s = (1.0 - size) / 2.0;
    if (s == 0.0) return std::copysign(std::numbers::pi / 2, z);
    const double w = std::sqrt(s);
    // The true root is w + dw, dw = (s - w * w) / 2w to first order; s - w * w exactly, from
    // w cut into halves of 26 bits whose products are exact.
    const double cut = 134217729.0 * w;  // 2^27 + 1
    const double high = cut - (cut - w);
    const double low = w - high;
    const double dw = (((s - high * high) - 2.0 * high * low) - low * low) / (2.0 * w);
    // pi/2 as the nearest double and the rest; pi/2 - 2w as a sum of two doubles, exactly.
    constexpr double half_pi = std::numbers::pi / 2;
    constexpr double half_pi_rest = 6.123233995736766036e-17;
    const double sum = half_pi - 2.0 * w;
    const double taken = half_pi - sum;
    const double sum_rest = (half_pi - (sum + taken)) + (taken - 2.0 * w);
    const double folded = sum + (sum_rest + (half_pi_rest - 2.0 * (dw + asin_series_tail(w, s))));
    return std::copysign(folded, z);
}

}  // namespace kestran::tools
