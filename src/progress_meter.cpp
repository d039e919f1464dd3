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

bool ProgressMeter::someone_watches() {
    return os::is_terminal(os::Channel::standard_error) &&
           !os::is_terminal(os::Channel::standard_output);
}

ProgressMeter::ProgressMeter(std::int64_t star_count, MeterClock& clock, MeterScreen& screen)
    : clock_(clock),
      screen_(screen),
      star_count_(star_count),
      watched_(screen.watched()),
      rows_until_clock_(watched_ ? rows_between_clock_reads
                                 : std::numeric_limits<std::int64_t>::max()),
      start_(clock.now()),
      next_draw_(start_ + first_draw_after) {
    if (!watched_) return;
    screen.watch_width();
    columns_ = screen.columns();
}

ProgressMeter::~ProgressMeter() {
    if (shown_) screen_.erase();
}

void ProgressMeter::look_at_clock() {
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

void ProgressMeter::draw_if_due() {
    const MeterClock::duration now = clock_.now();
    if (now < next_draw_) return;
    next_draw_ = now + redraw_after;
    if (screen_.width_changed()) columns_ = screen_.columns();
    const std::string text = meter_text(
        rows_done_, star_count_, std::chrono::duration<double>(now - start_).count(), columns_);
    if (text.empty()) {
        if (shown_) screen_.erase();
        shown_ = false;
        return;
    }
    screen_.show(text, meter_room(columns_));
    shown_ = true;
}

}  // namespace kestran
