#pragma once
// A one-line meter of the conversion's progress for a person watching a long run: stars done
// and total, percent, rows per second, elapsed and estimated time left; for a star file read
// to its end (a pipe), stars done, rows per second and elapsed time only. Shown on standard
// error only when it is a terminal and standard output is not, so scripts, pipes and files
// see the same bytes with or without it. First drawn after about a second, so short runs stay
// silent; redrawn a few times a second at most; always narrower than the terminal, in a
// shorter form where the full one does not fit, and not at all on a very narrow terminal.
// Erased when the meter goes, before the run ends or its failure is reported, and by an
// interruption of the process while it is shown.
#include <chrono>
#include <cstdint>

#include "meter_text.h"

namespace kestran {

class ProgressMeter {
  public:
    // The star count of a star file read to its end, which nobody knows beforehand.
    static constexpr std::int64_t uncounted = uncounted_stars;

    explicit ProgressMeter(std::int64_t star_count);
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // Standard error a terminal and standard output not: the rule of the meter and of every
    // other line for the person watching.
    static bool someone_watches();
    bool watched() const { return watched_; }

    // After every row: a countdown, and a look at the clock every few thousand rows. Without
    // a watcher the countdown never runs out.
    void row_done() {
        if (--rows_until_clock_ == 0) [[unlikely]]
            look_at_clock();
    }

    // For rows counted elsewhere (the parts of kestran-parallel): all rows done so far.
    void advance_to(std::int64_t rows_done);

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::int64_t rows_between_clock_reads = 4096;

    void look_at_clock();
    void draw(Clock::duration elapsed);

    std::int64_t star_count_;
    bool watched_;
    std::int64_t rows_until_clock_;
    std::int64_t rows_done_ = 0;
    int columns_ = 0;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point next_draw_;
};

}  // namespace kestran
