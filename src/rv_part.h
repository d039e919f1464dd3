#pragma once
// The RV part of a row, fields 10 to 13: written right after the comma of field 9, without
// the line end.
#include <cstdint>
#include <string_view>

#include "column_text.h"
#include "records/star_record.h"
#include "row_schema.h"
#include "run_counts.h"
#include "rv_file.h"
#include "rv_lookup.h"

namespace kestran {

// Always inlined into the row loop: the RV part is code of the conversion run's own frame,
// so a failed lookup is reported with the conversion run as its first caller.
template <class Output>
[[gnu::always_inline]] inline void write_rv_part(const records::T_STAR& ETOILE,
                                                 const RvFileState& rv, Output& out,
                                                 RunCounts& counts) {
    constexpr std::string_view empty_rv_part = ",,,";  // fields 10 to 13, all empty
    static_assert(empty_rv_part.size() == column_count<rv_columns> - 1);
    if (!ETOILE.has(records::HASRV)) {
        out.put(empty_rv_part);
        return;
    }
    ++counts.flagged;
    if (!rv.F_RV_EXIST) {
        out.put(empty_rv_part);
        return;
    }
    const std::int64_t POSITION_RV = RECHERCHEINDEX(rv.F_RV_SIZE, ETOILE.SOURCE_ID, rv.F_RV);
    if (POSITION_RV < 0) {
        out.put(empty_rv_part);
        return;
    }
    ++counts.found;
    // Read again by its number: the lookup hands back a position, not a record.
    const records::T_STARRV ETOILE_RV = rv.F_RV.read_record(POSITION_RV);

    put_fields<rv_columns, false>(ETOILE_RV, out);
}

}  // namespace kestran
