#pragma once
// The RV part of a row, fields 10 to 13: written right after the comma of field 9, without
// the line end.
#include "failure/standard_output.h"
#include "records/star_record.h"
#include "rv_file.h"

namespace kestran {

void write_rv_part(const records::T_STAR& ETOILE, const RvFileState& rv,
                   failure::StandardOutput& out);

}  // namespace kestran
