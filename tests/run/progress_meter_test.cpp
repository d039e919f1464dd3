// The rules of the progress meter, on a clock moved by hand and a screen that records what is
// drawn: when it draws, with which text and width, when it erases. No test waits; the
// pseudo-terminal runs in tests/linux check only how the meter reaches a terminal.
#include "progress_meter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "meter_text.h"

namespace kestran {
namespace {

using namespace std::chrono_literals;

class HandClock final : public MeterClock {
  public:
    duration now() override {
        ++reads;
        return time;
    }
    duration time = 5h;  // any start: only differences count
    int reads = 0;
};

// What the meter did, one entry a draw ("show <room> <text>") or an erasing ("erase").
class RecordingScreen final : public MeterScreen {
  public:
    bool watched() override { return watching; }
    bool keeps_lines() override { return log; }
    int columns() override { return width; }
    void watch_width() override { width_watched = true; }
    bool width_changed() override {
        const bool changed = width_changes;
        width_changes = false;
        return changed;
    }
    void show(std::string_view text, std::size_t room) override {
        done.push_back("show " + std::to_string(room) + " " + std::string(text));
    }
    void erase() override { done.push_back("erase"); }

    // Made `columns` wide: the meter is told at its next draw.
    void resize(int columns) {
        width = columns;
        width_changes = true;
    }
    // What was done since the last call.
    std::vector<std::string> take() { return std::exchange(done, {}); }

