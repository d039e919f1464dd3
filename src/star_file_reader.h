#pragma once
// Reads the star file front to back through a fixed read-ahead buffer: memory stays the same
// whatever the file's size, and nothing beyond the counted records is ever read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "os/system.h"
#include "records/star_record.h"

namespace kestran {

class StarFileReader {
  public:
    StarFileReader(const os::ReadOnlyFile& file, std::int64_t record_count);

    // Records [first, first + count) by positioned reads, which leave the file's read position
    // alone: the parts of a run read the one open file side by side.
    StarFileReader(const os::ReadOnlyFile& file, std::int64_t first_record,
                   std::int64_t record_count);

    // A star file without a count (a pipe, a FIFO, a device): read until its input ends.
    explicit StarFileReader(const os::ReadOnlyFile& file);

    // The bytes of the next record; fails with "Read past end of file" when the file can no
    // longer deliver it whole (it shrank after it was sized, or the read failed). Records
    // delivered before that are all handed out first.
    const unsigned char* next_record() {
        if (end_ - begin_ < records::star_record_size) [[unlikely]]
            refill();
        const unsigned char* record = buffer_ + begin_;
        begin_ += records::star_record_size;
        return record;
    }

    // For a star file without a count: the bytes of the next record, or null once the input
    // has ended; a partial record at the end is no record. A failed read fails with "Read
    // past end of file", after every record delivered before it was handed out.
    const unsigned char* next_record_or_end() {
        if (end_ - begin_ < records::star_record_size) [[unlikely]]
            if (!refill_until_end()) return nullptr;
        const unsigned char* record = buffer_ + begin_;
        begin_ += records::star_record_size;
        return record;
    }

    // Once next_record_or_end gave null: the bytes of the partial record the input ended in.
    std::size_t bytes_left_over() const { return end_ - begin_; }
    std::span<const unsigned char> left_over() const { return {buffer_ + begin_, end_ - begin_}; }

  private:
    // The most whole records that fit in 64 KiB: one read per 1,680 rows. Larger blocks were
    // measured and gained nothing but memory. The price is deliberate and documented (manual
    // page, INPUT): a file cut during the run still yields the records of the last block,
    // up to 1,680 rows past its new end, before "Read past end of file".
    static constexpr std::size_t buffer_size =
        std::size_t{1680} * records::star_record_size;  // 65,520

    void refill();
    bool refill_until_end();
    void keep_left_over();

    std::int64_t read_more(unsigned char* bytes, std::size_t count);

    const os::ReadOnlyFile& file_;
    std::uint64_t unread_bytes_;
    bool positioned_ = false;
    std::uint64_t next_offset_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    // On the heap: a thread's stack may be as small as the 100 KiB that ulimit -s allows.
    std::unique_ptr<unsigned char[]> owned_buffer_{new unsigned char[buffer_size]};
    unsigned char* const buffer_ = owned_buffer_.get();
};

}  // namespace kestran
