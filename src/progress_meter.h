#pragma once
// A one-line meter of the conversion's progress for a person watching a long run: stars done
// and total, percent, rows per second, elapsed and estimated time left. Shown on standard
// error only when it is a terminal and standard output is not, so scripts, pipes and files
// see the same bytes with or without it. First drawn after about a second, so short runs stay
// silent; redrawn a few times a second at most; erased when the meter goes, before the run
// ends or its failure is reported.
#include <chrono>
#include <cstdint>

namespace kestran {

class ProgressMeter {
  public:
    explicit ProgressMeter(std::int64_t star_count);
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // After every row: a countdown, and a look at the clock every few thousand rows. Without
    // a watcher the countdown never runs out.
    void row_done() {
        if (--rows_until_clock_ == 0) [[unlikely]]
            look_at_clock();
    }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::int64_t rows_between_clock_reads = 4096;

    void look_at_clock();
    void draw(Clock::duration elapsed);

    std::int64_t star_count_;
    std::int64_t rows_until_clock_;
    std::int64_t rows_done_ = 0;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point next_draw_;
};

}  // namespace kestran
