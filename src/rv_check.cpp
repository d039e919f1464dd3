#include "rv_check.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "failure/exit_status.h"
#include "failure/operation_check.h"
#include "failure/standard_error.h"
#include "file_rules.h"
#include "messages.h"
#include "output/standard_output.h"
#include "records/little_endian.h"
#include "records/rv_record.h"

namespace kestran {
namespace {

using output::StandardOutput;

// "out of order: 3, first at records 4, 9, 17"
std::string faults_line(std::string_view label, const FaultyRecords& faults) {
    std::string line(label);
    put_number(line, faults.count);
    if (faults.count > 0) {
        line += ", first at records ";
        const std::int64_t shown =
            faults.count < FaultyRecords::listed ? faults.count : FaultyRecords::listed;
        for (std::int64_t i = 0; i < shown; ++i) {
            if (i > 0) line += ", ";
            put_number(line, faults.first[i]);
        }
    }
    return line;
}

}  // namespace

void read_in_order(const os::ReadOnlyFile& file, RvOrderCheck& check) {
    constexpr std::size_t record_size = records::rv_record_size;
    unsigned char buffer[2730 * record_size];  // 65,520 bytes
    std::size_t held = 0;
    for (;;) {
        const std::int64_t delivered = file.read_next(buffer + held, sizeof buffer - held);
        if (delivered < 0) failure::set_pending_failure(failure::read_past_end_of_file);
        failure::check_operation();
        if (delivered == 0) break;
        held += static_cast<std::size_t>(delivered);
        std::size_t at = 0;
        for (; held - at >= record_size; at += record_size)
            check.add(records::load_u64(buffer + at));
        std::memmove(buffer, buffer + at, held - at);
        held -= at;
    }
    check.end(static_cast<int>(held));
}

std::vector<std::string> findings_lines(const RvOrderCheck& check) {
    std::vector<std::string> lines;
    lines.emplace_back(check_rv_texts.records);
    put_number(lines.back(), check.records());
    lines.push_back(faults_line(check_rv_texts.out_of_order, check.out_of_order()));
    lines.push_back(faults_line(check_rv_texts.duplicates, check.duplicates()));
    lines.emplace_back(check_rv_texts.partial);
    put_number(lines.back(), check.partial_bytes());
    lines.back() += check.partial_bytes() == 1 ? check_rv_texts.byte : check_rv_texts.bytes;
    return lines;
}

int check_rv_file(const os::PathText& path) {
    const bool from_standard_input = path == os::path_text_from_ascii(standard_input_path);
    if (!from_standard_input && !path_exists(path)) return report_not_found(path);
    const os::ReadOnlyFile file =
        from_standard_input ? open_standard_input() : open_existing_for_reading(path);
    RvOrderCheck check;
    read_in_order(file, check);

    StandardOutput& out = output::standard_output();
    for (const std::string& line : findings_lines(check)) {
        out.put(line);
        out.end_line();
    }
    if (!check.sound())
        out.put(check_rv_texts.unsound);
    else if (check.duplicates().count > 0)
        out.put(check_rv_texts.sound_with_duplicates);
    else
        out.put(check_rv_texts.sound);
    out.end_line();
    return check.sound() ? failure::exit_success : failure::exit_unsound_rv_file;
}

}  // namespace kestran
