#include "star_fields.h"

#include "column_text.h"
#include "failure/standard_output.h"
#include "part_output.h"
#include "row_schema.h"

namespace kestran {

// A row, with its line end, always leaves in one write.
static_assert(longest_row <= failure::StandardOutput::capacity);

template <class Output>
void write_star_fields(const records::T_STAR& ETOILE, Output& out) {
    put_fields<star_columns, true>(ETOILE, out);
}

template void write_star_fields(const records::T_STAR&, failure::StandardOutput&);
template void write_star_fields(const records::T_STAR&, PartOutput&);

}  // namespace kestran
