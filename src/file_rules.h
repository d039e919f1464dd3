#pragma once
// How the converter finds, opens, sizes and reads its two input files. Each operation is
// checked as soon as it returns; a failure ends the run.
#include <cstdint>

#include "os/system.h"

namespace kestran {

// An entry that the file system reports and that is not a directory; an empty path is none.
bool path_exists(const os::PathText& path);

// Opens an existing file for reading only; it is never created or written.
os::ReadOnlyFile open_existing_for_reading(const os::PathText& path);

// The number of whole records of `record_size` bytes; a trailing partial record is no record.
// Counted in 64 bits so that a file of 2^31 records or more is still read whole.
std::int64_t whole_record_count(const os::ReadOnlyFile& file, int record_size);

// The same one size query, telling also whether the file is a regular file; anything else
// (a pipe, a FIFO, a device) counts 0 records and is to be read until its input ends.
std::int64_t whole_record_count(const os::ReadOnlyFile& file, int record_size, bool& regular);

// Standard input as the star file ("-").
os::ReadOnlyFile open_standard_input();

// Moves the read position to record `record_number`, where reading in order goes on.
void move_to_record(const os::ReadOnlyFile& file, std::int64_t record_number, int record_size);

// One positioned read of record `record_number`: the move and the read in one call. A read
// that does not deliver the whole record fails with "Read past end of file".
void read_record_at(const os::ReadOnlyFile& file, std::int64_t record_number, int record_size,
                    unsigned char* bytes);

}  // namespace kestran
