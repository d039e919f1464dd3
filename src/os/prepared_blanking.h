#pragma once
// The bytes that blank a status line at an interruption: carriage return, blanks, carriage
// return, prepared beforehand so that the interruption itself only reads them. Two slots: the
// one an interruption may be reading is never the one being rewritten.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestran::os {

class PreparedBlanking {
  public:
    static constexpr int most_columns = 256;

    void prepare(int columns) {
        if (columns > most_columns) columns = most_columns;
        const std::uint32_t slot = (published_.load() >> 16) ^ 1U;
        char* bytes = slots_[slot];
        bytes[0] = '\r';
        std::memset(bytes + 1, ' ', static_cast<std::size_t>(columns));
        bytes[columns + 1] = '\r';
        published_.store(slot << 16 | static_cast<std::uint32_t>(columns + 2));
    }
    void clear() { published_.store(0); }

    // Safe at an interruption: lock-free loads only. A count of 0 when nothing is prepared.
    const char* bytes(std::size_t& count) const {
        const std::uint32_t blanking = published_.load();
        count = blanking & 0xFFFFU;
        return slots_[blanking >> 16];
    }

  private:
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
    char slots_[2][most_columns + 2] = {};
    std::atomic<std::uint32_t> published_{0};
};

}  // namespace kestran::os
