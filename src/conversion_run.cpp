#include "conversion_run.h"

#include <cstdint>
#include <vector>

#include "failure/exit_status.h"
#include "failure/standard_error.h"
#include "failure/standard_output.h"
#include "file_rules.h"
#include "messages.h"
#include "os/system.h"
#include "progress_meter.h"
#include "records/star_record.h"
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

bool is_option(const os::PathText& argument, std::string_view option) {
    return argument == os::path_text_from_ascii(option);
}

}  // namespace

int run_conversion(int argc, char** argv) {
    StandardOutput& out = failure::standard_output();
    const std::vector<os::PathText> arguments = os::command_line_arguments(argc, argv);
    if (arguments.empty()) {
        for (std::string_view line : usage_lines) write_line(out, line);
        return failure::exit_success;
    }
    const os::PathText& star_path = arguments.front();
    if (is_option(star_path, help_option)) {
        for (std::string_view line : usage_lines) write_line(out, line);
        for (std::string_view line : help_lines) write_line(out, line);
        return failure::exit_success;
    }
    if (is_option(star_path, version_option)) {
        write_line(out, version_line);
        return failure::exit_success;
    }
    if (!path_exists(star_path)) {
        failure::write_error_line(not_found_message);
        return failure::exit_not_found;
    }
    const os::ReadOnlyFile star_file = open_existing_for_reading(star_path);
    const RvFileState rv = open_rv_file_if_present();

    const std::int64_t star_count = whole_record_count(star_file, records::star_record_size);
    if (star_count <= 0) return failure::exit_success;

    out.put(star_header);
    if (rv.F_RV_EXIST) out.put(rv_header);
    out.end_line();

    StarFileReader reader(star_file, star_count);
    ProgressMeter meter(star_count);
    for (std::int64_t I = 0; I < star_count; ++I) {
        const records::T_STAR ETOILE = records::decode_star(reader.next_record());
        write_star_fields(ETOILE, out);
        write_rv_part(ETOILE, rv, out);
        out.end_line();
        meter.row_done();
    }
    return failure::exit_success;
}

}  // namespace kestran
