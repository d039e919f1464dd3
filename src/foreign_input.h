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
    fits,
    rv_file,
    not_star_records,
    zeros
};

// The bytes looked at: the first fourteen records, or fewer when the file holds fewer. A tar
// archive's first header is 512 bytes long, its checksum counts them all.
inline constexpr std::size_t judged_bytes = std::size_t{14} * records::star_record_size;
inline constexpr std::size_t tar_header_size = 512;
static_assert(judged_bytes >= tar_header_size);

// `first` holds the first bytes of the file, whole records or not (up to judged_bytes; an
// empty file is never named), `size` all of its bytes. A file of less than a record is named
// by its first bytes alone: what it begins with, text.
ForeignInput judge_star_input(std::span<const unsigned char> first, std::uint64_t size);

}  // namespace kestran
