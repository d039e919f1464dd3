#pragma once
// ⌈x × log10 2⌉ in integer arithmetic, for the decimal scale of a binary exponent.
#include <cassert>
#include <cstdint>

namespace kestran::text {

// Exact for 0 < |x| <= 1300, which covers the exponents of every binary64 value. There
// x × log10 2 is never an integer, so the ceiling is the floor plus one; the floor comes from
// log10 2 truncated to 32 fraction bits (1292913986 / 2^32), whose error stays far below the
// distance from x × log10 2 to the nearest integer. The shift of a negative product floors.
constexpr int ceil_log10_pow2(int x) {
    assert(x != 0 && x >= -1300 && x <= 1300);
    return static_cast<int>((std::int64_t{x} * 1292913986) >> 32) + 1;
}

}  // namespace kestran::text
