#include "star_fields.h"

#include "text/field_text.h"

namespace kestran {

using records::T_STAR;

void write_star_fields(const T_STAR& ETOILE, failure::StandardOutput& out) {
    text::TextBuffer buffer;
    auto write_field = [&](std::string_view field_text) {
        out.put(field_text);
        out.put(',');
    };
    // The int16 fields from their integer digits: for every stored value the same text as
    // the fixed form of the single-precision quotient, without generating its digits.
    auto write_magnitude_if = [&](bool present, std::int16_t stored) {
        if (present) out.put(text::magnitude_text(stored, buffer));
        out.put(',');
    };

    write_field(text::FORMATINTEGER(ETOILE.SOURCE_ID, buffer));
    write_field(text::double_default_text(ETOILE.RA, buffer));
    write_field(text::double_default_text(ETOILE.DEC, buffer));
    write_magnitude_if(true, ETOILE.PHOT_G_MEAN_MAG);
    write_magnitude_if(ETOILE.has(records::IDPHOT_BP_MEAN_MAG), ETOILE.PHOT_BP_MEAN_MAG);
    write_magnitude_if(ETOILE.has(records::IDPHOT_RP_MEAN_MAG), ETOILE.PHOT_RP_MEAN_MAG);
    if (ETOILE.has(records::IDPARALLAX))
        out.put(text::parallax_text(ETOILE.PARALLAX, buffer));
    out.put(',');
    if (ETOILE.has(records::IDPMRA)) out.put(text::FORMATINTEGER(std::int64_t{ETOILE.PMRA}, buffer));
    out.put(',');
    if (ETOILE.has(records::IDPMDEC)) out.put(text::FORMATINTEGER(std::int64_t{ETOILE.PMDEC}, buffer));
    out.put(',');
}

}  // namespace kestran
