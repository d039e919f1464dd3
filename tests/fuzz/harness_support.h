#pragma once
// What the harnesses share: reading the fuzz input, reporting a broken property, and the
// checked lookup over RV identifiers held in memory.
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "records/rv_record.h"
#include "rv_lookup.h"

namespace kestran::fuzz {

// Run by fail() before it aborts: an abort skips the exit handlers that tidy up.
inline void (*tidy_up_before_abort)() = nullptr;

// A broken property: says which, then aborts so that libFuzzer keeps the input.
[[noreturn, gnu::format(printf, 1, 2)]] inline void fail(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("\n*** property broken: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputs("\n", stderr);
    va_end(arguments);
    if (tidy_up_before_abort != nullptr) tidy_up_before_abort();
    std::abort();
}

// Takes little-endian words and byte runs off the front of the input; bytes past its end read
// as zero, so every input, however short, has a meaning.
class InputReader {
  public:
    InputReader(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    std::uint64_t take(int byte_count) {
        std::uint64_t value = 0;
        for (int i = 0; i < byte_count; ++i) {
            const std::uint64_t byte = offset_ < bytes_.size() ? bytes_[offset_] : 0;
            value |= byte << (8 * i);
            ++offset_;
        }
        return value;
    }

    std::span<const std::uint8_t> take_bytes(std::size_t count) {
        const std::size_t begin = offset_ < bytes_.size() ? offset_ : bytes_.size();
        const std::size_t n = count < bytes_.size() - begin ? count : bytes_.size() - begin;
        offset_ = begin + n;
        return bytes_.subspan(begin, n);
    }

    std::span<const std::uint8_t> rest() { return take_bytes(bytes_.size()); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

inline std::uint64_t load_le(const std::uint8_t* bytes, int byte_count) {
    std::uint64_t value = 0;
    for (int i = 0; i < byte_count; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return value;
}

// floor(log2 size) by counting bits, not by the logarithm the lookup uses.
inline std::int64_t floor_log2(std::int64_t size) {
    return std::bit_width(static_cast<std::uint64_t>(size)) - 1;
}

struct LookupOutcome {
    std::int64_t result;
    std::int64_t probes;
    std::int64_t lim;  // floor(log2 size), 0 for an empty file
};

// Runs RECHERCHEINDEX over `size` records whose identifiers `id_of(n)` gives, checking every
// probe as it is made (so a runaway search stops at the first probe too many) and the result:
// never a probe outside [0, size), never more than LIM + 3 probes, a miss costs exactly
// LIM + 3, and a result >= 0 is the last record probed and carries the sought identifier.
template <class IdOf>
LookupOutcome checked_lookup(std::int64_t size, std::uint64_t sought, const IdOf& id_of) {
    struct RecordingFile {
        std::int64_t size;
        std::int64_t probe_limit;
        const IdOf& id_of;
        std::int64_t probes = 0;
        std::int64_t last_probed = -1;

        records::T_STARRV read_record(std::int64_t record_number) {
            if (record_number < 0 || record_number >= size)
                fail("lookup probed record %lld of a file of %lld records",
                     static_cast<long long>(record_number), static_cast<long long>(size));
            if (++probes > probe_limit)
                fail("lookup made more than LIM + 3 = %lld probes (size %lld)",
                     static_cast<long long>(probe_limit), static_cast<long long>(size));
            last_probed = record_number;
            records::T_STARRV record;
            record.SOURCE_ID = id_of(record_number);
            return record;
        }
    };
    const std::int64_t lim = size > 0 ? floor_log2(size) : 0;
    RecordingFile file{size, size > 0 ? lim + 3 : 0, id_of};
    const std::int64_t result = RECHERCHEINDEX(size, sought, file);
    if (size <= 0 && (result != -1 || file.probes != 0))
        fail("lookup in an empty file: result %lld after %lld probes",
             static_cast<long long>(result), static_cast<long long>(file.probes));
    if (result < -1) fail("lookup result %lld", static_cast<long long>(result));
    if (result >= 0) {
        if (result != file.last_probed)
            fail("lookup result %lld is not the last record probed (%lld)",
                 static_cast<long long>(result), static_cast<long long>(file.last_probed));
        if (id_of(result) != sought)
            fail("lookup result %lld carries %llu, not the sought %llu",
                 static_cast<long long>(result), static_cast<unsigned long long>(id_of(result)),
                 static_cast<unsigned long long>(sought));
    } else if (size > 0 && file.probes != lim + 3) {
        fail("lookup missed after %lld probes, not LIM + 3 = %lld (size %lld)",
             static_cast<long long>(file.probes), static_cast<long long>(lim + 3),
             static_cast<long long>(size));
    }
    return {result, file.probes, lim};
}

}  // namespace kestran::fuzz
