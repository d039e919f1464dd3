/*
 * Keeps the star reader's buffer filled. next_record and next_record_or_end hand out pointers into
 * the buffer and ask for a refill only when less than a whole record is left, so a pointer holds
 * only until the next call. refill stops at the counted bytes and treats a shortage as a failure;
 * refill_until_end takes the end of the input as a normal end.
 */
#include "star_file_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "failure/operation_check.h"

namespace kestran {

StarFileReader::StarFileReader(const os::ReadOnlyFile& file, std::int64_t record_count)
    : file_(file),
      unread_bytes_(static_cast<std::uint64_t>(record_count) * records::star_record_size) {}

StarFileReader::StarFileReader(const os::ReadOnlyFile& file, std::int64_t first_record,
                               std::int64_t record_count)
    : file_(file),
      unread_bytes_(static_cast<std::uint64_t>(record_count) * records::star_record_size),
      positioned_(true),
      next_offset_(static_cast<std::uint64_t>(first_record) * records::star_record_size) {}

StarFileReader::StarFileReader(const os::ReadOnlyFile& file)
    : file_(file), unread_bytes_(std::numeric_limits<std::uint64_t>::max()) {}

// Moves the unread tail, less than one record, to the front so that reads can append to it. The
// two ranges may overlap, hence memmove.
void StarFileReader::keep_left_over() {
    const std::size_t left_over = end_ - begin_;
    std::memmove(buffer_, buffer_ + begin_, left_over);
    begin_ = 0;
    end_ = left_over;
}

std::int64_t StarFileReader::read_more(unsigned char* bytes, std::size_t count) {
    if (!positioned_) return file_.read_next(bytes, count);
    const std::int64_t delivered = file_.read_at(next_offset_, bytes, count);
    if (delivered > 0) next_offset_ += static_cast<std::uint64_t>(delivered);
    return delivered;
}

void StarFileReader::refill() {
    keep_left_over();
    while (end_ < records::star_record_size) {
        // Capped by the bytes still counted: 2,000 records of 39 bytes are read as at most 65,520
        // bytes, then 12,480. With none left, the shortage is reported without another read.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_size - end_, unread_bytes_));
        const std::int64_t delivered = wanted == 0 ? 0 : read_more(buffer_ + end_, wanted);
        if (delivered <= 0) {
            failure::set_pending_failure(failure::read_past_end_of_file);
            break;
        }
        end_ += static_cast<std::size_t>(delivered);
        unread_bytes_ -= static_cast<std::uint64_t>(delivered);
    }
    failure::check_operation();
}

// A pipe may hand over a record in pieces: reads go on until a whole record is in or the
// input has ended.
bool StarFileReader::refill_until_end() {
    keep_left_over();
    while (end_ < records::star_record_size) {
        const std::int64_t delivered = file_.read_next(buffer_ + end_, buffer_size - end_);
        if (delivered < 0) {
            failure::set_pending_failure(failure::read_past_end_of_file);
            break;
        }
        // The end of the input is no failure: a partial record stays in the buffer for
        // left_over().
        if (delivered == 0) break;
        end_ += static_cast<std::size_t>(delivered);
    }
    failure::check_operation();
    return end_ >= records::star_record_size;
}

}  // namespace kestran
