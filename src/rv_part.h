#pragma once
// The RV part of a row, fields 10 to 13: written right after the comma of field 9, without
// the line end.
#include <cstdint>

#include "failure/standard_output.h"
#include "records/star_record.h"
#include "rv_file.h"

namespace kestran {

// The RV file as the run holds it; F_RV_EXIST stays false when there is none.
struct RvFileState {
    T_F_STARRV F_RV;
    bool F_RV_EXIST = false;
    std::int64_t F_RV_SIZE = 0;
};

void write_rv_part(const records::T_STAR& ETOILE, const RvFileState& rv,
                   failure::StandardOutput& out);

}  // namespace kestran
