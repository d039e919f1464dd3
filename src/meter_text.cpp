/*
 * Builds the progress line as three candidate texts side by side, longest first, and returns the
 * first that fits the terminal's room. Pieces that several forms share are appended in loops, so
 * the order of the appends is the order on the line. Nothing is kept between calls.
 */
#include "meter_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "failure/standard_error.h"

namespace kestran {
namespace {

// Columns assumed where the terminal cannot tell its width.
constexpr int usual_columns = 80;
// Below this width no form is drawn: a meter of a few characters tells nothing.
constexpr int fewest_columns = 20;

void add_number(std::string& text, std::int64_t value, int min_digits = 1) {
    char digits[24];
    // to_chars writes no closing zero, so the end pointer alone marks where the digits stop.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto n = end - digits; n < min_digits; ++n) text += '0';
    text.append(digits, end);
}

// H:MM:SS, hours held at 99 so the line keeps its width.
void add_time(std::string& text, std::int64_t seconds) {
    constexpr std::int64_t longest = 99 * 3600 + 59 * 60 + 59;
    seconds = std::clamp<std::int64_t>(seconds, 0, longest);
    // 3725 seconds give 1, then 62 % 60 = 2, then 3725 % 60 = 5: 1:02:05.
    add_number(text, seconds / 3600);
    text += ':';
    add_number(text, seconds / 60 % 60, 2);
    text += ':';
    add_number(text, seconds % 60, 2);
}

}  // namespace

std::size_t meter_room(int columns) {
    if (columns <= 0) columns = usual_columns;
    if (columns < fewest_columns) return 0;
    // 80 columns give 79, or the status line's capacity where that is smaller.
    return std::min(static_cast<std::size_t>(columns - 1), failure::status_line_capacity);
}

std::string meter_text(std::int64_t done, std::int64_t total, double elapsed_seconds, int columns) {
    const std::size_t room = meter_room(columns);
    const double rate = static_cast<double>(done) / elapsed_seconds;
    const auto rows_per_second = static_cast<std::int64_t>(rate);
    const auto elapsed = static_cast<std::int64_t>(elapsed_seconds);
    std::string forms[3];
    if (total == uncounted_stars) {
        for (std::string& text : forms) {
            add_number(text, done);
            text += " stars";
        }
        for (std::string* text : {&forms[0], &forms[1]}) {
            *text += ' ';
            add_number(*text, rows_per_second);
            *text += " rows/s";
        }
        forms[0] += " elapsed ";
        add_time(forms[0], elapsed);
    } else {
        // No row yet, no rate: the time left shows as the longest there is.
        const double seconds_left = rate > 0 ? static_cast<double>(total - done) / rate : 1e9;
        // Capped before rounding, since a tiny rate could give more seconds than the integer
        // holds; add_time then shows 99:59:59.
        const auto left = static_cast<std::int64_t>(std::llround(std::min(seconds_left, 1e9)));
        for (std::string* text : {&forms[0], &forms[1]}) {
            add_number(*text, done);
            *text += '/';
            add_number(*text, total);
            *text += " stars ";
        }
        for (std::string& text : forms) {
            // The division rounds down: 999 of 1000 shows 99%, and 100% waits for the last star. A
            // total of 0 shows 100 instead of dividing by it.
            add_number(text, total > 0 ? done * 100 / total : 100);
            text += "% ";
        }
        add_number(forms[0], rows_per_second);
        forms[0] += " rows/s elapsed ";
        add_time(forms[0], elapsed);
        forms[0] += ' ';
        for (std::string& text : forms) {
            text += "left ";
            add_time(text, left);
        }
    }
    // Each form holds some text, so a room of 0 fits none of them.
    for (std::string& text : forms)
        if (text.size() <= room) return std::move(text);
    return {};
}

}  // namespace kestran
