#include "star_file_reader.h"

#include <algorithm>
#include <cstring>

#include "failure/operation_check.h"

namespace kestran {

StarFileReader::StarFileReader(const os::ReadOnlyFile& file, std::int64_t record_count)
    : file_(file),
      unread_bytes_(static_cast<std::uint64_t>(record_count) * records::star_record_size) {}

void StarFileReader::refill() {
    const std::size_t left_over = end_ - begin_;
    std::memmove(buffer_, buffer_ + begin_, left_over);
    begin_ = 0;
    end_ = left_over;
    while (end_ < records::star_record_size) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_size - end_, unread_bytes_));
        const std::int64_t delivered = wanted == 0 ? 0 : file_.read_next(buffer_ + end_, wanted);
        if (delivered <= 0) {
            failure::set_pending_failure(failure::read_past_end_of_file);
            break;
        }
        end_ += static_cast<std::size_t>(delivered);
        unread_bytes_ -= static_cast<std::uint64_t>(delivered);
    }
    failure::check_operation();
}

}  // namespace kestran
