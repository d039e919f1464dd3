#pragma once
// Fields 1 to 9 of a row, each followed by its comma, empty when its flag is clear.
#include "failure/standard_output.h"
#include "records/star_record.h"

namespace kestran {

void write_star_fields(const records::T_STAR& ETOILE, failure::StandardOutput& out);

}  // namespace kestran
