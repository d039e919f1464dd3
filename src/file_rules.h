#pragma once
// How the converter finds, opens, sizes and reads its two input files. Each operation is
// checked as soon as it returns; a failure ends the run.
#include <cstdint>
#include <optional>

#include "os/system.h"

namespace kestran {

// An entry that the file system reports and that is not a directory; an empty path is none.
bool path_exists(const os::PathText& path);

// Opens an existing file for reading only; it is never created or written.
os::ReadOnlyFile open_existing_for_reading(const os::PathText& path);

// The same for the RV file, which is only looked up: a FIFO there is opened without waiting
// for a writer, and holds no records.
os::ReadOnlyFile open_rv_for_reading(const os::PathText& path);

// The number of whole records of `record_size` bytes; a trailing partial record is no record.
// Counted in 64 bits so that a file of 2^31 records or more is still read whole.
std::int64_t whole_record_count(const os::ReadOnlyFile& file, int record_size);

// The same one size query, telling also whether the file is a regular file; anything else
// (a pipe, a FIFO, a device) counts 0 records and is to be read until its input ends.
std::int64_t whole_record_count(const os::ReadOnlyFile& file, int record_size, bool& regular);

// The bytes a run reads from the file: from its read position to its end. A file handed over
// as standard input may have been read in part already; a file opened by its path starts at
// 0, and its position is not asked. Sets `regular` as whole_record_count does; a stream gives
// 0 bytes.
std::uint64_t bytes_to_read(const os::ReadOnlyFile& file, bool from_position, bool& regular);

// The stamp of an open regular file, taken once it is sized, before its first read, and again
// after its last record; none for a pipe, a FIFO or a device, and none when the system
// refused (a change unseen is no cause to fail).
std::optional<os::FileStamp> stamp_of(const os::ReadOnlyFile& file);

// Whether a file open all along was written between two stamps: its size or modification
// time moved, or its change time with its links the same. A rename over its name, or its
// removal, moves the change time of the open file alone: its bytes are those it had.
bool written_between(const os::FileStamp& before, const os::FileStamp& after);

// Whether the open file stamped `before` has been written since; false without a stamp.
bool changed_since(const os::ReadOnlyFile& file, const std::optional<os::FileStamp>& before);

// Standard input as the star file or the RV file to check ("-"). Closed, or a directory,
// it is said in one line on standard error before the failure report that follows.
os::ReadOnlyFile open_standard_input();

// "Fichier non trouve/File not found: PATH" on standard error; returns the not-found status.
int report_not_found(const os::PathText& path);

// Moves the read position to record `record_number`, where reading in order goes on.
void move_to_record(const os::ReadOnlyFile& file, std::int64_t record_number, int record_size);

// One positioned read of record `record_number`: the move and the read in one call. A read
// that does not deliver the whole record fails with "Read past end of file".
void read_record_at(const os::ReadOnlyFile& file, std::int64_t record_number, int record_size,
                    unsigned char* bytes);

}  // namespace kestran
