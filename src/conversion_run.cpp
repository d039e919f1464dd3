#include "conversion_run.h"

#include <charconv>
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

void put_number(std::string& line, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    line.append(digits, end);
}

// For a person watching, after a run with an RV file: what the lookup matched.
void write_summary(bool watched, std::int64_t rows, const RvTally& tally) {
    if (!watched) return;
    std::string line;
    put_number(line, rows);
    line += summary_written;
    put_number(line, tally.flagged);
    line += summary_flagged;
    put_number(line, tally.found);
    line += summary_found;
    failure::write_error_line(line);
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
    if (!from_standard_input && !path_exists(star_path)) {
        failure::write_error_line(not_found_message);
        return failure::exit_not_found;
    }
    // Parts are found by the file's size: a stream has none, and a FIFO would only be opened
    // to be refused.
    if (command.part && (from_standard_input || !os::names_regular_file(star_path)))
        return refuse(usage_error_line({usage_error_texts.part_of_stream}));
    const os::ReadOnlyFile star_file =
        from_standard_input ? open_standard_input() : open_existing_for_reading(star_path);
    const RvFileState rv = open_rv_file_if_present();
    // A regular file is counted and read to its count; a pipe, a FIFO or a device has no
    // size that counts and is read until its input ends.
    bool regular = false;
    const std::int64_t star_count =
        whole_record_count(star_file, records::star_record_size, regular);
    if (!regular && command.part)
        return refuse(usage_error_line({usage_error_texts.part_of_stream}));
    RvTally tally;
    if (regular) {
        if (star_count <= 0) {
            write_summary(rv.F_RV_EXIST && ProgressMeter::someone_watches(), 0, tally);
            return failure::exit_success;
        }
        // A part converts its own records only; the header goes with part 1, so the parts
        // in order give the bytes of the whole file's run.
        const StarPart part = command.part.value_or(StarPart{});
        const RecordRange records = part_records(part, star_count);
        if (part.number == 1) write_header(rv, out);
        if (records.first > 0) move_to_record(star_file, records.first, records::star_record_size);
        const std::int64_t rows = records.end - records.first;
        StarFileReader reader(star_file, rows);
        ProgressMeter meter(rows);
        for (std::int64_t I = 0; I < rows; ++I) {
            write_row(reader.next_record(), rv, out, tally);
            meter.row_done();
        }
        write_summary(rv.F_RV_EXIST && meter.watched(), rows, tally);
        return failure::exit_success;
    }

    ProgressMeter meter(ProgressMeter::uncounted);
    StarFileReader reader(star_file);
    // The header only once a whole record has arrived: an input of fewer than 39 bytes
    // gives no output at all, as the same bytes in a file do.
    const unsigned char* bytes = reader.next_record_or_end();
    if (bytes != nullptr) write_header(rv, out);
    std::int64_t I = 0;
    for (; bytes != nullptr; bytes = reader.next_record_or_end(), ++I) {
        write_row(bytes, rv, out, tally);
        meter.row_done();
    }
    write_summary(rv.F_RV_EXIST && meter.watched(), I, tally);
    return failure::exit_success;
}

}  // namespace kestran
