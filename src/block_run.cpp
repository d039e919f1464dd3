#include "block_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "command_line.h"
#include "failure/operation_check.h"
#include "output/block_output.h"
#include "output/held_output.h"
#include "row.h"
#include "star_file_reader.h"

namespace kestran {
namespace {

// Buffers a worker is given: one it fills while the writer writes the other.
constexpr std::int64_t buffers_per_worker = 2;

// Rows between two looks of a worker at whether its block is still wanted.
constexpr std::int64_t rows_between_looks = 256;

// A place in the pool: a buffer, and the block it holds with what its conversion met.
struct Slot {
    explicit Slot(std::size_t rows) : out(rows) {}
    output::BlockOutput out;
    std::int64_t block = -1;  // -1: free
    bool done = false;
    RunCounts counts;
    std::exception_ptr failure;
};

class BlockRun {
  public:
    BlockRun(const os::ReadOnlyFile& star_file, RecordRange records, std::int64_t per_block,
             const RvFileState& rv)
        : star_file_(star_file),
          rv_(rv),
          records_(records),
          per_block_(per_block),
          block_count_((records.end - records.first + per_block - 1) / per_block) {}

    // A failure of the writer leaves through here: the workers stop first.
    ~BlockRun() {
        {
            std::lock_guard lock(mutex_);
            stop_from_.store(0, std::memory_order_relaxed);
        }
        freed_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    BlockRun(const BlockRun&) = delete;
    BlockRun& operator=(const BlockRun&) = delete;

    // As many buffers and workers as the system gives, up to those wished for; false when it
    // gives not one of either.
    bool start(std::uint64_t jobs) {
        const std::int64_t wanted = worker_count(block_count_, jobs);
        try {
            slots_.reserve(static_cast<std::size_t>(wanted * buffers_per_worker));
            for (std::int64_t k = 0; k < wanted * buffers_per_worker; ++k)
                slots_.emplace_back(static_cast<std::size_t>(per_block_));
        } catch (const std::bad_alloc&) {
            // Fewer buffers, fewer workers.
        }
        const auto workers = std::min<std::int64_t>(
            wanted, static_cast<std::int64_t>(slots_.size()) / buffers_per_worker);
        if (workers == 0) return false;
        // Started with the interruptions held, which they keep: a signal is the writer's to
        // take, between two blocks.
        const os::InterruptionsHeld held;
        try {
            threads_.reserve(static_cast<std::size_t>(workers));
            for (std::int64_t k = 0; k < workers; ++k) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The system gives no more threads: the workers started do it all.
        } catch (const std::bad_alloc&) {
        }
        return !threads_.empty();
    }

    // Every block in order, each written as soon as it is converted, the meter moving as they
    // leave. Returns the summed counts, or raises the first failure in file order.
    RunCounts write_in_order(ProgressMeter& meter) {
        RunCounts counts;
        std::int64_t rows_at_look = 0;
        const auto slot_count = static_cast<std::int64_t>(slots_.size());
        for (std::int64_t block = 0; block < block_count_; ++block) {
            Slot& slot = slots_[static_cast<std::size_t>(block % slot_count)];
            {
                std::unique_lock lock(mutex_);
                converted_.wait(lock, [&] { return slot.block == block && slot.done; });
            }
            // The meter looks at its clock as often as in a plain run: every few thousand rows.
            const std::int64_t rows_out = counts.rows + slot.counts.rows;
            const bool look =
                !slot.failure && rows_out - rows_at_look >= ProgressMeter::rows_between_clock_reads;
            write_block(slot.out, look ? rows_out : 0, meter);
            if (slot.failure) std::rethrow_exception(slot.failure);
            counts += slot.counts;
            if (look) rows_at_look = rows_out;
            {
                std::lock_guard lock(mutex_);
                slot.block = -1;
            }
            freed_.notify_all();
        }
        return counts;
    }

  private:
    // One write, or as few as the system takes, then the meter moved to `rows_out` rows (none
    // when 0): a signal meanwhile waits for both, so the output ends on a row and the meter,
    // once blanked, is not drawn again.
    static void write_block(const output::BlockOutput& out, std::int64_t rows_out,
                            ProgressMeter& meter) {
        bool written = false;
        {
            const os::InterruptionsHeld held;
            written = os::write_all_bytes(os::Channel::standard_output, out.bytes(), out.size());
            if (written && rows_out > 0) meter.advance_to(rows_out);
        }
        if (!written) failure::set_pending_failure(failure::disk_full);
        failure::check_operation();
    }

    // Takes the next block once its place in the pool is free, until the blocks run out or the
    // run stops; each in file order of taking.
    [[gnu::noinline]] void work() {
        // The walk of a failure's callers ends below this routine, where the worker starts.
        os::note_stack_top(__builtin_frame_address(0));
        const auto slot_count = static_cast<std::int64_t>(slots_.size());
        for (;;) {
            std::int64_t block = 0;
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                freed_.wait(lock, [&] {
                    return next_block_ >= block_count_ || stopped(next_block_) ||
                           slots_[static_cast<std::size_t>(next_block_ % slot_count)].block < 0;
                });
                if (next_block_ >= block_count_ || stopped(next_block_)) return;
                block = next_block_++;
                slot = &slots_[static_cast<std::size_t>(block % slot_count)];
                slot->block = block;
                slot->done = false;
                slot->counts = {};
                slot->failure = nullptr;
            }
            convert_block(block, *slot);
            // Read before the slot is handed over: once written, another worker may take it.
            const bool failed = slot->failure != nullptr;
            {
                std::lock_guard lock(mutex_);
                slot->done = true;
                // No block after a failed one is wanted: the others stop at their next look.
                if (failed && block < stop_from_.load(std::memory_order_relaxed))
                    stop_from_.store(block + 1, std::memory_order_relaxed);
            }
            converted_.notify_all();
            if (failed) freed_.notify_all();
        }
    }

