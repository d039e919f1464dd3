// Each number text form of a row against std::to_chars doing comparable work on the same
// values: scientific with 16 digits after the point for the double text, fixed with the same
// decimals for the single texts, plain decimal for the integers.
//
// Both sides run inside the same benchmark iteration, one pass over the values each, in
// alternating order, and each is timed on its own. The figure that matters is the ratio of
// the two times: on a loaded machine both sides slow down together, so the ratio holds where
// the absolute times do not.
#include <benchmark/benchmark.h>
#include <time.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "realistic_values.h"
#include "support/int16_quotients.h"
#include "text/field_text.h"

namespace {

using kestran::text::TextBuffer;

// The thread's own processor time: time spent descheduled by other work on a shared machine
// counts for neither side. Read through a system call, about a microsecond, against passes of
// tens of microseconds.
struct Clock {
    using duration = std::chrono::nanoseconds;
    static std::chrono::nanoseconds now() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
    }
};

// Formats every value once, keeping every written byte live; returns the characters written.
template <class Value, class Format>
std::size_t format_all(const std::vector<Value>& values, Format format, TextBuffer& buffer) {
    std::size_t characters = 0;
    for (const Value& value : values) {
        characters += format(value, buffer);
        benchmark::ClobberMemory();
    }
    return characters;
}

template <class Value, class Ours, class Theirs>
void compare(benchmark::State& state, const std::vector<Value>& values, Ours ours, Theirs theirs) {
    TextBuffer buffer{};
    benchmark::DoNotOptimize(buffer.data());
    Clock::duration ours_time{};
    Clock::duration theirs_time{};
    std::size_t ours_chars = 0;
    std::size_t theirs_chars = 0;
    bool ours_first = true;
    for (auto _ : state) {
        const auto time_ours = [&] {
            const auto start = Clock::now();
            ours_chars += format_all(values, ours, buffer);
            ours_time += Clock::now() - start;
        };
        const auto time_theirs = [&] {
            const auto start = Clock::now();
            theirs_chars += format_all(values, theirs, buffer);
            theirs_time += Clock::now() - start;
        };
        // Alternating order, so neither side always runs on a cache the other warmed.
        if (ours_first) {
            time_ours();
            time_theirs();
        } else {
            time_theirs();
            time_ours();
        }
        ours_first = !ours_first;
    }
    benchmark::DoNotOptimize(ours_chars);
    benchmark::DoNotOptimize(theirs_chars);
    const double formatted =
        static_cast<double>(state.iterations()) * static_cast<double>(values.size());
    const double ours_ns = std::chrono::duration<double, std::nano>(ours_time).count() / formatted;
    const double theirs_ns =
        std::chrono::duration<double, std::nano>(theirs_time).count() / formatted;
    state.counters["kestran_ns"] = ours_ns;
    state.counters["to_chars_ns"] = theirs_ns;
    state.counters["ratio"] = ours_ns / theirs_ns;
    state.SetItemsProcessed(static_cast<std::int64_t>(2 * formatted));
}

std::size_t to_chars_length(const char* first, std::to_chars_result result) {
    if (result.ec != std::errc{}) std::abort();  // the buffer is far longer than any text
    return static_cast<std::size_t>(result.ptr - first);
}

// std::to_chars into the same buffer as the text form.
template <class Value, class... Format>
std::size_t standard_text(Value value, TextBuffer& buffer, Format... format) {
    char* const first = buffer.data();
    char* const last = first + buffer.size();
    return to_chars_length(first, std::to_chars(first, last, value, format...));
}

auto double_default(double value, TextBuffer& buffer) {
    return kestran::text::double_default_text(value, buffer).size();
}
auto double_scientific16(double value, TextBuffer& buffer) {
    return standard_text(value, buffer, std::chars_format::scientific, 16);
}

template <int Decimals>
auto single_fixed(float value, TextBuffer& buffer) {
    return kestran::text::single_fixed_text(value, Decimals, buffer).size();
}
template <int Decimals>
auto single_to_chars_fixed(float value, TextBuffer& buffer) {
    return standard_text(value, buffer, std::chars_format::fixed, Decimals);
}

