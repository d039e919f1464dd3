#pragma once
// One row: read the record, write fields 1 to 9, the RV part, end the line.
#include "records/star_record.h"
#include "run_counts.h"
#include "rv_file.h"
#include "rv_part.h"
#include "star_fields.h"

namespace kestran {

// Always inlined, so that the RV part stays code of the row loop's own frame (see
// write_rv_part).
template <class Output>
[[gnu::always_inline]] inline void write_row(const unsigned char* bytes, const RvFileState& rv,
                                             Output& out, RunCounts& counts) {
    const records::T_STAR ETOILE = records::decode_star(bytes);
    write_star_fields(ETOILE, out);
    write_rv_part(ETOILE, rv, out, counts);
    out.end_line();
}

}  // namespace kestran
