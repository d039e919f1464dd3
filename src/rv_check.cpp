#include "rv_check.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "failure/exit_status.h"
#include "failure/operation_check.h"
#include "failure/standard_error.h"
#include "failure/standard_output.h"
#include "file_rules.h"
#include "messages.h"
#include "records/little_endian.h"
#include "records/rv_record.h"

namespace kestran {
namespace {

using failure::StandardOutput;

void put_number(StandardOutput& out, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// "out of order: 3, first at records 4, 9, 17"
void write_faults(StandardOutput& out, std::string_view label, const FaultyRecords& faults) {
    out.put(label);
    put_number(out, faults.count);
    if (faults.count > 0) {
        out.put(", first at records ");
        const std::int64_t shown =
            faults.count < FaultyRecords::listed ? faults.count : FaultyRecords::listed;
        for (std::int64_t i = 0; i < shown; ++i) {
            if (i > 0) out.put(", ");
            put_number(out, faults.first[i]);
        }
    }
    out.end_line();
}

// Reads the whole file in order; a failed read fails with "Read past end of file".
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

}  // namespace

int check_rv_file(const os::PathText& path) {
    if (!path_exists(path)) {
        failure::write_error_line(not_found_message);
        return failure::exit_not_found;
    }
    const os::ReadOnlyFile file = open_existing_for_reading(path);
    RvOrderCheck check;
    read_in_order(file, check);

    StandardOutput& out = failure::standard_output();
    out.put(check_rv_texts.records);
    put_number(out, check.records());
    out.end_line();
    write_faults(out, check_rv_texts.out_of_order, check.out_of_order());
    write_faults(out, check_rv_texts.duplicates, check.duplicates());
    out.put(check_rv_texts.partial);
    put_number(out, check.partial_bytes());
    out.put(check_rv_texts.bytes);
    out.end_line();
    out.put(check.sound() ? check_rv_texts.sound : check_rv_texts.unsound);
    out.end_line();
    return check.sound() ? failure::exit_success : failure::exit_unsound_rv_file;
}

}  // namespace kestran
