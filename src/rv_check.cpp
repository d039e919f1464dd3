#include "rv_check.h"

#include <cstddef>
#include <cstring>
#include <memory>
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

// Feeds `check` the records that `read(bytes, count)` delivers until it delivers none; false
// when a read failed.
template <class Read>
bool check_in_order(Read read, RvOrderCheck& check) {
    constexpr std::size_t record_size = records::rv_record_size;
    // On the heap: a thread's stack may be as small as the 100 KiB that ulimit -s allows.
    constexpr std::size_t buffer_size = 2730 * record_size;  // 65,520 bytes
    const std::unique_ptr<unsigned char[]> owned(new unsigned char[buffer_size]);
    unsigned char* const buffer = owned.get();
    std::size_t held = 0;
    for (;;) {
        const std::int64_t delivered = read(buffer + held, buffer_size - held);
        if (delivered < 0) return false;
        if (delivered == 0) break;
        held += static_cast<std::size_t>(delivered);
        std::size_t at = 0;
        for (; held - at >= record_size; at += record_size)
            check.add(records::load_u64(buffer + at));
        std::memmove(buffer, buffer + at, held - at);
        held -= at;
    }
    check.end(static_cast<int>(held));
    return true;
}

}  // namespace

void read_in_order(const os::ReadOnlyFile& file, RvOrderCheck& check) {
    const auto read_next = [&](unsigned char* bytes, std::size_t count) {
        return file.read_next(bytes, count);
    };
    if (!check_in_order(read_next, check))
        failure::set_pending_failure(failure::read_past_end_of_file);
    failure::check_operation();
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
        from_standard_input ? open_standard_input() : open_rv_for_reading(path);
    // By its path, a FIFO or a device is an RV file that the conversion reads no record from
    // (and a FIFO without a writer, or /dev/zero, would keep the check waiting): it is said,
    // as --rv says it. A stream is checked as standard input.
    bool regular = true;
    if (!from_standard_input) whole_record_count(file, records::rv_record_size, regular);
    if (!regular) {
        std::string line(check_rv_texts.lead);
        line += os::text_of_path(path);
        line += check_rv_texts.not_regular;
        failure::write_error_line(line);
        return failure::exit_not_found;
    }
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
