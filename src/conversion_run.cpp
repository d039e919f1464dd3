#include "conversion_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "block_run.h"
#include "closing_lines.h"
#include "command_line.h"
#include "failure/exit_status.h"
#include "failure/standard_error.h"
#include "file_rules.h"
#include "foreign_input.h"
#include "messages.h"
#include "os/system.h"
#include "output/standard_output.h"
#include "progress_meter.h"
#include "records/star_record.h"
#include "row.h"
#include "row_schema.h"
#include "run_counts.h"
#include "rv_check.h"
#include "rv_file.h"
#include "star_file_reader.h"
#include "version.h"

namespace kestran {

using output::StandardOutput;

namespace {

void write_line(StandardOutput& out, std::string_view line) {
    out.put(line);
    out.end_line();
}

using FirstBytes = std::array<unsigned char, judged_bytes>;

// A command line that cannot be taken: one line on standard error, nothing converted.
int refuse(std::string_view why) {
    failure::write_error_line(why);
    return failure::exit_usage;
}

void write_header(const RvFileState& rv, StandardOutput& out) {
    out.put(star_header);
    if (rv.F_RV_EXIST) out.put(rv_header);
    out.end_line();
}

// The records of a block of --jobs; KESTRAN_BLOCK_RECORDS sets it, for tests that cut a tiny
// file into many blocks.
std::int64_t records_per_block() {
    const char* set = std::getenv(std::string(block_records_variable).c_str());
    if (set == nullptr) return block_records;
    std::int64_t value = 0;
    const std::string_view text(set);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 1 ? value
                                                                                  : block_records;
}

// "kestran: --rv FILE: " and the rest.
std::string rv_option_line(const std::string& name, std::string_view what) {
    std::string line(rv_option_texts.lead);
    line += name;
    line += rv_option_texts.after_path;
    line += what;
    return line;
}

// --rv FILE is read once in order before the first row. An order the lookup can miss ends
// the run with the findings on standard error (status 2); duplicate ids alone are said and the
// run goes on. 0 when the run goes on.
int check_named_rv_file(const RvFileState& rv) {
    const RvOrderCheck check = rv.F_RV.order_findings(false);
    if (!check.sound()) {
        failure::write_error_line(rv_option_line(rv.name, rv_option_texts.unsound));
        for (const std::string& line : findings_lines(check)) failure::write_error_line(line);
        return failure::exit_unsound_rv_file;
    }
    if (check.duplicates().count > 0) {
        std::string count;
        put_count(count, check.duplicates().count, rv_option_texts.duplicate,
                  rv_option_texts.duplicates);
        failure::write_error_line(rv_option_line(rv.name, count));
    }
    return failure::exit_success;
}

// --rv names a regular file: what else it names is said, with the not-found status.
int check_rv_path(const os::PathText& path) {
    switch (os::path_kind(path)) {
        case os::PathKind::regular:
            return failure::exit_success;
        case os::PathKind::directory:
            failure::write_error_line(
                rv_option_line(os::text_of_path(path), rv_option_texts.directory));
            return failure::exit_not_found;
        case os::PathKind::other:
            failure::write_error_line(
                rv_option_line(os::text_of_path(path), rv_option_texts.not_regular));
            return failure::exit_not_found;
        case os::PathKind::missing:
            break;
    }
    return report_not_found(path);
}

// The first bytes of a regular star file, from where its records begin, whole records or not,
// for the judge of foreign input; none when they cannot be read (a warning is no cause to
// fail).
std::span<const unsigned char> first_bytes_of(const os::ReadOnlyFile& file, std::uint64_t start,
                                              std::uint64_t size, FirstBytes& bytes) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), size));
    const std::int64_t delivered = file.read_at(start, bytes.data(), wanted);
    if (delivered != static_cast<std::int64_t>(wanted)) return {};
    return {bytes.data(), wanted};
}

// The meter of a run: on standard error's terminal when someone watches; asked for by
// --progress where nobody does, as lines for a log.
MeterScreen& meter_screen(const CommandLine& command) {
    return command.progress && !ProgressMeter::someone_watches() ? standard_error_log()
                                                                 : standard_error_screen();
}

}  // namespace

