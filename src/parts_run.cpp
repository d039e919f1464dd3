#include "parts_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "failure/operation_check.h"
#include "failure/standard_output.h"
#include "os/scratch_file.h"
#include "part_output.h"
#include "row.h"
#include "star_file_reader.h"

namespace kestran {
namespace {

// Rows between two looks at the others: the progress a part shows, whether it is to stop.
constexpr std::int64_t rows_between_looks = 4096;

struct Part {
    RecordRange records;
    RunCounts counts;
    os::ScratchFile file;
    std::exception_ptr failure;
    std::atomic<std::int64_t> rows_done{0};
    bool threaded = false;  // else converted on the run's own thread at its turn
    bool done = false;      // under Parts::mutex
};

class Parts {
  public:
    Parts(const os::ReadOnlyFile& star_file, RecordRange records, std::int64_t count,
          const RvFileState& rv)
        : star_file_(star_file), rv_(rv) {
        const std::int64_t whole = records.end - records.first;
        for (std::int64_t k = 1; k <= count; ++k) {
            const RecordRange range = part_records(
                {static_cast<std::uint64_t>(k), static_cast<std::uint64_t>(count)}, whole);
            parts_.push_back(std::make_unique<Part>());
            parts_.back()->records = {records.first + range.first, records.first + range.end};
        }
        threads_.reserve(parts_.size() - 1);
        try {
            for (std::size_t k = 1; k < parts_.size(); ++k) {
                threads_.emplace_back([this, k] { convert_on_thread(*parts_[k]); });
                parts_[k]->threaded = true;
            }
        } catch (const std::system_error&) {
            // The system gives no more threads: the parts left wait for this one.
        }
    }

    // A failure of part 1, or of a copy, leaves through here: the other parts stop first.
    ~Parts() {
        stop_.store(true, std::memory_order_relaxed);
        for (std::thread& thread : threads_) thread.join();
    }

    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    // Every part's rows so far.
    std::int64_t rows_done() const {
        std::int64_t rows = 0;
        for (const auto& part : parts_) rows += part->rows_done.load(std::memory_order_relaxed);
        return rows;
    }

    // Part 1, and any part that got no thread, on this thread straight to standard output.
    void convert_here(Part& part, ProgressMeter& meter) {
        write_rows(part, failure::standard_output(), [&] {
            meter.advance_to(rows_done());
            return true;
        });
    }

    // Every part in order: a threaded one copied out once it is done, the meter going on
    // meanwhile. Returns the summed counts, or raises the first failure in file order.
    RunCounts convert_all(ProgressMeter& meter) {
        RunCounts counts;
        for (const auto& each : parts_) {
            Part& part = *each;
            if (!part.threaded) {
                convert_here(part, meter);
                counts += part.counts;
                continue;
            }
            wait_until_done(part, meter);
            if (!part.file.copy_to_standard_output())
                failure::set_pending_failure(failure::disk_full);
            failure::check_operation();
            part.file = os::ScratchFile();  // its space goes back now, not at the end
            if (part.failure) std::rethrow_exception(part.failure);
            counts += part.counts;
        }
        return counts;
    }

  private:
    void wait_until_done(Part& part, ProgressMeter& meter) {
        std::unique_lock lock(mutex_);
        while (!part.done) {
            ended_.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            meter.advance_to(rows_done());
            lock.lock();
        }
    }

    [[gnu::noinline]] void convert_on_thread(Part& part) {
        // The walk of a failure's callers ends below this routine, where the part starts.
        os::note_stack_top(__builtin_frame_address(0));
        try {
            part.file = os::ScratchFile::create();
            // Not open: the part's first write fails, at its place in file order.
            auto out = std::make_unique<PartOutput>(ScratchSink{&part.file});
            failure::set_thread_output(out->as_held());
            convert_part(part, *out);
        } catch (...) {
            part.failure = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        part.done = true;
        ended_.notify_all();
    }

    // Without a row of its own frame inlined into the thread's entry: a failure names this
    // routine, as a failed row of a run in one piece names the conversion run.
    [[gnu::noinline]] void convert_part(Part& part, PartOutput& out) {
        if (write_rows(part, out, [&] { return !stop_.load(std::memory_order_relaxed); }))
            out.write_out();
    }

    // The part's rows in order into `out`. Every few thousand rows its progress is shown and
    // `look` is asked whether to go on; false when it said no.
    template <class Output, class Look>
    [[gnu::always_inline]] bool write_rows(Part& part, Output& out, Look look) {
        const std::int64_t rows = part.records.end - part.records.first;
        StarFileReader reader(star_file_, part.records.first, rows);
        std::int64_t until_look = rows_between_looks;
        for (std::int64_t I = 0; I < rows; ++I) {
            write_row(reader.next_record(), rv_, out, part.counts);
            if (--until_look == 0) [[unlikely]] {
                until_look = rows_between_looks;
                part.rows_done.store(I + 1, std::memory_order_relaxed);
                if (!look()) return false;
            }
        }
        part.counts.rows = rows;
        part.rows_done.store(rows, std::memory_order_relaxed);
        return true;
    }

    const os::ReadOnlyFile& star_file_;
    const RvFileState& rv_;
    std::vector<std::unique_ptr<Part>> parts_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
};

}  // namespace

std::int64_t part_count(std::int64_t records, std::uint64_t jobs, std::int64_t smallest_part) {
    if (jobs == 0) jobs = static_cast<std::uint64_t>(os::processor_count());
    jobs = std::min(jobs, most_jobs);
    const std::int64_t fit = records / std::max<std::int64_t>(smallest_part, 1);
    return std::clamp<std::int64_t>(fit, 1, static_cast<std::int64_t>(jobs));
}

RunCounts convert_in_parts(const os::ReadOnlyFile& star_file, RecordRange records,
                           std::int64_t parts, const RvFileState& rv, ProgressMeter& meter) {
    Parts run(star_file, records, parts, rv);
    return run.convert_all(meter);
}

}  // namespace kestran
