#pragma once
// What makes the lookup in an RV file miss records, found in one pass in file order and in
// constant memory: records out of ascending unsigned order, a partial last record. Duplicate
// ids are counted too, but they alone are sound: in a file in order the lookup finds every id
// the file holds (one record of a group, not always the first). Only neighbours are compared:
// in a sorted file every duplicate id is a neighbour of its twin, and a file whose duplicates
// lie apart is out of order, which is reported anyway.
#include <cstdint>
#include <string>
#include <vector>

#include "os/system.h"

namespace kestran {

// The record numbers of one kind of fault: how many, and the first few.
struct FaultyRecords {
    static constexpr int listed = 10;
    std::int64_t count = 0;
    std::int64_t first[listed] = {};

    void add(std::int64_t record_number) {
        if (count < listed) first[count] = record_number;
        ++count;
    }
};

class RvOrderCheck {
  public:
    // The SOURCE_ID of the next record, in file order.
    void add(std::uint64_t source_id) {
        if (records_ > 0) {
            if (source_id < previous_)
                out_of_order_.add(records_);
            else if (source_id == previous_)
                duplicates_.add(records_);
        }
        previous_ = source_id;
        ++records_;
    }
    // The bytes after the last whole record, 0 to 23.
    void end(int trailing_bytes) { partial_bytes_ = trailing_bytes; }

    std::int64_t records() const { return records_; }
    const FaultyRecords& out_of_order() const { return out_of_order_; }
    const FaultyRecords& duplicates() const { return duplicates_; }
    int partial_bytes() const { return partial_bytes_; }
    bool sound() const { return out_of_order_.count == 0 && partial_bytes_ == 0; }

  private:
    std::int64_t records_ = 0;
    std::uint64_t previous_ = 0;
    FaultyRecords out_of_order_;
    FaultyRecords duplicates_;
    int partial_bytes_ = 0;
};

// Reads the whole file in order from its read position; a failed read fails with "Read past
// end of file".
void read_in_order(const os::ReadOnlyFile& file, RvOrderCheck& check);

// The findings, a line each: records, out of order, duplicate ids, partial last record.
std::vector<std::string> findings_lines(const RvOrderCheck& check);

// kestran --check-rv [FILE]: reads the RV file once ("-" is standard input), writes the report
// on standard output and returns the exit status: 0 sound, 2 unsound, 1 when the path names
// no file (the not-found line on standard error) or a FIFO or a device, which is not read
// (one line on standard error says so). A failed open or read raises like every other
// operation.
int check_rv_file(const os::PathText& path);

}  // namespace kestran
