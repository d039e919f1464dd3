#pragma once
// The rows of a part after the first: held in large blocks and appended to the part's scratch
// file, until every part before it is out and the file is copied to standard output.
#include <cstddef>

#include "failure/row_output.h"
#include "os/scratch_file.h"
#include "row_schema.h"

namespace kestran {

struct ScratchSink {
    os::ScratchFile* file;
    bool write(const char* bytes, std::size_t count) const { return file->append(bytes, count); }
};

// 1 MiB a write: fewer, larger writes than one per row, and a bounded memory per thread.
using PartOutput = failure::RowOutput<ScratchSink, std::size_t{1} << 20, longest_row>;

}  // namespace kestran
