/*
 * Decides when a progress line is drawn and sends its text to a terminal or a log. Progress
 * arrives either from a countdown of rows or as a total from the caller; both routes set the row
 * count, then compare the clock with the next draw time. A draw records whether a line is showing,
 * and the closing steps depend on that: a terminal line is erased, while a log gets a last line
 * only if it already has one.
 */
#include "progress_meter.h"

#include <limits>
#include <string>

#include "failure/standard_error.h"
#include "meter_text.h"
#include "os/system.h"

namespace kestran {
namespace {

class SteadyClock final : public MeterClock {
  public:
    duration now() override { return std::chrono::steady_clock::now().time_since_epoch(); }
};

class StandardErrorScreen final : public MeterScreen {
  public:
    bool watched() override { return ProgressMeter::someone_watches(); }
    int columns() override { return os::terminal_columns(os::Channel::standard_error); }
    void watch_width() override { os::watch_terminal_size(); }
    bool width_changed() override { return os::terminal_resized(); }
    void show(std::string_view text, std::size_t room) override {
        failure::show_status_line(text, room);
    }
    void erase() override { failure::erase_status_line(); }
};

class StandardErrorLog final : public MeterScreen {
  public:
    bool watched() override { return true; }
    bool keeps_lines() override { return true; }
    int columns() override { return 0; }
    void watch_width() override {}
    bool width_changed() override { return false; }
    // No carriage return: a line a log file holds as it is.
    void show(std::string_view text, std::size_t room) override {
        // Text and newline go out in one write, so the line is not handed over in two pieces.
        std::string line(text.substr(0, room));
        line += '\n';
        // Lost when it fails, as a draw on a terminal that has gone.
        (void)os::write_bytes(os::Channel::standard_error, line.data(), line.size());
    }
    void erase() override {}
};

// Returns a reference to the pointer itself, so the setter can swap the clock. The pointer is not
// locked, and a meter keeps the clock it was built with.
MeterClock*& program_clock() {
    static SteadyClock steady;
    static MeterClock* clock = &steady;
    return clock;
}

}  // namespace

MeterClock& program_meter_clock() {
    return *program_clock();
}

void use_program_meter_clock(MeterClock& clock) {
    program_clock() = &clock;
}

MeterScreen& standard_error_screen() {
    static StandardErrorScreen screen;
    return screen;
}

MeterScreen& standard_error_log() {
    static StandardErrorLog log;
    return log;
}

bool ProgressMeter::someone_watches() {
    return os::is_terminal(os::Channel::standard_error) &&
           !os::is_terminal(os::Channel::standard_output);
}

// The initialisers rely on the members' declaration order: watched_ is set before
// rows_until_clock_, and start_ before next_draw_.
ProgressMeter::ProgressMeter(std::int64_t star_count, MeterClock& clock, MeterScreen& screen)
    : clock_(clock),
      screen_(screen),
      star_count_(star_count),
      watched_(screen.watched()),
      redraw_after_(screen.keeps_lines() ? logged_after : redraw_after),
      rows_until_clock_(watched_ ? rows_between_clock_reads
                                 : std::numeric_limits<std::int64_t>::max()),
      start_(clock.now()),
      next_draw_(start_ + (screen.keeps_lines() ? logged_after : first_draw_after)) {
    if (!watched_) return;
    screen.watch_width();
    columns_ = screen.columns();
}

ProgressMeter::~ProgressMeter() {
    // A log keeps its lines.
    if (shown_ && !screen_.keeps_lines()) screen_.erase();
}

void ProgressMeter::look_at_clock() {
    // The countdown has just used up a full 4096 rows, so the count moves in those steps: 8192
    // after the second look. It can trail the true count by up to 4095.
    rows_done_ += rows_between_clock_reads;
    rows_until_clock_ = rows_between_clock_reads;
    draw_if_due();
}

void ProgressMeter::advance_to(std::int64_t rows_done) {
    // Nothing done yet gives no rate to tell the time left by.
    if (!watched_ || rows_done <= 0) return;
    rows_done_ = rows_done;
    draw_if_due();
}

void ProgressMeter::finish(std::int64_t rows_done) {
    // Skips the due time, but a run too short to have logged anything stays silent.
    if (!shown_ || !screen_.keeps_lines()) return;
    rows_done_ = rows_done;
    draw(clock_.now());
}

MeterClock::duration ProgressMeter::elapsed() {
    return watched_ ? clock_.now() - start_ : MeterClock::duration{};
}

void ProgressMeter::draw_if_due() {
    const MeterClock::duration now = clock_.now();
    if (now < next_draw_) return;
    // Counted from this draw, not from the missed due time: a terminal draw due at 1000 ms but
    // made at 1900 ms puts the next at 2150 ms, with no burst to catch up.
    next_draw_ = now + redraw_after_;
    draw(now);
}

void ProgressMeter::draw(MeterClock::duration now) {
    if (screen_.width_changed()) columns_ = screen_.columns();
    const std::string text = meter_text(
        rows_done_, star_count_, std::chrono::duration<double>(now - start_).count(), columns_);
    if (text.empty()) {
        // Clearing shown_ keeps the destructor from erasing twice; a later draw can bring the line
        // back.
        if (shown_) screen_.erase();
        shown_ = false;
        return;
    }
    screen_.show(text, meter_room(columns_));
    shown_ = true;
}

}  // namespace kestran
