#include "conversion_run.h"

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "failure/exit_status.h"
#include "failure/standard_error.h"
#include "failure/standard_output.h"
#include "file_rules.h"
#include "messages.h"
#include "os/system.h"
#include "progress_meter.h"
#include "records/star_record.h"
#include "row_schema.h"
#include "rv_check.h"
#include "rv_file.h"
#include "rv_part.h"
#include "star_fields.h"
#include "star_file_reader.h"
#include "version.h"

namespace kestran {

using failure::StandardOutput;

namespace {

void write_line(StandardOutput& out, std::string_view line) {
    out.put(line);
    out.end_line();
}

// A command line that cannot be taken: one line on standard error, nothing converted.
int refuse(std::string_view why) {
    failure::write_error_line(why);
    return failure::exit_usage;
}

// One row: fields 1 to 9, the RV part, the line end. Always inlined, so that the RV part
// stays code of the conversion run's own frame (see write_rv_part).
[[gnu::always_inline]] inline void write_row(const unsigned char* bytes, const RvFileState& rv,
                                             StandardOutput& out, RvTally& tally) {
    const records::T_STAR ETOILE = records::decode_star(bytes);
    write_star_fields(ETOILE, out);
    write_rv_part(ETOILE, rv, out, tally);
    out.end_line();
}

void write_header(const RvFileState& rv, StandardOutput& out) {
    out.put(star_header);
    if (rv.F_RV_EXIST) out.put(rv_header);
    out.end_line();
}

// The RV file of the run: the one --rv names, or TESKAR_RV.data here when there is one.
struct RvChoice {
    RvFileState file;
    std::string name;    // as the summary names it
    bool named = false;  // by --rv: the person asked for the join and is told how it went
};

// "kestran: --rv FILE: " and the rest.
std::string rv_option_line(const std::string& name, std::string_view what) {
    std::string line(rv_option_texts.lead);
    line += name;
    line += rv_option_texts.after_path;
    line += what;
    return line;
}

// --rv FILE is read once in order before the first row. An order the lookup can miss ends
// the run with the findings on standard error (status 2); duplicate ids alone are said and
// the run goes on. 0 when the run goes on.
int check_named_rv_file(const RvChoice& rv) {
    RvOrderCheck check;
    read_in_order(rv.file.F_RV.file, check);
    if (!check.sound()) {
        failure::write_error_line(rv_option_line(rv.name, rv_option_texts.unsound));
        for (const std::string& line : findings_lines(check)) failure::write_error_line(line);
        return failure::exit_unsound_rv_file;
    }
    if (check.duplicates().count > 0) {
        std::string count;
        put_number(count, check.duplicates().count);
        failure::write_error_line(
            rv_option_line(rv.name, count + std::string(rv_option_texts.duplicates)));
    }
    return failure::exit_success;
}

// What the run says after its rows, on standard error. With --rv, the summary line and, when
// no flagged star was found, why that may be; for a person watching, also a missing RV file
// and bytes after the last whole record. Otherwise nothing: scripts see the bytes they always
// saw.
void write_closing_lines(bool watched, const RvChoice& rv, std::int64_t rows, const RvTally& tally,
                         std::uint64_t trailing_bytes) {
    const bool joined = rv.file.F_RV_EXIST;
    if (rv.named || (watched && joined)) {
        std::string line;
        put_number(line, rows);
        line += summary_written;
        put_number(line, tally.flagged);
        line += summary_flagged;
        put_number(line, tally.found);
        line += summary_found;
        line += rv.name;
        failure::write_error_line(line);
        if (tally.flagged > 0 && tally.found == 0) {
            std::string none(closing_texts.none_found);
            put_number(none, tally.flagged);
            none += closing_texts.none_found_in;
            none += rv.name;
            none += closing_texts.none_found_why;
            failure::write_error_line(none);
        }
    }
    if (!watched) return;
    if (!joined && tally.flagged > 0) {
        std::string line(closing_texts.no_rv_file);
        put_number(line, tally.flagged);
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

}  // namespace

int run_conversion(int argc, char** argv) {
    StandardOutput& out = failure::standard_output();
    const CommandLine command =
        read_command_line(os::command_line_arguments(argc, argv), path_exists);
    if (!command.error.empty()) return refuse(command.error);
    switch (command.request) {
        case Request::usage:
            // On standard output as it always was, but no success: a script whose star file
            // variable came out empty must not take the usage text for its catalogue.
            for (std::string_view line : usage_lines) write_line(out, line);
            return failure::exit_usage;
        case Request::help:
            for (std::string_view line : usage_lines) write_line(out, line);
            for (std::string_view line : help_lines) write_line(out, line);
            for (const failure::ExitStatusLine& status : failure::exit_status_lines)
                if (const std::string line = failure::exit_status_usage_line(status); !line.empty())
                    write_line(out, line);
            for (std::string_view line : help_closing_lines) write_line(out, line);
            return failure::exit_success;
        case Request::version:
            write_line(out, version_line);
            return failure::exit_success;
        case Request::check_rv:
            return check_rv_file(command.operand.value_or(os::path_text_from_ascii(rv_file_name)));
        case Request::convert:
            break;
    }
    const os::PathText& star_path = *command.operand;
    const bool from_standard_input = star_path == os::path_text_from_ascii(standard_input_path);
    if (!from_standard_input && !path_exists(star_path)) return report_not_found(star_path);
    // The RV file it names must be there, and a file with a size: the lookup moves in it.
    if (command.rv_path && !os::names_regular_file(*command.rv_path))
        return report_not_found(*command.rv_path);
    // Parts are found by the file's size: a stream has none, and a FIFO would only be opened
    // to be refused.
    if (command.part && (from_standard_input || !os::names_regular_file(star_path)))
        return refuse(usage_error_line({usage_error_texts.part_of_stream}));
    const os::ReadOnlyFile star_file =
        from_standard_input ? open_standard_input() : open_existing_for_reading(star_path);
    RvChoice rv;
    if (command.rv_path) {
        rv.file = open_rv_file(*command.rv_path);
        rv.name = os::text_of_path(*command.rv_path);
        rv.named = true;
        if (const int status = check_named_rv_file(rv); status != failure::exit_success)
            return status;
    } else {
        rv.file = open_rv_file_if_present();
        rv.name = rv_file_name;
    }
    // A regular file is counted and read to its count, from where standard input was left by
    // whoever handed it over; a pipe, a FIFO or a device has no size that counts and is read
    // until its input ends.
    bool regular = false;
    const std::uint64_t star_bytes = bytes_to_read(star_file, from_standard_input, regular);
    const auto star_count = static_cast<std::int64_t>(star_bytes / records::star_record_size);
    if (!regular && command.part)
        return refuse(usage_error_line({usage_error_texts.part_of_stream}));
    RvTally tally;
    if (regular) {
        // A part converts its own records only; the header goes with part 1, so the parts
        // in order give the bytes of the whole file's run. Bytes after the last whole record
        // belong to the last part.
        const StarPart part = command.part.value_or(StarPart{});
        const std::uint64_t trailing_bytes =
            part.number == part.count ? star_bytes % records::star_record_size : 0;
        if (star_count <= 0) {
            write_closing_lines(ProgressMeter::someone_watches(), rv, 0, tally, trailing_bytes);
            return failure::exit_success;
        }
        const RecordRange records = part_records(part, star_count);
        if (part.number == 1) write_header(rv.file, out);
        if (records.first > 0) move_to_record(star_file, records.first, records::star_record_size);
        const std::int64_t rows = records.end - records.first;
        StarFileReader reader(star_file, rows);
        ProgressMeter meter(rows);
        for (std::int64_t I = 0; I < rows; ++I) {
            write_row(reader.next_record(), rv.file, out, tally);
            meter.row_done();
        }
        write_closing_lines(meter.watched(), rv, rows, tally, trailing_bytes);
        return failure::exit_success;
    }

    ProgressMeter meter(ProgressMeter::uncounted);
    StarFileReader reader(star_file);
    // The header only once a whole record has arrived: an input of fewer than 39 bytes
    // gives no output at all, as the same bytes in a file do.
    const unsigned char* bytes = reader.next_record_or_end();
    if (bytes != nullptr) write_header(rv.file, out);
    std::int64_t I = 0;
    for (; bytes != nullptr; bytes = reader.next_record_or_end(), ++I) {
        write_row(bytes, rv.file, out, tally);
        meter.row_done();
    }
    write_closing_lines(meter.watched(), rv, I, tally, reader.bytes_left_over());
    return failure::exit_success;
}

}  // namespace kestran
