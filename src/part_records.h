#pragma once
// Which records of a star file a part holds (--part K/N), and the ranges of records that the
// parts, and the blocks of kestran --jobs, are made of.
#include <cstdint>

namespace kestran {

// Part K of N of a star file (--part K/N), numbered from 1.
struct StarPart {
    std::uint64_t number = 1;
    std::uint64_t count = 1;
};

// The records [first, end) of a file, a part or a block.
struct RecordRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

// Part K of a file of `records` whole records holds records floor((K-1)R/N) up to
// floor(KR/N), so the parts in order cover the file once.
RecordRange part_records(StarPart part, std::int64_t records);

}  // namespace kestran