    bool stopped(std::int64_t block) const {
        return block >= stop_from_.load(std::memory_order_relaxed);
    }

    // Without a row of its own frame inlined into the worker's entry: a failure names this
    // routine, as a failed row of a plain run names the conversion run.
    [[gnu::noinline]] void convert_block(std::int64_t block, Slot& slot) {
        slot.out.clear();
        output::set_thread_output(slot.out.as_held());
        try {
            const std::int64_t first = records_.first + block * per_block_;
            const std::int64_t rows = std::min(per_block_, records_.end - first);
            StarFileReader reader(star_file_, first, rows);
            std::int64_t until_look = rows_between_looks;
            const bool whole = write_rows(reader, rows, rv_, slot.out, slot.counts, [&] {
                if (--until_look != 0) [[likely]]
                    return true;
                until_look = rows_between_looks;
                return !stopped(block);
            });
            if (whole) slot.counts.rows = rows;
        } catch (...) {
            slot.failure = std::current_exception();
        }
    }

    const os::ReadOnlyFile& star_file_;
    const RvFileState& rv_;
    const RecordRange records_;
    const std::int64_t per_block_;
    const std::int64_t block_count_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable converted_;  // a block is done
    std::condition_variable freed_;      // a place in the pool is free, or the run stops
    std::int64_t next_block_ = 0;        // under mutex_
    // Blocks from this one on are not wanted: after a failed one, or all once the writer has
    // failed. Set under mutex_, looked at by the workers between rows too.
    std::atomic<std::int64_t> stop_from_{std::numeric_limits<std::int64_t>::max()};
};

}  // namespace

std::int64_t worker_count(std::int64_t blocks, std::uint64_t jobs) {
    if (jobs == 0) jobs = static_cast<std::uint64_t>(os::processor_count());
    jobs = std::min(jobs, most_jobs);
    return std::clamp<std::int64_t>(blocks, 1, static_cast<std::int64_t>(jobs));
}

std::optional<RunCounts> convert_in_blocks(const os::ReadOnlyFile& star_file, RecordRange records,
                                           std::int64_t records_per_block, std::uint64_t jobs,
                                           const RvFileState& rv, ProgressMeter& meter) {
    const std::int64_t rows = records.end - records.first;
    if (rows <= 0) return RunCounts{};
    BlockRun run(star_file, records, std::clamp<std::int64_t>(records_per_block, 1, rows), rv);
    if (!run.start(jobs)) return std::nullopt;
    return run.write_in_order(meter);
}

}  // namespace kestran
