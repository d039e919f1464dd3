#pragma once
// The RV part of a row, fields 10 to 13: written right after the comma of field 9, without
// the line end.
#include <cstdint>
#include <string_view>

#include "Tri/recherche_index.h"
#include "failure/standard_output.h"
#include "records/star_record.h"
#include "rv_file.h"
#include "text/field_text.h"

namespace kestran {

// What the RV parts of a run met: stars flagged as having RV data (while the RV file is
// present) and how many of them were found in it.
struct RvTally {
    std::int64_t flagged = 0;
    std::int64_t found = 0;
};

// Always inlined into the row loop: the RV part is code of the conversion run's own frame,
// so a failed lookup is reported with the conversion run as its first caller.
[[gnu::always_inline]] inline void write_rv_part(const records::T_STAR& ETOILE,
                                                 const RvFileState& rv,
                                                 failure::StandardOutput& out, RvTally& tally) {
    constexpr std::string_view empty_rv_part = ",,,";
    if (!ETOILE.has(records::HASRV) || !rv.F_RV_EXIST) {
        out.put(empty_rv_part);
        return;
    }
    ++tally.flagged;
    const std::int64_t POSITION_RV = Tri::RECHERCHEINDEX(rv.F_RV_SIZE, ETOILE.SOURCE_ID, rv.F_RV);
    if (POSITION_RV < 0) {
        out.put(empty_rv_part);
        return;
    }
    ++tally.found;
    // Read again by its number: the lookup hands back a position, not a record.
    const records::T_STARRV ETOILE_RV = rv.F_RV.read_record(POSITION_RV);

    text::TextBuffer buffer;
    out.put(text::single_fixed_text(ETOILE_RV.RV, 4, buffer));
    out.put(',');
    // An ordered comparison: NaN and both zeros leave the field empty, however small a
    // positive value is it is written.
    if (ETOILE_RV.TEFF > 0.0f) out.put(text::single_fixed_text(ETOILE_RV.TEFF, 2, buffer));
    out.put(',');
    if (ETOILE_RV.RADIUS > 0.0f) out.put(text::single_fixed_text(ETOILE_RV.RADIUS, 3, buffer));
    out.put(',');
    if (ETOILE_RV.LUMINOSITY > 0.0f)
        out.put(text::single_fixed_text(ETOILE_RV.LUMINOSITY, 3, buffer));
}

}  // namespace kestran