    bool watching = true;
    bool log = false;  // a log file's lines (--progress where nobody watches)
    int width = 80;
    bool width_changes = false;
    bool width_watched = false;
    std::vector<std::string> done;
};

// A draw as the screen records it: the meter's text at `rows` done after `seconds`.
std::string drawn(std::int64_t rows, std::int64_t count, double seconds, int columns = 80) {
    return "show " + std::to_string(meter_room(columns)) + " " +
           meter_text(rows, count, seconds, columns);
}

constexpr std::int64_t look = ProgressMeter::rows_between_clock_reads;
constexpr std::int64_t count = 100000;
constexpr std::int64_t uncounted = ProgressMeter::uncounted;

// One step of a run: the clock moved, the terminal perhaps resized, then rows done one by one
// (row_done) or a total of rows counted elsewhere (advance_to), or the run's end with its
// count (finish); then what the screen got.
struct Step {
    std::chrono::milliseconds later;
    enum { rows, advance_to, finish } how;
    std::int64_t n;
    std::vector<std::string> screen;
    int resize_to = 0;  // 0: the width stays
};

struct Case {
    const char* why;
    std::int64_t star_count;
    std::vector<Step> steps;
    std::vector<std::string> at_the_end;  // when the meter goes
    bool log = false;
};

void run(const Case& c) {
    SCOPED_TRACE(c.why);
    HandClock clock;
    RecordingScreen screen;
    screen.log = c.log;
    {
        ProgressMeter meter(c.star_count, clock, screen);
        EXPECT_TRUE(meter.watched());
        EXPECT_TRUE(screen.width_watched || c.log);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            clock.time += step.later;
            if (step.resize_to != 0) screen.resize(step.resize_to);
            if (step.how == Step::rows)
                for (std::int64_t row = 0; row < step.n; ++row) meter.row_done();
            else if (step.how == Step::advance_to)
                meter.advance_to(step.n);
            else
                meter.finish(step.n);
            EXPECT_EQ(screen.take(), step.screen);
        }
    }
    EXPECT_EQ(screen.take(), c.at_the_end);
}

TEST(ProgressMeterRules, WhenItDraws) {
    const Case cases[] = {
        {"silent for a second: a run shorter than that shows nothing",
         count,
         {{999ms, Step::rows, 3 * look, {}}},
         {}},
        {"the first look at the clock a second after the start draws, and the meter is erased "
         "when it goes",
         count,
         {{999ms, Step::rows, look, {}}, {1ms, Step::rows, look, {drawn(2 * look, count, 1.0)}}},
         {"erase"}},
        {"the clock is read every 4096 rows, and at no other row",
         count,
         {{1500ms, Step::rows, look - 1, {}}, {0ms, Step::rows, 1, {drawn(look, count, 1.5)}}},
         {"erase"}},
        {"redrawn 250 ms after the last draw at the earliest",
         count,
         {{1s, Step::rows, look, {drawn(look, count, 1.0)}},
          {249ms, Step::rows, look, {}},
          {1ms, Step::rows, look, {drawn(3 * look, count, 1.25)}},
          {10s, Step::rows, look, {drawn(4 * look, count, 11.25)}}},
         {"erase"}},
        {"the 250 ms count from the draw, not from when it was due",
         count,
         {{1700ms, Step::rows, look, {drawn(look, count, 1.7)}},
          {200ms, Step::rows, look, {}},
          {50ms, Step::rows, look, {drawn(3 * look, count, 1.95)}}},
         {"erase"}},
        {"a file read to its end: the uncounted form",
         uncounted,
         {{2s, Step::rows, look, {drawn(look, uncounted, 2.0)}}},
         {"erase"}},
        {"rows counted elsewhere: every call looks at the clock, under the same rules",
         count,
         {{500ms, Step::advance_to, 7000, {}},
          {500ms, Step::advance_to, 9000, {drawn(9000, count, 1.0)}},
          {100ms, Step::advance_to, 9500, {}},
          {150ms, Step::advance_to, 12000, {drawn(12000, count, 1.25)}},
          {1s, Step::advance_to, count, {drawn(count, count, 2.25)}}},
         {"erase"}},
        {"rows counted elsewhere, none yet: nothing to draw a rate from",
         count,
         {{2s, Step::advance_to, 0, {}}, {1s, Step::advance_to, 1, {drawn(1, count, 3.0)}}},
         {"erase"}},
    };
    for (const Case& c : cases) run(c);
}

// --progress where nobody watches: lines for a log, the first ten seconds after the start,
// then ten seconds apart at least, and a last one with the run's count when any was drawn;
// never erased. On a terminal the end draws nothing: the meter is erased.
TEST(ProgressMeterRules, AsLinesForALog) {
    const Case cases[] = {
        {"ten seconds apart, then the run's count last",
         count,
         {{1s, Step::rows, look, {}},
          {8999ms, Step::rows, look, {}},
          {1ms, Step::rows, look, {drawn(3 * look, count, 10.0)}},
          {9999ms, Step::rows, look, {}},
          {1ms, Step::rows, look, {drawn(5 * look, count, 20.0)}},
          {5s, Step::finish, count, {drawn(count, count, 25.0)}}},
         {},
         true},
        {"rows counted elsewhere, paced the same",
         uncounted,
         {{10s, Step::advance_to, 100, {drawn(100, uncounted, 10.0)}},
          {5s, Step::advance_to, 200, {}},
          {5s, Step::advance_to, 300, {drawn(300, uncounted, 20.0)}},
          {0s, Step::finish, 301, {drawn(301, uncounted, 20.0)}}},
         {},
         true},
        {"a run shorter than ten seconds leaves no line, not even a last one",
         count,
         {{9s, Step::rows, 2 * look, {}}, {0s, Step::finish, count, {}}},
         {},
         true},
        {"on a terminal the end draws nothing, and the meter is erased",
         count,
         {{1s, Step::rows, look, {drawn(look, count, 1.0)}}, {1s, Step::finish, count, {}}},
         {"erase"}},
    };
    for (const Case& c : cases) run(c);
}

TEST(ProgressMeterRules, TheTerminalsWidth) {
    const Case cases[] = {
        {"made narrower while shown: the short form from the next draw on, in the new room",
         count,
         {{1s, Step::rows, look, {drawn(look, count, 1.0)}},
          {100ms, Step::rows, look, {}, 25},
          {150ms, Step::rows, look, {drawn(3 * look, count, 1.25, 25)}}},
         {"erase"}},
        {"too narrow for any form: erased once, drawn again when wide enough, erased at the "
         "end",
         count,
         {{1s, Step::rows, look, {drawn(look, count, 1.0)}},
          {250ms, Step::rows, look, {"erase"}, 19},
          {250ms, Step::rows, look, {}},
          {250ms, Step::rows, look, {drawn(4 * look, count, 1.75, 40)}, 40}},
         {"erase"}},
        {"too narrow when the meter goes: nothing left to erase",
         count,
         {{1s, Step::rows, look, {drawn(look, count, 1.0)}},
          {250ms, Step::rows, look, {"erase"}, 10}},
         {}},
        {"too narrow before the first draw: never drawn, never erased",
         uncounted,
         {{1s, Step::rows, look, {}, 19}, {1s, Step::rows, look, {}}},
         {}},
    };
    for (const Case& c : cases) run(c);
}

// Nobody watches: nothing is drawn, and after the start the clock is never read, however
// many rows go by.
TEST(ProgressMeterRules, UnwatchedItNeverLooksAtTheClock) {
    HandClock clock;
    RecordingScreen screen;
    screen.watching = false;
    {
        ProgressMeter meter(count, clock, screen);
        EXPECT_FALSE(meter.watched());
        const int reads = clock.reads;
        clock.time += 10s;
        for (std::int64_t row = 0; row < 10 * look; ++row) meter.row_done();
        meter.advance_to(count);
        meter.finish(count);
        EXPECT_EQ(meter.elapsed(), MeterClock::duration{});
        EXPECT_EQ(clock.reads, reads);
    }
    EXPECT_EQ(screen.take(), std::vector<std::string>{});
    EXPECT_FALSE(screen.width_watched);
}

}  // namespace
}  // namespace kestran