// The int16 fields as the row writes them, from the stored integer; the standard side
// formats the single-precision quotient that the text stands for.
auto magnitude_from_stored(std::int16_t stored, TextBuffer& buffer) {
    return kestran::text::magnitude_text(stored, buffer).size();
}
auto magnitude_quotient_to_chars(std::int16_t stored, TextBuffer& buffer) {
    return single_to_chars_fixed<4>(kestran::testing::magnitude_quotient(stored), buffer);
}
auto magnitude_quotient_fixed(std::int16_t stored, TextBuffer& buffer) {
    return single_fixed<4>(kestran::testing::magnitude_quotient(stored), buffer);
}
auto parallax_from_stored(std::int16_t stored, TextBuffer& buffer) {
    return kestran::text::parallax_text(stored, buffer).size();
}
auto parallax_quotient_to_chars(std::int16_t stored, TextBuffer& buffer) {
    return single_to_chars_fixed<1>(kestran::testing::parallax_quotient(stored), buffer);
}
auto parallax_quotient_fixed(std::int16_t stored, TextBuffer& buffer) {
    return single_fixed<1>(kestran::testing::parallax_quotient(stored), buffer);
}

auto unsigned_integer(std::uint64_t value, TextBuffer& buffer) {
    return kestran::text::FORMATINTEGER(value, buffer).size();
}
auto signed_integer(std::int16_t value, TextBuffer& buffer) {
    return kestran::text::FORMATINTEGER(std::int64_t{value}, buffer).size();
}
auto unsigned_to_chars(std::uint64_t value, TextBuffer& buffer) {
    return standard_text(value, buffer);
}
auto signed_to_chars(std::int16_t value, TextBuffer& buffer) {
    return standard_text(std::int64_t{value}, buffer);
}

template <class Value, class Ours, class Theirs>
void add(const char* name, std::vector<Value> values, Ours ours, Theirs theirs) {
    benchmark::RegisterBenchmark(
        name, [values = std::move(values), ours, theirs](benchmark::State& state) {
            compare(state, values, ours, theirs);
        });
}

void register_forms() {
    using namespace kestran::bench;
    add("double_default/RA", right_ascensions(), double_default, double_scientific16);
    add("double_default/DEC", declinations(), double_default, double_scientific16);
    add("magnitude_text/mag", stored_magnitudes(), magnitude_from_stored,
        magnitude_quotient_to_chars);
    add("single_fixed_7_4/mag", stored_magnitudes(), magnitude_quotient_fixed,
        magnitude_quotient_to_chars);
    add("parallax_text/parallax", stored_parallaxes(), parallax_from_stored,
        parallax_quotient_to_chars);
    add("single_fixed_6_1/parallax", stored_parallaxes(), parallax_quotient_fixed,
        parallax_quotient_to_chars);
    add("single_fixed_10_4/RV", radial_velocities(), single_fixed<4>, single_to_chars_fixed<4>);
    add("single_fixed_10_2/Teff", effective_temperatures(), single_fixed<2>,
        single_to_chars_fixed<2>);
    add("single_fixed_10_3/radius", radii(), single_fixed<3>, single_to_chars_fixed<3>);
    add("single_fixed_10_3/luminosity", luminosities(), single_fixed<3>, single_to_chars_fixed<3>);
    add("integer_u64/source_id", source_ids(), unsigned_integer, unsigned_to_chars);
    add("integer_signed/proper_motion", proper_motions(), signed_integer, signed_to_chars);
}

// Keeps the median ratio of each form (or its only run) for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.repetitions <= 1 && run.run_type == Run::RT_Iteration;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!single && !median) continue;
            Figures& figures = forms_[run.run_name.function_name];
            figures.ours_ns = run.counters.at("kestran_ns");
            figures.theirs_ns = run.counters.at("to_chars_ns");
            figures.ratio = run.counters.at("ratio");
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_summary() const {
        std::printf("\n%-30s %12s %12s %8s\n", "text form / values", "kestran ns", "to_chars ns",
                    "ratio");
        for (const auto& [name, figures] : forms_) {
            std::printf("%-30s %12.2f %12.2f %8.3f%s\n", name.c_str(), figures.ours_ns,
                        figures.theirs_ns, figures.ratio, figures.ratio <= 1.0 ? "" : "  SLOWER");
        }
    }

  private:
    struct Figures {
        double ours_ns = 0;
        double theirs_ns = 0;
        double ratio = 0;
    };
    std::map<std::string, Figures> forms_;
};

}  // namespace

int main(int argc, char** argv) {
    // Defaults that suit a shared, noisy machine; flags given on the command line come later
    // and win.
    std::vector<char*> arguments{argv[0]};
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string min_time = "--benchmark_min_time=0.2";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    arguments.insert(arguments.end(),
                     {repetitions.data(), interleave.data(), min_time.data(), aggregates.data()});
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    register_forms();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
