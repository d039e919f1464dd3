#pragma once
// Whether a star file looks like something else than star records, judged from its first
// bytes, the values they hold and its size. Only ever a warning: a real catalogue may begin
// with any bytes, so nothing here refuses a file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "records/star_record.h"

namespace kestran {

// From gzip to tar in the order of warning_texts.compressed.
enum class ForeignInput {
    none,
    gzip,
    bzip2,
    xz,
    zstd,
    zip,
    lzma,
    seven_zip,
    tar,
    text,
    rv_file,
    not_star_records
};

// The bytes looked at: the first eight records, or fewer when the file holds fewer; a tar
// archive says what it is 257 bytes in.
inline constexpr std::size_t judged_bytes = std::size_t{8} * records::star_record_size;

// `first` holds the first bytes of the file (up to judged_bytes, at least one whole record
// for a judgement), `size` all of its bytes.
ForeignInput judge_star_input(std::span<const unsigned char> first, std::uint64_t size);

}  // namespace kestran
