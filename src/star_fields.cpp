#include "star_fields.h"

#include "column_text.h"
#include "output/block_output.h"
#include "output/standard_output.h"
#include "row_schema.h"

namespace kestran {

// A row, with its line end, always leaves in one write.
static_assert(longest_row <= output::StandardOutput::capacity);

template <class Output>
void write_star_fields(const records::T_STAR& ETOILE, Output& out) {
    put_fields<star_columns, true>(ETOILE, out);
}

template void write_star_fields(const records::T_STAR&, output::StandardOutput&);
template void write_star_fields(const records::T_STAR&, output::BlockOutput&);

}  // namespace kestran
