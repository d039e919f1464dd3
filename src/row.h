#pragma once
// One row: read the record, write fields 1 to 9, the RV part, end the line; and the loop over
// a reader's records that a plain run and each block of kestran --jobs share.
#include <cstdint>

#include "records/star_record.h"
#include "run_counts.h"
#include "rv_file.h"
#include "rv_part.h"
#include "star_fields.h"
#include "star_file_reader.h"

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

// The next `rows` records of `reader` as rows into `out`, `after_row()` asked after each
// whether to go on; false when it said no.
template <class Output, class AfterRow>
[[gnu::always_inline]] inline bool write_rows(StarFileReader& reader, std::int64_t rows,
                                              const RvFileState& rv, Output& out, RunCounts& counts,
                                              AfterRow after_row) {
    for (std::int64_t I = 0; I < rows; ++I) {
        write_row(reader.next_record(), rv, out, counts);
        if (!after_row()) return false;
    }
    return true;
}

}  // namespace kestran
