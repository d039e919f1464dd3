#pragma once
// Fields 1 to 9 of a row, each followed by its comma, empty when its flag is clear.
#include "records/star_record.h"

namespace kestran {

// `Output` is standard output or a block's (instantiated for both in star_fields.cpp).
template <class Output>
void write_star_fields(const records::T_STAR& ETOILE, Output& out);

}  // namespace kestran
