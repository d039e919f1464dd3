#pragma once
// What a run met, counted by each part as it converts and summed by the run: the closing
// lines are made from the sums alone, so a run in parts says what a run in one piece says.
#include <cstdint>

namespace kestran {

struct RunCounts {
    std::int64_t rows = 0;
    std::int64_t flagged = 0;  // stars flagged with RV data, with or without an RV file
    std::int64_t found = 0;    // of those, found in the RV file

    RunCounts& operator+=(const RunCounts& part) {
        rows += part.rows;
        flagged += part.flagged;
        found += part.found;
        return *this;
    }
};

}  // namespace kestran
