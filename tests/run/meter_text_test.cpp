// The progress meter's text for every width and count, without a terminal or a clock; the
// pseudo-terminal runs in tests/linux check only how it reaches the terminal.
#include "meter_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestran {
namespace {

// Pins down how rows done, a total and elapsed seconds become one line of text. A table of these
// cases gives the arguments of meter_text, the exact string expected and the reason printed on a
// mismatch; a second test checks meter_room, the limit in characters that the text has to keep.
struct Case {
    std::int64_t done;
    std::int64_t total;
    double elapsed;
    int columns;
    const char* text;
    const char* why;
};

// With a total, rate and elapsed time are dropped together first, then the count; without one,
// elapsed goes first, then the rate. Below 20 columns the result is empty even where a form would
// fit, as the 10 characters of "4096 stars" would in 19.
TEST(MeterText, TheLongestFormThatFits) {
    constexpr std::int64_t u = uncounted_stars;
    const Case cases[] = {
        {500000, 2000000, 2.5, 100,
         "500000/2000000 stars 25% 200000 rows/s elapsed 0:00:02 left 0:00:08",
         "wide: every part; 7.5 s left rounds to 8"},
        {500000, 2000000, 2.5, 68,
         "500000/2000000 stars 25% 200000 rows/s elapsed 0:00:02 left 0:00:08",
         "67 characters fit 68 columns: the last column stays free"},
        {500000, 2000000, 2.5, 67, "500000/2000000 stars 25% left 0:00:08",
         "67 characters do not fit 67 columns"},
        {500000, 2000000, 2.5, 38, "500000/2000000 stars 25% left 0:00:08", "37 in 38 columns"},
        {500000, 2000000, 2.5, 37, "25% left 0:00:08", "the shortest form"},
        {500000, 2000000, 2.5, 20, "25% left 0:00:08", "20 columns: still drawn"},
        {500000, 2000000, 2.5, 19, "", "19 columns: nothing at all"},
        {500000, 2000000, 2.5, 0,
         "500000/2000000 stars 25% 200000 rows/s elapsed 0:00:02 left 0:00:08",
         "a width that cannot be told counts as 80"},
        {1, 1000000000000, 10.0, 100,
         "1/1000000000000 stars 0% 0 rows/s elapsed 0:00:10 left 99:59:59",
         "hours held at 99, the rate rounded down"},
        {6, 11, 3.0, 100, "6/11 stars 54% 2 rows/s elapsed 0:00:03 left 0:00:03",
         "2.5 s left rounds up; 54.5% down"},
        {7200, 7200, 3725.9, 100, "7200/7200 stars 100% 1 rows/s elapsed 1:02:05 left 0:00:00",
         "elapsed seconds cut, not rounded"},
        {4096, u, 0.5, 100, "4096 stars 8192 rows/s elapsed 0:00:00", "no count: rows and rate"},
        {4096, u, 0.5, 23, "4096 stars 8192 rows/s", "22 characters in 23 columns"},
        {4096, u, 0.5, 22, "4096 stars", "the shortest form without a count"},
        {4096, u, 0.5, 19, "", "too narrow without a count too"},
        {0, 10, 1.0, 100, "0/10 stars 0% 0 rows/s elapsed 0:00:01 left 99:59:59",
         "no row yet: no rate, the longest time left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meter_text(c.done, c.total, c.elapsed, c.columns), c.text) << c.why;
}

TEST(MeterText, NeverWiderThanTheStatusLine) {
    EXPECT_EQ(meter_room(1000), meter_room(80));
    EXPECT_EQ(meter_room(80), 79u);
    EXPECT_EQ(meter_room(19), 0u);
    // Figures chosen to overflow the line: with an 18-digit rate the full form would take 96
    // characters, more than the 79 allowed even at 1000 columns, so a shorter form has to be
    // chosen, and not an empty text.
    const std::string text = meter_text(123456789012345, 999999999999999, 0.001, 1000);
    EXPECT_LE(text.size(), meter_room(1000)) << text;
    EXPECT_FALSE(text.empty());
}

}  // namespace
}  // namespace kestran
