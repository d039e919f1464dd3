#pragma once
// Standard error carries the not-found line and the failure report. On a terminal a status
// line for people (the progress meter) may stand there in between, redrawn in place with a
// carriage return; it is erased before anything else is written, so every other text keeps
// its exact bytes and starts at the first column. A write to standard error that fails is
// lost and changes nothing else: the run's ending stays what it was.
#include <cstddef>
#include <string_view>

namespace kestran::failure {

// Widest status line: one column short of an 80-column terminal, so it never wraps there.
inline constexpr std::size_t status_line_capacity = 79;

// Draws `text` (cut to `room` columns, at most the capacity) over the status line shown,
// blanking what it leaves within `room`. While a status line is shown, an interruption of
// the process blanks it before the process ends.
void show_status_line(std::string_view text, std::size_t room = status_line_capacity);

// Carriage return, blanks over the status line, carriage return; nothing when none is shown.
// An interruption then ends the process as it would without a status line.
void erase_status_line();

// One line and its CR LF in one write, after the status line is erased. Lines up to the
// capacity need no memory of their own; a longer one (a long path in it) is still written
// whole.
inline constexpr std::size_t error_line_capacity = 126;
void write_error_line(std::string_view line);

}  // namespace kestran::failure
