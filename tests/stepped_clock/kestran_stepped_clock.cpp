// kestran with a clock that moves a second each time it is read: when someone watches, its
// meter draws at every look at the clock, every 4096 rows, the first showing a second
// elapsed. The terminal runs use it to see the meter reach the terminal without waiting for
// the real clock; when the meter draws is checked on a clock moved by hand
// (tests/run/progress_meter_test.cpp).
#include "conversion_run.h"
#include "failure/run_guard.h"
#include "progress_meter.h"

namespace {

class SteppedClock final : public kestran::MeterClock {
  public:
    duration now() override { return time_ += std::chrono::seconds(1); }

  private:
    duration time_{};
};

}  // namespace

int main(int argc, char** argv) {
    static SteppedClock clock;
    kestran::use_program_meter_clock(clock);
    return kestran::failure::run_and_report_failure(kestran::run_conversion, argc, argv);
}
