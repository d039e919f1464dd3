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
//
// Asked for (--progress) where nobody watches, it is drawn for a log instead: each draw a
// line of its own, never redrawn over or erased, at most one every ten seconds, and a last
// one with the run's count once the rows are done.
//
// The meter reads its time from a clock and draws on a screen, both given to it: the
// program's are the steady clock and standard error's terminal; tests move a clock by hand
// and record the draws, so the rules are checked without waiting.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "meter_text.h"

namespace kestran {

// Where the meter reads the time. Only the difference of two readings counts.
class MeterClock {
  public:
    using duration = std::chrono::steady_clock::duration;
    virtual duration now() = 0;

  protected:
    ~MeterClock() = default;
};

// Where the meter is drawn.
class MeterScreen {
  public:
    // Someone watches, or a log keeps the lines: only then is anything drawn, or the clock
    // read after the start.
    virtual bool watched() = 0;
    // A log: each draw is a line kept below the one before.
    virtual bool keeps_lines() { return false; }
    // The width in columns (0: unknown). Once watch_width() was called, width_changed()
    // tells each change of width once.
    virtual int columns() = 0;
    virtual void watch_width() = 0;
    virtual bool width_changed() = 0;
    // The line drawn over the one before, in at most `room` columns; and erased.
    virtual void show(std::string_view text, std::size_t room) = 0;
    virtual void erase() = 0;

  protected:
    ~MeterScreen() = default;
};

// The clock of every meter the program makes: the steady clock, unless a build of the program
// for tests has put another in its place, once, before the run.
MeterClock& program_meter_clock();
void use_program_meter_clock(MeterClock& clock);
// Standard error's terminal.
MeterScreen& standard_error_screen();
// Standard error as a log, whatever it is: a line at each draw.
MeterScreen& standard_error_log();

class ProgressMeter {
  public:
    // The star count of a star file read to its end, which nobody knows beforehand.
    static constexpr std::int64_t uncounted = uncounted_stars;

    explicit ProgressMeter(std::int64_t star_count, MeterClock& clock = program_meter_clock(),
                           MeterScreen& screen = standard_error_screen());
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

    // For rows counted elsewhere (the threads of kestran --jobs): all rows done so far.
    void advance_to(std::int64_t rows_done);

    // Once every row is done: a log that has a line of this run gets a last one, with the
    // run's own count.
    void finish(std::int64_t rows_done);

    // The time since the start; zero when the meter is drawn nowhere (the clock is then not
    // read).
    MeterClock::duration elapsed();

    // How many rows pass between two looks at the clock.
    static constexpr std::int64_t rows_between_clock_reads = 4096;
    // The first draw comes this long after the start, the next ones at least this long after
    // the one before.
    static constexpr std::chrono::milliseconds first_draw_after{1000};
    static constexpr std::chrono::milliseconds redraw_after{250};
    // For a log, the first line comes this long after the start, and each next one this long
    // after the one before.
    static constexpr std::chrono::milliseconds logged_after{10000};

  private:
    void look_at_clock();
    void draw_if_due();
    void draw(MeterClock::duration now);

    MeterClock& clock_;
    MeterScreen& screen_;
    std::int64_t star_count_;
    bool watched_;
    MeterClock::duration redraw_after_;
    std::int64_t rows_until_clock_;
    std::int64_t rows_done_ = 0;
    int columns_ = 0;
    bool shown_ = false;
    MeterClock::duration start_;
    MeterClock::duration next_draw_;
};

}  // namespace kestran
