// The scan of an RV file that --check-rv and --rv make before any lookup (read_in_order into
// RvOrderCheck), on fuzzed RV files handed over in fuzzed pieces through standard input. The
// counts and the first record numbers of each fault are those of the harness's own pass over
// the records; the partial last record is the stream's remainder; a file is sound exactly
// when it has no record out of order and no partial record. And what makes duplicates alone
// sound: in a file the scan calls sound, the lookup finds every identifier the file holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "file_rules.h"
#include "harness_support.h"
#include "input_layouts.h"
#include "pieced_input.h"
#include "records/rv_record.h"
#include "rv_check.h"

namespace {

using namespace kestran::fuzz;
namespace layout = rv_scan_input;
constexpr std::size_t rv_size = kestran::records::rv_record_size;

// The stream: the fuzzed bytes, its whole records rearranged as the options ask.
std::vector<std::uint8_t> rv_stream(std::uint8_t options, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> stream(bytes.begin(), bytes.end());
    const std::size_t records = stream.size() / rv_size;
    if (options & layout::sort_records) {
        std::vector<std::vector<std::uint8_t>> whole;
        for (std::size_t n = 0; n < records; ++n)
            whole.emplace_back(stream.begin() + n * rv_size, stream.begin() + (n + 1) * rv_size);
        std::sort(whole.begin(), whole.end(), [](const auto& a, const auto& b) {
            return load_le(a.data(), 8) < load_le(b.data(), 8);
        });
        for (std::size_t n = 0; n < records; ++n)
            std::copy(whole[n].begin(), whole[n].end(), stream.begin() + n * rv_size);
        if (options & layout::duplicate_neighbours)
            for (std::size_t n = 2; n < records; n += 3)
                std::copy_n(stream.begin() + (n - 1) * rv_size, 8, stream.begin() + n * rv_size);
    }
    if (options & layout::whole_records_only) stream.resize(records * rv_size);
    return stream;
}

void expect_faults(const char* kind, const kestran::FaultyRecords& got,
                   const std::vector<std::int64_t>& expected) {
    if (got.count != static_cast<std::int64_t>(expected.size()))
        fail("%s: %lld, not %zu", kind, static_cast<long long>(got.count), expected.size());
    for (std::size_t i = 0; i < expected.size() && i < kestran::FaultyRecords::listed; ++i)
        if (got.first[i] != expected[i])
            fail("%s: listed record %zu is %lld, not %lld", kind, i,
                 static_cast<long long>(got.first[i]), static_cast<long long>(expected[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const auto options = static_cast<std::uint8_t>(input.take(1));
    std::vector<std::size_t> sizes = take_piece_sizes(input);
    const std::vector<std::uint8_t> stream = rv_stream(options, input.rest());

    kestran::RvOrderCheck check;
    {
        PiecedStandardInput pieces(stream, std::move(sizes));
        const kestran::os::ReadOnlyFile file = kestran::open_standard_input();
        kestran::read_in_order(file, check);
    }

    const std::size_t records = stream.size() / rv_size;
    std::vector<std::uint64_t> ids;
    std::vector<std::int64_t> out_of_order;
    std::vector<std::int64_t> duplicates;
    for (std::size_t n = 0; n < records; ++n) {
        ids.push_back(load_le(&stream[n * rv_size], 8));
        if (n == 0) continue;
        if (ids[n] < ids[n - 1]) out_of_order.push_back(static_cast<std::int64_t>(n));
        if (ids[n] == ids[n - 1]) duplicates.push_back(static_cast<std::int64_t>(n));
    }
    if (check.records() != static_cast<std::int64_t>(records))
        fail("%lld records, not %zu", static_cast<long long>(check.records()), records);
    if (static_cast<std::size_t>(check.partial_bytes()) != stream.size() % rv_size)
        fail("partial last record of %d bytes, not %zu", check.partial_bytes(),
             stream.size() % rv_size);
    expect_faults("out of order", check.out_of_order(), out_of_order);
    expect_faults("duplicate ids", check.duplicates(), duplicates);
    const bool sound = out_of_order.empty() && stream.size() % rv_size == 0;
    if (check.sound() != sound) fail("sound is %d, not %d", check.sound(), sound);

    // The report's lines: four, the last one "byte" for a single byte, else "bytes".
    const std::vector<std::string> lines = kestran::findings_lines(check);
    if (lines.size() != 4) fail("%zu lines of findings, not 4", lines.size());
    const bool one_byte = check.partial_bytes() == 1;
    if (lines[3].ends_with(" byte") != one_byte || lines[3].ends_with(" bytes") == one_byte)
        fail("partial last record line \"%s\"", lines[3].c_str());

    if (!check.sound()) return 0;
    const auto count = static_cast<std::int64_t>(records);
    for (std::size_t n = 0; n < records; ++n) {
        const LookupOutcome outcome = checked_lookup(
            count, ids[n], [&](std::int64_t k) { return ids[static_cast<std::size_t>(k)]; });
        if (outcome.result < 0)
            fail("a sound file of %zu records: the id of record %zu was missed", records, n);
    }
    return 0;
}
