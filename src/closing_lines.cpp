#include "closing_lines.h"

#include <string>

#include "failure/standard_error.h"
#include "messages.h"

namespace kestran {

void write_closing_lines(bool watched, const RvFileState& rv, const RunCounts& counts,
                         std::uint64_t trailing_bytes) {
    const bool joined = rv.F_RV_EXIST;
    if (rv.named || (watched && joined)) {
        std::string line;
        put_number(line, counts.rows);
        line += summary_written;
        put_number(line, counts.flagged);
        line += summary_flagged;
        put_number(line, counts.found);
        line += summary_found;
        line += rv.name;
        failure::write_error_line(line);
        if (counts.flagged > 0 && counts.found == 0) {
            std::string none(closing_texts.none_found);
            put_number(none, counts.flagged);
            none += closing_texts.none_found_in;
            none += rv.name;
            none += closing_texts.none_found_why;
            failure::write_error_line(none);
        }
    }
    if (!watched) return;
    if (!joined && counts.flagged > 0) {
        std::string line(closing_texts.no_rv_file);
        put_number(line, counts.flagged);
        line += closing_texts.no_rv_file_why;
        failure::write_error_line(line);
    }
    if (trailing_bytes > 0) {
        std::string line(closing_texts.trailing);
        put_number(line, static_cast<std::int64_t>(trailing_bytes));
        line += trailing_bytes == 1 ? closing_texts.trailing_byte : closing_texts.trailing_bytes;
        failure::write_error_line(line);
    }
}

}  // namespace kestran
