#include "closing_lines.h"

#include <string>
#include <string_view>

#include "failure/standard_error.h"
#include "file_rules.h"
#include "foreign_input.h"
#include "messages.h"
#include "rv_check.h"

namespace kestran {
namespace {

std::string none_found_line(std::string_view lead, const RvFileState& rv, const RunCounts& counts) {
    std::string line(lead);
    line += closing_texts.none_found;
    put_number(line, counts.flagged);
    line += closing_texts.none_found_in;
    line += rv.name;
    line += closing_texts.none_found_why;
    return line;
}

void put_bytes(std::string& line, std::uint64_t bytes) {
    put_number(line, static_cast<std::int64_t>(bytes));
    line += bytes == 1 ? closing_texts.trailing_byte : closing_texts.trailing_bytes;
    line += closing_texts.ignored;
}

std::string foreign_input_line(ForeignInput foreign, const std::string& star_name) {
    std::string line(warning_texts.lead);
    line += star_name.empty() ? warning_texts.standard_input : star_name;
    line += warning_texts.looks;
    if (foreign == ForeignInput::text) return line += warning_texts.text;
    if (foreign == ForeignInput::rv_file) return line += warning_texts.rv_file;
    const auto& [looks, command] =
        warning_texts.compressed[static_cast<int>(foreign) - static_cast<int>(ForeignInput::gzip)];
    line += looks;
    line += command;
    line += star_name.empty() ? warning_texts.any_file : star_name;
    return line += warning_texts.to_kestran;
}

std::string changed_line(std::string_view name) {
    std::string line(warning_texts.lead);
    line += name;
    return line += warning_texts.changed;
}

// TESKAR_RV.data read once in order, as --check-rv reads it: an empty line when it is sound.
std::string unsound_rv_line(const RvFileState& rv) {
    RvOrderCheck check;
    move_to_record(rv.F_RV.file, 0, records::rv_record_size);
    read_in_order(rv.F_RV.file, check);
    if (check.sound()) return {};
    std::string line(warning_texts.lead);
    line += rv.name;
    line += warning_texts.unsound;
    if (check.out_of_order().count > 0) {
        put_number(line, check.out_of_order().count);
        line += check.out_of_order().count == 1 ? warning_texts.out_of_order_one
                                                : warning_texts.out_of_order;
        if (check.partial_bytes() > 0) line += ", ";
    }
    if (check.partial_bytes() > 0) {
        line += warning_texts.partial;
        put_number(line, check.partial_bytes());
        line += check.partial_bytes() == 1 ? check_rv_texts.byte : check_rv_texts.bytes;
    }
    return line += warning_texts.unsound_why;
}

}  // namespace

void write_closing_lines(const RunFacts& run, const RvFileState& rv, const RunCounts& counts) {
    const bool warn = !run.quiet;
    const bool joined = rv.F_RV_EXIST;
    // A star file that is not star records explains every other oddity: that alone is said.
    const ForeignInput foreign =
        warn ? judge_star_input(run.first_bytes, run.star_bytes) : ForeignInput::none;
    const bool plain = foreign == ForeignInput::none;
    // Said once: where the watched lines of a terminal already say it, no warning repeats it.
    // A file without a whole record is no mistake: only someone watching hears of its bytes.
    const bool warn_trailing =
        warn && plain && !run.watched && counts.rows > 0 && run.trailing_bytes > 0;
    // With --rv, none found is a finding of the join the person asked for, never dropped.
    const bool none_found = joined && counts.flagged > 0 && counts.found == 0;
    const bool warn_none_found = warn && plain && !run.watched && none_found && !rv.named;

    if (rv.named || (run.watched && joined)) {
        std::string line;
        put_number(line, counts.rows);
        line += summary_written;
        put_number(line, counts.flagged);
        line += summary_flagged;
        put_number(line, counts.found);
        line += summary_found;
        line += rv.name;
        failure::write_error_line(line);
        if (none_found)
            failure::write_error_line(none_found_line(closing_texts.program, rv, counts));
    }
    if (run.watched && !joined && counts.flagged > 0) {
        std::string line(closing_texts.no_rv_file);
        put_number(line, counts.flagged);
        line += closing_texts.no_rv_file_why;
        failure::write_error_line(line);
    }
    if (run.watched && run.trailing_bytes > 0) {
        std::string line(closing_texts.trailing);
        put_bytes(line, run.trailing_bytes);
        failure::write_error_line(line);
    }

    // Whatever else is said: every other finding is of rows that may mix two versions.
    if (warn && run.star_changed)
        failure::write_error_line(changed_line(run.star_name.empty()
                                                   ? warning_texts.standard_input
                                                   : std::string_view(run.star_name)));
    if (warn && run.rv_changed) failure::write_error_line(changed_line(rv.name));
    if (!plain) failure::write_error_line(foreign_input_line(foreign, run.star_name));
    if (warn_trailing) {
        std::string line(warning_texts.lead);
        put_bytes(line, run.trailing_bytes);
        line += warning_texts.trailing;
        failure::write_error_line(line);
    }
    // --rv was checked before the first row; a FIFO or a device holds no records to check.
    if (warn && plain && joined && !rv.named && rv.regular && counts.flagged > 0)
        if (const std::string line = unsound_rv_line(rv); !line.empty())
            failure::write_error_line(line);
    if (warn_none_found) failure::write_error_line(none_found_line(warning_texts.lead, rv, counts));
}

}  // namespace kestran
