#pragma once
// Catalogues for the failure runs and the text a run without failure makes of them.
#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture_files.h"
#include "support/plain_star.h"

namespace kestran::testing {

// The RV part that rv_record_of(id) gives.
inline const std::string found_rv_part = "1.5000,5000.00,2.000,3.000";

inline records::T_STARRV rv_record_of(std::uint64_t id) {
    return {id, 1.5f, 5000.0f, 2.0f, 3.0f};
}

// Stars 0 to count - 1; with `flagged` each says it has RV data.
inline std::vector<records::T_STAR> numbered_stars(int count, bool flagged) {
    std::vector<records::T_STAR> stars;
    for (int id = 0; id < count; ++id) {
        stars.push_back(plain_star(static_cast<std::uint64_t>(id)));
        if (flagged) stars.back().flags |= records::HASRV;
    }
    return stars;
}

// RV records for ids 0 to count - 1, in order.
inline std::vector<records::T_STARRV> numbered_rv_records(int count) {
    std::vector<records::T_STARRV> rv;
    rv.reserve(static_cast<std::size_t>(count));
    for (int id = 0; id < count; ++id) rv.push_back(rv_record_of(static_cast<std::uint64_t>(id)));
    return rv;
}

// Row `id` of numbered_stars, with or without its RV values found.
inline std::string row_of(int id, bool rv_found) {
    return fields_of(static_cast<std::uint64_t>(id)) + (rv_found ? found_rv_part : ",,,") + "\r\n";
}

}  // namespace kestran::testing
