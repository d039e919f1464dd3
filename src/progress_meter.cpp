#include "progress_meter.h"

#include <limits>
#include <string>

#include "failure/standard_error.h"
#include "meter_text.h"
#include "os/system.h"

namespace kestran {
namespace {

using namespace std::chrono_literals;

constexpr auto first_draw_after = 1s;
constexpr auto redraw_every = 250ms;

int terminal_columns() {
    return os::terminal_columns(os::Channel::standard_error);
}

}  // namespace

bool ProgressMeter::someone_watches() {
    return os::is_terminal(os::Channel::standard_error) &&
           !os::is_terminal(os::Channel::standard_output);
}

ProgressMeter::ProgressMeter(std::int64_t star_count)
    : star_count_(star_count),
      watched_(someone_watches()),
      rows_until_clock_(watched_ ? rows_between_clock_reads
                                 : std::numeric_limits<std::int64_t>::max()),
      start_(Clock::now()),
      next_draw_(start_ + first_draw_after) {
    if (!watched_) return;
    os::watch_terminal_size();
    columns_ = terminal_columns();
}

ProgressMeter::~ProgressMeter() {
    if (shown_) failure::erase_status_line();
}

void ProgressMeter::look_at_clock() {
    rows_done_ += rows_between_clock_reads;
    rows_until_clock_ = rows_between_clock_reads;
    const Clock::time_point now = Clock::now();
    if (now < next_draw_) return;
    next_draw_ = now + redraw_every;
    draw(now - start_);
}

void ProgressMeter::advance_to(std::int64_t rows_done) {
    // Nothing done yet gives no rate to tell the time left by.
    if (!watched_ || rows_done <= 0) return;
    rows_done_ = rows_done;
    const Clock::time_point now = Clock::now();
    if (now < next_draw_) return;
    next_draw_ = now + redraw_every;
    draw(now - start_);
}

void ProgressMeter::draw(Clock::duration elapsed) {
    if (os::terminal_resized()) columns_ = terminal_columns();
    const std::string text = meter_text(rows_done_, star_count_,
                                        std::chrono::duration<double>(elapsed).count(), columns_);
    if (text.empty()) {
        if (shown_) failure::erase_status_line();
        shown_ = false;
        return;
    }
    failure::show_status_line(text, meter_room(columns_));
    shown_ = true;
}

}  // namespace kestran
