#pragma once
// Whether a star file looks like something else than star records, judged from its first
// bytes and its size alone. Only ever a warning: a real catalogue may begin with any bytes,
// so nothing here refuses a file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "records/star_record.h"

namespace kestran {

enum class ForeignInput { none, gzip, bzip2, xz, zstd, zip, text, rv_file };

// The bytes looked at: the first four records, or fewer when the file holds fewer.
inline constexpr std::size_t judged_bytes = std::size_t{4} * records::star_record_size;

// `first` holds the first bytes of the file (up to judged_bytes, at least one whole record
// for a judgement), `size` all of its bytes.
ForeignInput judge_star_input(std::span<const unsigned char> first, std::uint64_t size);

}  // namespace kestran
