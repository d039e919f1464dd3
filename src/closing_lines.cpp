#include "closing_lines.h"

#include <string>
#include <string_view>

#include "failure/exit_status.h"
#include "failure/standard_error.h"
#include "file_rules.h"
#include "foreign_input.h"
#include "messages.h"
#include "rv_check.h"

namespace kestran {
namespace {

// The warnings of one run: each counted for --strict, written unless --quiet, with its kind
// under --warnings=tagged.
class Warnings {
  public:
    explicit Warnings(const WarningOptions& options) : options_(options) {}

    void say(WarningKind kind, std::string_view text) {
        heard(kind);
        if (options_.quiet) return;
        std::string line(options_.tagged ? warning_texts.tagged_lead : warning_texts.lead);
        if (options_.tagged) (line += warning_kind_name(kind)) += warning_texts.tagged_lead_end;
        failure::write_error_line(line += text);
    }
    // Said already by a line of its own (a watched line, what --rv found): counted alone.
    void heard(WarningKind /*kind*/) { ++count_; }

    int exit_status() const {
        return options_.strict && count_ > 0 ? failure::exit_warned : failure::exit_success;
    }

  private:
    const WarningOptions& options_;
    int count_ = 0;
};

void put_bytes(std::string& line, std::uint64_t bytes) {
    put_count(line, static_cast<std::int64_t>(bytes), closing_texts.trailing_byte,
              closing_texts.trailing_bytes);
    line += closing_texts.ignored;
}

std::string foreign_input_text(ForeignInput foreign, const std::string& star_name) {
    std::string line(star_name.empty() ? warning_texts.standard_input : star_name);
    if (foreign == ForeignInput::not_star_records) return line += warning_texts.not_star_records;
    if (foreign == ForeignInput::zeros) return line += warning_texts.zeros;
    line += warning_texts.looks;
    if (foreign == ForeignInput::text) return line += warning_texts.text;
    if (foreign == ForeignInput::fits) return line += warning_texts.fits;
    if (foreign == ForeignInput::rv_file) return line += warning_texts.rv_file;
    const auto& [looks, command] =
        warning_texts.compressed[static_cast<int>(foreign) - static_cast<int>(ForeignInput::gzip)];
    line += looks;
    if (command.empty()) return line += warning_texts.decompress_first;
    line += command;
    line += star_name.empty() ? warning_texts.any_file : star_name;
    return line += warning_texts.to_kestran;
}

std::string changed_text(std::string_view name) {
    std::string line(name);
    return line += warning_texts.changed;
}

// What TESKAR_RV.data's faults may have cost the rows: empty when nothing. Only a flagged star
// not found can have been missed for the file's order, which is then read once in order, as
// --check-rv reads it; a partial last record is told by the size alone.
std::string unsound_rv_text(const RvFileState& rv, const RunCounts& counts) {
    RvOrderCheck check;
    std::uint64_t bytes = 0;
    if (counts.found < counts.flagged)
        check = rv.F_RV.order_findings(true);
    else if (rv.F_RV.file().size_in_bytes(bytes))
        check.end(static_cast<int>(bytes % records::rv_record_size));
    if (check.sound()) return {};
    std::string line(rv.name);
    line += warning_texts.unsound;
    if (check.out_of_order().count > 0) {
        put_count(line, check.out_of_order().count, warning_texts.out_of_order_one,
                  warning_texts.out_of_order);
        if (check.partial_bytes() > 0) line += ", ";
    }
    if (check.partial_bytes() > 0) {
        line += warning_texts.partial;
        put_count(line, check.partial_bytes(), check_rv_texts.byte, check_rv_texts.bytes);
    }
    return line += warning_texts.unsound_why;
}

// Not a byte in it: said as it is, not as the file of another catalogue. A FIFO or a device
// has no size that tells.
bool holds_nothing(const RvFileState& rv) {
    std::uint64_t bytes = 0;
    return rv.regular && rv.F_RV_SIZE == 0 && rv.F_RV.file().size_in_bytes(bytes) && bytes == 0;
}

}  // namespace

std::string summary_text(const RunCounts& counts, std::string_view rv_name) {
    std::string line;
    put_count(line, counts.rows, summary_written_one, summary_written);
    put_number(line, counts.flagged);
    line += summary_flagged;
    put_number(line, counts.found);
    line += summary_found;
    return line += rv_name;
}

std::string none_found_text(std::int64_t flagged, std::string_view rv_name, bool empty) {
    if (empty) return std::string(rv_name) += closing_texts.empty;
    std::string line(flagged == 1 ? closing_texts.one_not_found : closing_texts.none_found);
    if (flagged != 1) {
        put_number(line, flagged);
        line += closing_texts.none_found_in;
    }
    line += rv_name;
    return line += closing_texts.none_found_why;
}

std::string no_rv_file_text(std::int64_t flagged) {
    std::string line;
    put_count(line, flagged, closing_texts.no_rv_file_one, closing_texts.no_rv_file_why);
    return line;
}

int write_closing_lines(const RunFacts& run, const RvFileState& rv, const RunCounts& counts) {
    Warnings warnings(run.warnings);
    const bool judged = run.warnings.judged();
    const bool strict = run.warnings.strict;
    const bool joined = rv.F_RV_EXIST;
    // A star file that is not star records explains every other oddity: that alone is said.
    const ForeignInput foreign =
        judged ? judge_star_input(run.first_bytes, run.star_bytes) : ForeignInput::none;
    const bool plain = foreign == ForeignInput::none;
    const bool none_found = joined && counts.flagged > 0 && counts.found == 0;
    const bool empty = none_found && holds_nothing(rv);
    const WarningKind none_found_kind =
        empty ? WarningKind::rv_file_empty : WarningKind::rv_file_none_found;
    // Stars that the run was told have RV data and that it had no file to join: normal for
    // the format, a warning only when asked for.
    const bool missing = !joined && counts.flagged > 0;

    if (rv.named || (run.watched && joined)) {
        std::string line = summary_text(counts, rv.name);
        failure::write_error_line(line);
        if (none_found) {
            // With --rv, a finding of the join the person asked for, never dropped; a warning
            // under --strict.
            line = none_found_text(counts.flagged, rv.name, empty);
            if (strict && rv.named && !run.warnings.quiet) {
                warnings.say(none_found_kind, line);
            } else {
                failure::write_error_line(std::string(closing_texts.program) + line);
                warnings.heard(none_found_kind);
            }
        }
    }
    if (run.watched && missing) {
        failure::write_error_line(std::string(closing_texts.no_rv_file) +
                                  no_rv_file_text(counts.flagged));
        if (strict) warnings.heard(WarningKind::rv_file_missing);
    }
    if (run.watched && run.trailing_bytes > 0) {
        std::string line(closing_texts.trailing);
        put_bytes(line, run.trailing_bytes);
        failure::write_error_line(line);
    }
    if (run.watched && run.long_plain_run && !run.warnings.quiet)
        failure::write_error_line(closing_texts.fast_way);

    // Whatever else is said: every other finding is of rows that may mix two versions.
    if (judged && run.star_changed)
        warnings.say(WarningKind::star_file_changed,
                     changed_text(run.star_name.empty() ? warning_texts.standard_input
                                                        : std::string_view(run.star_name)));
    if (judged && run.rv_changed) warnings.say(WarningKind::rv_file_changed, changed_text(rv.name));
    if (!plain)
        warnings.say(foreign == ForeignInput::zeros ? WarningKind::star_file_zeros
                                                    : WarningKind::star_file_foreign,
                     foreign_input_text(foreign, run.star_name));
    // A file without a whole record is no mistake: only someone watching hears of its bytes.
    if (judged && plain && counts.rows > 0 && run.trailing_bytes > 0) {
        if (run.watched) {
            warnings.heard(WarningKind::star_file_cut_short);
        } else {
            std::string line;
            put_bytes(line, run.trailing_bytes);
            warnings.say(WarningKind::star_file_cut_short, line += warning_texts.trailing);
        }
    }
    // --rv was checked before the first row; a FIFO or a device holds no records to check.
    if (judged && plain && joined && !rv.named && rv.regular && counts.flagged > 0)
        if (const std::string text = unsound_rv_text(rv, counts); !text.empty())
            warnings.say(WarningKind::rv_file_unsound, text);
    if (judged && plain && none_found && !rv.named && !run.watched)
        warnings.say(none_found_kind, none_found_text(counts.flagged, rv.name, empty));
    if (strict && plain && missing && !run.watched)
        warnings.say(WarningKind::rv_file_missing, no_rv_file_text(counts.flagged));

    if (run.warnings.tagged) {
        std::string line(counts_texts.lead);
        put_number(line += counts_texts.written, counts.rows);
        put_number(line += counts_texts.flagged, counts.flagged);
        put_number(line += counts_texts.found, counts.found);
        failure::write_error_line(line);
    }
    return warnings.exit_status();
}

}  // namespace kestran
