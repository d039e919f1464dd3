/*
 * Loads the RV file's whole records into memory when they are few enough for the run's stars and
 * its memory budget. hold_rv_records applies the limits on file kind and star count, then
 * read_rv_records applies the budget, loads the bytes and feeds each id to the order check. A
 * refused load comes back as null.
 */
#include "rv_in_memory.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "messages.h"
#include "os/system.h"
#include "records/little_endian.h"

namespace kestran {

std::uint64_t rv_memory_budget() {
    if (const char* set = std::getenv(std::string(rv_memory_variable).c_str())) {
        const std::string_view text(set);
        std::uint64_t bytes = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
        // Taken only when the whole text is a number that fits 64 bits: "4096" counts, while
        // "4096k", "-1" and an empty text fall through to the default.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return bytes;
    }
    return os::physical_memory() / 8;
}

std::shared_ptr<const RvRecordsInMemory> read_rv_records(const os::ReadOnlyFile& file,
                                                         std::int64_t record_count,
                                                         std::uint64_t budget) {
    constexpr std::uint64_t record_size = records::rv_record_size;
    // Dividing the budget keeps the product below from overflowing: 100 bytes hold 4 records of
    // 24.
    if (record_count < 0 || static_cast<std::uint64_t>(record_count) > budget / record_size)
        return nullptr;
    const std::uint64_t size = static_cast<std::uint64_t>(record_count) * record_size;
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
    if (bytes == nullptr) return nullptr;
    // Reads of 8 MiB: large enough that the calls cost nothing, within any platform's count.
    constexpr std::uint64_t most_read = std::uint64_t{8} << 20;
    for (std::uint64_t got = 0; got < size;) {
        const std::int64_t delivered = file.read_at(
            got, bytes.get() + got, static_cast<std::size_t>(std::min(size - got, most_read)));
        if (delivered <= 0) return nullptr;
        got += static_cast<std::uint64_t>(delivered);
    }
    RvOrderCheck order;
    for (std::uint64_t at = 0; at < size; at += record_size)
        order.add(records::load_u64(bytes.get() + at));
    if (!read_in_order_from(file, size, order)) return nullptr;
    return std::make_shared<const RvRecordsInMemory>(std::move(bytes), record_count, order);
}

void hold_rv_records(RvFileState& rv, std::int64_t rows) {
    if (!rv.F_RV_EXIST || !rv.regular) return;
    // Whole-number division: with 1,000 rows, 16,015 records give 1,000 and pass, 16,016 give
    // 1,001 and are refused. Negative rows skip this limit.
    if (rows >= 0 && rv.F_RV_SIZE / held_records_per_star > rows) return;
    rv.held = read_rv_records(rv.F_RV.file, rv.F_RV_SIZE, rv_memory_budget());
}

}  // namespace kestran