int run_conversion(const std::vector<os::PathText>& arguments) {
    StandardOutput& out = output::standard_output();
    const CommandLine command = read_command_line(arguments, path_exists);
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
    if (command.rv_path)
        if (const int status = check_rv_path(*command.rv_path); status != failure::exit_success)
            return status;
    // Parts are found by the file's size: a stream has none, and a FIFO would only be opened
    // to be refused.
    if (command.part && (from_standard_input || !os::names_regular_file(star_path)))
        return refuse(usage_error_line({usage_error_texts.part_of_stream}));
    const os::ReadOnlyFile star_file =
        from_standard_input ? open_standard_input() : open_existing_for_reading(star_path);
    // Each file is stamped once sized and before its first read; again after the last row: a
    // file written meanwhile may have given records of two versions.
    RvFileState rv = command.rv_path ? open_rv_file(*command.rv_path) : open_rv_file_if_present();
    const std::optional<os::FileStamp> rv_stamp = stamp_of(rv.F_RV.file());
    // The workers of --jobs probe the records in place, in the file's mapping.
    if (command.jobs && rv.regular) rv.F_RV.map_records(rv.F_RV_SIZE);
    if (command.rv_path)
        if (const int status = check_named_rv_file(rv); status != failure::exit_success)
            return status;
    // A regular file is counted and read to its count, from where standard input was left by
    // whoever handed it over; a pipe, a FIFO or a device has no size that counts and is read
    // until its input ends.
    bool regular = false;
    const std::uint64_t star_bytes = bytes_to_read(star_file, from_standard_input, regular);
    const std::optional<os::FileStamp> star_stamp = stamp_of(star_file);
    const auto note_changes = [&](RunFacts& facts) {
        facts.star_changed = changed_since(star_file, star_stamp);
        facts.rv_changed = changed_since(rv.F_RV.file(), rv_stamp);
    };
    const auto star_count = static_cast<std::int64_t>(star_bytes / records::star_record_size);
    if (!regular && command.part)
        return refuse(usage_error_line({usage_error_texts.part_of_stream}));
    RunCounts counts;
    RunFacts facts;
    facts.warnings = command.warnings;
    if (!from_standard_input) facts.star_name = os::text_of_path(star_path);
    FirstBytes first{};
    if (regular) {
        // A part converts its own records only; the header goes with part 1, so the parts
        // in order give the bytes of the whole file's run. Bytes after the last whole record
        // belong to the last part.
        const StarPart part = command.part.value_or(StarPart{});
        const std::uint64_t trailing_bytes =
            part.number == part.count ? star_bytes % records::star_record_size : 0;
        facts.trailing_bytes = trailing_bytes;
        // Where the records start, asked before the rows move it: standard input may have
        // been read in part by whoever handed it over.
        std::uint64_t records_start = 0;
        if (from_standard_input && !star_file.read_position(records_start))
            records_start = std::uint64_t(0) - 1;  // no start known: nothing to judge
        // The file's start is part 1's: a later part does not judge it again.
        const auto judge_start = [&] {
            if (part.number != 1 || !command.warnings.judged()) return;
            facts.first_bytes = first_bytes_of(star_file, records_start, star_bytes, first);
            facts.star_bytes = star_bytes;
        };
        if (star_count <= 0) {
            facts.watched = ProgressMeter::someone_watches();
            judge_start();
            return write_closing_lines(facts, rv, counts);
        }
        const RecordRange records = part_records(part, star_count);
        if (part.number == 1) write_header(rv, out);
        const std::int64_t rows = records.end - records.first;
        ProgressMeter meter(rows, program_meter_clock(), meter_screen(command));
        // Blocks are read by their place from the start of the file; standard input is read
        // on from where it was left, as a pipe is: a plain run.
        std::optional<RunCounts> in_blocks;
        if (command.jobs && !from_standard_input)
            in_blocks = convert_in_blocks(star_file, records, records_per_block(), *command.jobs,
                                          rv, meter);
        if (in_blocks) {
            counts = *in_blocks;
        } else {
            if (records.first > 0)
                move_to_record(star_file, records.first, records::star_record_size);
            StarFileReader reader(star_file, rows);
            write_rows(reader, rows, rv, out, counts, [&] {
                meter.row_done();
                return true;
            });
            counts.rows = rows;
        }
        meter.finish(counts.rows);
        note_changes(facts);
        facts.watched = ProgressMeter::someone_watches();
        // Rows one by one where blocks would have given the same bytes: the person who
        // waited for them hears of the fast way. Standard input is read as a stream either way.
        facts.long_plain_run =
            !command.jobs && !from_standard_input && meter.elapsed() > long_plain_run_after;
        judge_start();
        return write_closing_lines(facts, rv, counts);
    }

    ProgressMeter meter(ProgressMeter::uncounted, program_meter_clock(), meter_screen(command));
    StarFileReader reader(star_file);
    // The header only once a whole record has arrived: an input of fewer than 39 bytes
    // gives no output at all, as the same bytes in a file do.
    const unsigned char* bytes = reader.next_record_or_end();
    if (bytes != nullptr) write_header(rv, out);
    std::size_t first_size = 0;
    for (; bytes != nullptr; bytes = reader.next_record_or_end(), ++counts.rows) {
        if (first_size < first.size()) [[unlikely]] {
            std::memcpy(first.data() + first_size, bytes, records::star_record_size);
            first_size += records::star_record_size;
        }
        write_row(bytes, rv, out, counts);
        meter.row_done();
    }
    meter.finish(counts.rows);
    note_changes(facts);
    facts.watched = ProgressMeter::someone_watches();
    facts.trailing_bytes = reader.bytes_left_over();
    // The partial record the input ended in is judged too: it may be all the input there was.
    const std::span<const unsigned char> left_over =
        reader.left_over().first(std::min(reader.bytes_left_over(), first.size() - first_size));
    std::memcpy(first.data() + first_size, left_over.data(), left_over.size());
    first_size += left_over.size();
    facts.first_bytes = {first.data(), first_size};
    facts.star_bytes =
        static_cast<std::uint64_t>(counts.rows) * records::star_record_size + facts.trailing_bytes;
    return write_closing_lines(facts, rv, counts);
}

}  // namespace kestran
