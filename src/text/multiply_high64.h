#pragma once
// MULTIPLYHIGH64: the upper 64 bits of a 128-bit product, from 32-bit halves, rounded by the
// 2^31 added to the middle sum. The low 32 bits of xl × yl never enter the sum, but they are
// also the low 32 bits of x × y, so they could not move the rounding anyway: the result is
// exactly ⌊(x × y + 2^63) / 2^64⌋. Scaled values get their digits from this rounded word, not
// from the exact product; those digits are the ones written, so the rounding stays as it is.
#include <cstdint>

namespace kestran::text {

constexpr std::uint64_t MULTIPLYHIGH64(std::uint64_t x, std::uint64_t y) {
    constexpr std::uint64_t low_mask = 0xFFFF'FFFF;
    const std::uint64_t xh = x >> 32;
    const std::uint64_t xl = x & low_mask;
    const std::uint64_t yh = y >> 32;
    const std::uint64_t yl = y & low_mask;
    const std::uint64_t high_high = xh * yh;
    const std::uint64_t high_low = xh * yl;
    const std::uint64_t low_high = xl * yh;
    const std::uint64_t low_low = xl * yl;
    // Three terms below 2^32 plus 2^31: below 2^34, no overflow.
    const std::uint64_t middle =
        (low_low >> 32) + (high_low & low_mask) + (low_high & low_mask) + (std::uint64_t{1} << 31);
    // At most (x × y + 2^63) / 2^64 <= 2^64 - 2: no overflow.
    return high_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32);
}

}  // namespace kestran::text
