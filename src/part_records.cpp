#include "part_records.h"

namespace kestran {

RecordRange part_records(StarPart part, std::int64_t records) {
    // floor(K*R/N) as K*q + floor(K*r/N) with R = q*N + r: K*r < N*N stays within 64 bits.
    const auto whole = static_cast<std::uint64_t>(records);
    const std::uint64_t quotient = whole / part.count;
    const std::uint64_t remainder = whole % part.count;
    const auto bound = [&](std::uint64_t k) {
        return static_cast<std::int64_t>(k * quotient + k * remainder / part.count);
    };
    return {bound(part.number - 1), bound(part.number)};
}

}  // namespace kestran
