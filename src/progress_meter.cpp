#include "progress_meter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "failure/standard_error.h"
#include "os/system.h"

namespace kestran {
namespace {

using namespace std::chrono_literals;

constexpr auto first_draw_after = 1s;
constexpr auto redraw_every = 250ms;

// One form of the meter's text, built in place. A form longer than the status line can hold
// is never drawn, so its text may stop short.
struct MeterText {
    static constexpr std::size_t capacity = 2 * failure::status_line_capacity;
    char bytes[capacity];
    std::size_t length = 0;

    void add(std::string_view text) {
        for (char c : text)
            if (length < capacity) bytes[length++] = c;
    }
    void add_number(std::int64_t value, int min_digits = 1) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        for (auto n = end - digits; n < min_digits; ++n) add("0");
        add({digits, static_cast<std::size_t>(end - digits)});
    }
    // H:MM:SS, hours held at 99 so the line keeps its width.
    void add_time(std::int64_t seconds) {
        constexpr std::int64_t longest = 99 * 3600 + 59 * 60 + 59;
        if (seconds > longest) seconds = longest;
        add_number(seconds / 3600);
        add(":");
        add_number(seconds / 60 % 60, 2);
        add(":");
        add_number(seconds % 60, 2);
    }
};

// Columns assumed where the terminal cannot tell its width.
constexpr int usual_columns = 80;
// Below this width no form is drawn: a meter of a few characters tells nothing.
constexpr int fewest_columns = 20;

int terminal_columns() {
    const int columns = os::terminal_columns(os::Channel::standard_error);
    return columns > 0 ? columns : usual_columns;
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
    if (columns_ < fewest_columns) {
        if (shown_) failure::erase_status_line();
        shown_ = false;
        return;
    }
    // Never as wide as the terminal: a line that reaches its last column wraps on some.
    const std::size_t room =
        std::min(static_cast<std::size_t>(columns_ - 1), failure::status_line_capacity);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = static_cast<double>(rows_done_) / seconds;
    const auto rows_per_second = static_cast<std::int64_t>(rate);
    const auto elapsed_seconds = static_cast<std::int64_t>(seconds);
    // The forms, longest first; the first that fits is drawn.
    MeterText forms[3];
    if (star_count_ == uncounted) {
        for (MeterText& text : forms) {
            text.add_number(rows_done_);
            text.add(" stars");
        }
        for (MeterText* text : {&forms[0], &forms[1]}) {
            text->add(" ");
            text->add_number(rows_per_second);
            text->add(" rows/s");
        }
        forms[0].add(" elapsed ");
        forms[0].add_time(elapsed_seconds);
    } else {
        const std::int64_t left =
            std::llround(static_cast<double>(star_count_ - rows_done_) / rate);
        for (MeterText* text : {&forms[0], &forms[1]}) {
            text->add_number(rows_done_);
            text->add("/");
            text->add_number(star_count_);
            text->add(" stars ");
        }
        for (MeterText& text : forms) {
            text.add_number(rows_done_ * 100 / star_count_);
            text.add("% ");
        }
        forms[0].add_number(rows_per_second);
        forms[0].add(" rows/s elapsed ");
        forms[0].add_time(elapsed_seconds);
        forms[0].add(" ");
        for (MeterText& text : forms) {
            text.add("left ");
            text.add_time(left);
        }
    }
    for (const MeterText& text : forms) {
        if (text.length > room) continue;
        failure::show_status_line({text.bytes, text.length}, room);
        shown_ = true;
        return;
    }
    if (shown_) failure::erase_status_line();
    shown_ = false;
}

}  // namespace kestran
