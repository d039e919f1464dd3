#include "star_fields.h"

#include "column_text.h"
#include "row_schema.h"

namespace kestran {

// A row, with its line end, always leaves in one write.
static_assert(longest_row <= failure::StandardOutput::capacity);

void write_star_fields(const records::T_STAR& ETOILE, failure::StandardOutput& out) {
    put_fields<star_columns, true>(ETOILE, out);
}

}  // namespace kestran
