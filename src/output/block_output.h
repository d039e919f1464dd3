#pragma once
// The rows of one block of kestran --jobs, gathered in memory by the thread that converts them
// and written to standard output whole, in file order, by the run's one writer. Its room is
// set for the longest rows, so a block never fills and never writes on its own.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "output/held_output.h"
#include "row_schema.h"

namespace kestran::output {

class BlockOutput {
  public:
    // Room for `rows` rows; raises std::bad_alloc when the memory is refused. The memory is
    // not touched here: only what rows fill is ever used.
    explicit BlockOutput(std::size_t rows)
        : bytes_(std::make_unique_for_overwrite<char[]>(rows * longest_row)) {}

    void put(std::string_view text) {
        std::memcpy(bytes_.get() + length_, text.data(), text.size());
        length_ += text.size();
    }
    void put(char c) { bytes_[length_++] = c; }
    void end_line() {
        put('\r');
        put('\n');
    }

    const char* bytes() const { return bytes_.get(); }
    std::size_t size() const { return length_; }
    void clear() { length_ = 0; }

    // This block as its thread's output: a failure keeps the bytes held here, the rows and the
    // fields before it, for the writer to put out in their turn, before the report.
    HeldOutput as_held() {
        return {this, [](void*) { return true; }};
    }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t length_ = 0;
};

}  // namespace kestran::output
