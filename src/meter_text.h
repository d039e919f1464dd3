#pragma once
// The text of the progress meter: a pure function of the rows done, the star count, the time
// elapsed and the terminal's width, so that every form is checked without a terminal or a
// clock. The forms, longest first; the first that fits is drawn:
//   counted:   "D/T stars P% R rows/s elapsed H:MM:SS left H:MM:SS", "D/T stars P% left
//              H:MM:SS", "P% left H:MM:SS"
//   uncounted: "D stars R rows/s elapsed H:MM:SS", "D stars R rows/s", "D stars"
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestran {

// The star count of a star file read to its end, which nobody knows beforehand.
inline constexpr std::int64_t uncounted_stars = -1;

// The columns a status line may take on a terminal `columns` wide (0: width unknown): never
// its last one, where a line wraps on some terminals; 0 when it is too narrow for any meter.
std::size_t meter_room(int columns);

// The longest form that fits the room, or an empty text when none does. `elapsed_seconds` is
// above 0; `done` is at most `total` when the count is known.
std::string meter_text(std::int64_t done, std::int64_t total, double elapsed_seconds, int columns);

}  // namespace kestran
