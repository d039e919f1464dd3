#include "progress_meter.h"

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

// The meter's text, built in place and cut at the status line's capacity.
struct MeterText {
    char bytes[failure::status_line_capacity];
    std::size_t length = 0;

    void add(std::string_view text) {
        for (char c : text)
            if (length < failure::status_line_capacity) bytes[length++] = c;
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

bool someone_watches() {
    return os::is_terminal(os::Channel::standard_error) &&
           !os::is_terminal(os::Channel::standard_output);
}

}  // namespace

ProgressMeter::ProgressMeter(std::int64_t star_count)
    : star_count_(star_count),
      rows_until_clock_(someone_watches() ? rows_between_clock_reads
                                          : std::numeric_limits<std::int64_t>::max()),
      start_(Clock::now()),
      next_draw_(start_ + first_draw_after) {}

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

void ProgressMeter::draw(Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = static_cast<double>(rows_done_) / seconds;
    const double left = static_cast<double>(star_count_ - rows_done_) / rate;
    MeterText text;
    text.add_number(rows_done_);
    text.add("/");
    text.add_number(star_count_);
    text.add(" stars ");
    text.add_number(rows_done_ * 100 / star_count_);
    text.add("% ");
    text.add_number(static_cast<std::int64_t>(rate));
    text.add(" rows/s elapsed ");
    text.add_time(static_cast<std::int64_t>(seconds));
    text.add(" left ");
    text.add_time(std::llround(left));
    failure::show_status_line({text.bytes, text.length});
    shown_ = true;
}

}  // namespace kestran
