// RECHERCHEINDEX over fuzzed identifiers: listed ones in any order (sorted on request), or a
// made-up sorted file of up to 2^40 records with runs of equal identifiers. Every search is
// checked probe by probe (see checked_lookup); a sorted file must also find every present
// identifier within LIM + 2 probes (LIM + 1 when the identifiers are distinct and the count is
// not one below a power of two) and miss every absent one.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "harness_support.h"
#include "input_layouts.h"

namespace {

using namespace kestran::fuzz;
namespace layout = rv_lookup_input;

struct SortedFacts {
    bool present;
    bool distinct;
};

void check_sorted_outcome(std::int64_t size, const LookupOutcome& outcome, SortedFacts facts) {
    if (!facts.present) return;  // a miss is already checked to cost exactly LIM + 3
    if (outcome.result < 0)
        fail("sorted file of %lld records: a present identifier was missed",
             static_cast<long long>(size));
    if (outcome.probes > outcome.lim + 2)
        fail("sorted file of %lld records: found after %lld probes, above LIM + 2",
             static_cast<long long>(size), static_cast<long long>(outcome.probes));
    const bool one_below_power = std::has_single_bit(static_cast<std::uint64_t>(size) + 1);
    if (facts.distinct && !one_below_power && outcome.probes > outcome.lim + 1)
        fail("sorted file of %lld distinct records: found after %lld probes, above LIM + 1",
             static_cast<long long>(size), static_cast<long long>(outcome.probes));
}

void search_listed(std::uint8_t mode, InputReader& input) {
    std::uint64_t sought = input.take(8);
    const std::span<const std::uint8_t> bytes = input.rest();
    std::vector<std::uint64_t> ids;
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) ids.push_back(load_le(&bytes[at], 8));
    if (mode & layout::sort_listed) std::sort(ids.begin(), ids.end());
    if ((mode & layout::seek_a_record) && !ids.empty()) {
        sought = ids[sought % ids.size()] + ((mode & layout::plus_one) ? 1 : 0);
    }
    const auto size = static_cast<std::int64_t>(ids.size());
    const LookupOutcome outcome = checked_lookup(
        size, sought, [&](std::int64_t n) { return ids[static_cast<std::size_t>(n)]; });
    if (mode & layout::sort_listed) {
        const bool present = std::binary_search(ids.begin(), ids.end(), sought);
        const bool distinct = std::adjacent_find(ids.begin(), ids.end()) == ids.end();
        check_sorted_outcome(size, outcome, {present, distinct});
    }
}

void search_made_up(std::uint8_t mode, InputReader& input) {
    auto size = static_cast<std::int64_t>(input.take(8));
    if (size > layout::largest_made_up_count) size %= layout::largest_made_up_count;
    const std::uint64_t first = input.take(8);
    std::uint64_t step = input.take(8);
    const std::uint64_t run = std::max<std::uint64_t>(input.take(4), 1);
    std::uint64_t sought = input.take(8);

    // The identifiers climb from `first` and must not wrap past 2^64 - 1.
    const std::uint64_t last_group = size > 0 ? static_cast<std::uint64_t>(size - 1) / run : 0;
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - first;
    if (last_group > 0 && step > room / last_group) step = room / last_group;
    auto id_of = [&](std::int64_t n) { return first + static_cast<std::uint64_t>(n) / run * step; };

    if ((mode & layout::seek_a_record) && size > 0) {
        sought = id_of(static_cast<std::int64_t>(sought % static_cast<std::uint64_t>(size))) +
                 ((mode & layout::plus_one) ? 1 : 0);
    }
    const LookupOutcome outcome = checked_lookup(size, sought, id_of);
    if (size <= 0) return;
    bool present = sought == first;
    if (step != 0 && sought >= first) {
        const std::uint64_t offset = sought - first;
        present = offset % step == 0 && offset / step <= last_group;
    }
    const bool distinct = run == 1 && (step != 0 || size == 1);
    check_sorted_outcome(size, outcome, {present, distinct});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const auto mode = static_cast<std::uint8_t>(input.take(1));
    if (mode & layout::made_up_file) {
        search_made_up(mode, input);
    } else {
        search_listed(mode, input);
    }
    return 0;
}
