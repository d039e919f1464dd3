// The progress meter seen through a pseudo-terminal: it shows on standard error only when
// that is a terminal and standard output is not, it is erased before the run ends or reports
// a failure, and it never changes a byte of the output.
//
// No run here is made long by a large catalogue: the test holds the program on a pipe, so it
// gets no further than the test lets it, and the test moves on when the terminal shows what
// it waits for. Nor does any wait for the meter's clock: the runs are of kestran_stepped_clock,
// the program with a clock that moves a second at each look, so its meter draws at every look
// at the clock (every 4096 rows), the first one a second after the start. When the real
// meter draws is checked on a clock moved by hand (tests/run/progress_meter_test.cpp).
#include "progress_meter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "meter_text.h"
#include "records/star_record.h"
#include "support/cannot_run.h"
#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/plain_star.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;
using namespace std::chrono_literals;

// The program looks at its clock after every this many rows, and nowhere else; the stepped
// clock has the meter draw at each look.
constexpr std::int64_t rows_between_clock_reads = kestran::ProgressMeter::rows_between_clock_reads;
// The most rows a held run may be past what the test let through: the program's read-ahead
// block (1,680 records) and a pipe's 64 KiB, with a margin. Fewer than a clock read's, so a
// held run is between two known looks at the clock.
constexpr std::int64_t rows_in_flight = 1680 + 65536 / kestran::records::star_record_size + 40;
static_assert(rows_in_flight < rows_between_clock_reads);
// How long a test waits for something that must come; only a broken program takes that long.
constexpr auto must_come_within = 30s;

// A pseudo-terminal in raw mode, so its reader gets the child's bytes untranslated; every
// byte written to it is collected while the child runs.
class PseudoTerminal {
  public:
    // With `hang_up_after_first_bytes` the terminal goes away once something was written to
    // it, like a closed terminal window: every later write to it fails.
    bool open(bool hang_up_after_first_bytes = false) {
        take_text();  // a terminal opened again starts afresh
        if (master_ >= 0) ::close(master_);
        text_.clear();
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
        slave_path_ = ::ptsname(master_);
        // Held open by the test until the child is done, so the terminal keeps its mode.
        slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode;
        if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0) return false;
        ::cfmakeraw(&mode);
        if (::tcsetattr(slave_, TCSANOW, &mode) != 0) return false;
        reader_ = std::thread([this, hang_up_after_first_bytes] {
            char chunk[65536];
            for (ssize_t got;
                 (got = ::read(master_, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR);)
                if (got > 0) {
                    {
                        const std::lock_guard lock(mutex_);
                        text_.append(chunk, static_cast<std::size_t>(got));
                    }
                    arrived_.notify_all();
                    if (hang_up_after_first_bytes) {
                        ::close(master_);
                        master_ = -1;
                        return;
                    }
                }
        });
        return true;
    }
    ~PseudoTerminal() {
        take_text();
        if (master_ >= 0) ::close(master_);
    }
    const std::string& path() const { return slave_path_; }
    void set_columns(int columns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(slave_, TIOCSWINSZ, &size);
    }

    // Waits until `count` draws have begun (each starts with a carriage return); false when
    // they never come.
    bool wait_for_draws(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, must_come_within, [&] {
            return static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\r')) >= count;
        });
    }

    // Everything written to the terminal; called once the child has ended.
    std::string take_text() {
        if (slave_ >= 0) ::close(slave_);  // the reader then sees the end
        slave_ = -1;
        if (reader_.joinable()) reader_.join();
        return text_;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string text_;
};

// Put in place of a standard channel in the child, by path: the child keeps no descriptor
// of the parent's but the three standard ones.
void open_as(const std::string& path, int channel, int flags) {
    const int descriptor = ::open(path.c_str(), flags | O_NOCTTY, 0644);
    if (descriptor < 0 || ::dup2(descriptor, channel) < 0) ::_exit(125);
    ::close(descriptor);
}

// The draws of a meter, each without its carriage return and trailing blanks; every draw is
// one line of at most 79 columns, without line feed or escape code.
std::vector<std::string> draws_of(std::string_view draws) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at < draws.size();) {
        std::size_t next = draws.find('\r', at + 1);
        if (next == std::string_view::npos) next = draws.size();
        std::string draw(draws.substr(at + 1, next - at - 1));
        EXPECT_LE(draw.size(), 79u);
        EXPECT_EQ(draw.find_first_of("\n\x1b"), std::string::npos) << draw;
        draw.erase(draw.find_last_not_of(' ') + 1);
        found.push_back(draw);
        at = next;
    }
    return found;
}

// The forms of the meter, longest first: 0, 1, 2; -1 for a text of no form.
int form_of(const std::string& draw, bool counted) {
    static const std::regex counted_forms[] = {
        std::regex(R"(\d+/\d+ stars \d+% \d+ rows/s elapsed \d+:\d\d:\d\d left \d+:\d\d:\d\d)"),
        std::regex(R"(\d+/\d+ stars \d+% left \d+:\d\d:\d\d)"),
        std::regex(R"(\d+% left \d+:\d\d:\d\d)"),
    };
    static const std::regex uncounted_forms[] = {
        std::regex(R"(\d+ stars \d+ rows/s elapsed \d+:\d\d:\d\d)"),
        std::regex(R"(\d+ stars \d+ rows/s)"),
        std::regex(R"(\d+ stars)"),
    };
    for (int form = 0; form < 3; ++form)
        if (std::regex_match(draw, (counted ? counted_forms : uncounted_forms)[form])) return form;
    return -1;
}

// Splits what standard error got into the meter's draws and what follows its erasing: a
// carriage return, blanks, a carriage return. A draw never starts with a blank, so only the
// erasing has that form.
void split_at_erasing(const std::string& text, std::string& draws, std::string& after) {
    draws.clear();
    after = text;
    for (std::size_t at = text.find("\r "); at != std::string::npos;
         at = text.find("\r ", at + 1)) {
        const std::size_t blank_end = text.find_first_not_of(' ', at + 1);
        if (blank_end != std::string::npos && text[blank_end] == '\r') {
            draws = text.substr(0, at);
            after = text.substr(blank_end + 1);
        }
    }
}

// How the test holds the program back.
enum class Held {
    // The star file comes as standard input through a FIFO that the test writes: read to its
    // end, so the meter has no count.
    by_its_input,
    // The star file is a regular file, counted; the rows leave through a FIFO that the test
    // reads.
    by_its_output,
};

// A run of kestran that gets no further than the test lets it. While it is held, the rows it
// has done are known to within fewer than a clock read's rows: `let_through(rows)` returns
// once the program is past row `rows` and short of its next look at the clock.
class HeldRun {
  public:
    // `in_child` opens the standard channels that the test does not hold.
    HeldRun(Held how, const std::filesystem::path& dir, const std::filesystem::path& star_file,
            const Bytes& star_bytes, std::function<void()> in_child = {})
        : how_(how),
          star_bytes_(star_bytes),
          fifo_((dir / "held.fifo").string()),
          pid_file_((dir / "pid").string()) {
        std::filesystem::remove(fifo_);
        std::filesystem::remove(pid_file_);
        if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        // The program is started with SIGPIPE as a shell leaves it; this test only must not
        // die of it when the program is gone.
        old_sigpipe_ = std::signal(SIGPIPE, SIG_IGN);
        if (how_ == Held::by_its_output) {
            // Open before the child, so that its opening does not wait; never written by the
            // test, so the end of the child's writing is the end of the file.
            fifo_end_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fifo_end_ < 0) throw std::runtime_error("open FIFO");
        }
        RunOptions options = in_directory(dir);
        // The shell drops the kestran path that run_kestran puts first.
        options.wrapper = {"sh", "-c", "shift; exec \"$0\" \"$@\"", KESTRAN_STEPPED_CLOCK};
        options.in_child_before_exec = [this, in_child = std::move(in_child)] {
            std::signal(SIGPIPE, SIG_DFL);
            if (in_child) in_child();
            if (how_ == Held::by_its_input)
                open_as(fifo_, STDIN_FILENO, O_RDONLY);
            else
                open_as(fifo_, STDOUT_FILENO, O_WRONLY);
            char digits[24];
            const int length = std::snprintf(digits, sizeof digits, "%d", ::getpid());
            const int descriptor = ::open(pid_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (descriptor < 0 || ::write(descriptor, digits, length) != length) ::_exit(125);
            ::close(descriptor);
        };
        const std::string star_argument = how_ == Held::by_its_input ? "-" : star_file.string();
        run_ = std::async(std::launch::async, [options = std::move(options), star_argument] {
            return run_kestran({star_argument}, options);
        });
        if (how_ == Held::by_its_input) open_input_end();
    }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;
    ~HeldRun() {
        if (fifo_end_ >= 0) ::close(fifo_end_);
        if (run_.valid()) run_.wait();
        std::signal(SIGPIPE, old_sigpipe_);
    }

    // Once past row `rows`, a look at the clock that is due has drawn the meter. Rows are
    // counted from 1; 0 waits until the program runs its row loop (its meter is started).
    void let_through(std::int64_t rows) {
        if (how_ == Held::by_its_input) {
            // A write ends when the program has taken all but a pipe's worth of it, and the
            // program takes more only once it has converted its read-ahead block: so it is
            // past `rows` and has at most `rows_in_flight` rows more.
            const auto end = static_cast<std::size_t>(
                std::min<std::int64_t>((rows + rows_in_flight) * kestran::records::star_record_size,
                                       static_cast<std::int64_t>(star_bytes_.size())));
            write_input(end);
        } else {
            // Row `rows` + 1 written means row `rows` was counted; what the test reads at
            // once, the pipe and the program's own buffer hold far fewer rows than a clock
            // read's.
            read_output_lines(rows + 2);
        }
    }
    void let_all_through() {
        if (how_ == Held::by_its_input) {
            write_input(star_bytes_.size());
            if (fifo_end_ >= 0) ::close(fifo_end_);
            fifo_end_ = -1;
        } else {
            read_output_lines(-1);
        }
    }

    // The pid of kestran, noted by the child itself before it became kestran.
    pid_t pid() const {
        pid_t pid = 0;
        std::ifstream(pid_file_) >> pid;
        return pid;
    }

    // Waits for the end of a run that was sent a signal while it was held; the run gets no
    // more input first, so that it cannot end on its own.
    RunResult wait_held() {
        if (run_.wait_for(must_come_within) != std::future_status::ready) {
            ADD_FAILURE() << "the program goes on after the signal";
        }
        return finish();
    }
    // Lets the rest through and waits for the end. Held by its output, the run's output is
    // what the test read.
    RunResult finish() {
        let_all_through();
        RunResult result = run_.get();
        if (how_ == Held::by_its_output) result.standard_output = output_;
        return result;
    }

  private:
    bool run_ended() { return run_.wait_for(0s) == std::future_status::ready; }

    // The program's opening of its standard input waits for this one; a run that ends before
    // it opens anything leaves the FIFO without a reader.
    void open_input_end() {
        while ((fifo_end_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               run_.wait_for(5ms) != std::future_status::ready) {
        }
        if (fifo_end_ < 0) return;
        ::fcntl(fifo_end_, F_SETFL, 0);  // writes wait for the program
        if (::fcntl(fifo_end_, F_SETPIPE_SZ, 65536) < 0) ADD_FAILURE() << "cannot size the FIFO";
    }

    void write_input(std::size_t end) {
        while (fifo_end_ >= 0 && written_ < end) {
            const ssize_t put = ::write(fifo_end_, star_bytes_.data() + written_, end - written_);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return;  // the program is gone
            written_ += static_cast<std::size_t>(put);
        }
    }

    // Reads until `lines` CR LF have come, or to the end for -1.
    void read_output_lines(std::int64_t lines) {
        char chunk[4096];
        while (fifo_end_ >= 0 && (lines < 0 || lines_read_ < lines)) {
            pollfd polled{fifo_end_, POLLIN, 0};
            // Before the child opens its end the FIFO shows nothing; after, its end shows.
            if (::poll(&polled, 1, 100) <= 0) {
                if (run_ended() && ::poll(&polled, 1, 0) <= 0) break;
                continue;
            }
            const ssize_t got = ::read(fifo_end_, chunk, sizeof chunk);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                ::close(fifo_end_);
                fifo_end_ = -1;
                break;
            }
            const std::size_t from = output_.size();
            output_.append(chunk, static_cast<std::size_t>(got));
            for (std::size_t at = from == 0 ? 0 : from - 1;
                 (at = output_.find("\r\n", at)) != std::string::npos; at += 2)
                ++lines_read_;
        }
    }

    Held how_;
    const Bytes& star_bytes_;
    std::string fifo_;
    std::string pid_file_;
    void (*old_sigpipe_)(int) = SIG_DFL;
    int fifo_end_ = -1;
    std::size_t written_ = 0;
    std::string output_;
    std::int64_t lines_read_ = 0;
    std::future<RunResult> run_;
};

// A catalogue of a few clock reads' rows, one star in fifty flagged with RV data; its
// output without terminal is the reference. Few lookups keep each run short.
class ProgressMeter : public ::testing::Test {
  protected:
    static constexpr long catalogue_stars = 3 * rows_between_clock_reads - 123;
    // A held run never ends before the test lets all of it through.
    static_assert(catalogue_stars > 2 * rows_between_clock_reads + rows_in_flight);
    static inline TempDir* dir = nullptr;
    static inline Bytes star_bytes;
    static inline std::string reference;
    // The summary line that follows the erased meter: the stars flagged in the star file,
    // and those found, the rows whose field 10 is not empty.
    static inline std::string summary;

    static std::filesystem::path star_path() { return *dir / "stars.stbk"; }

    static void SetUpTestSuite() {
        dir = new TempDir;
        RunOptions make = in_directory(dir->path());
        // The shell drops the kestran path that run_kestran puts first.
        make.wrapper = {"sh", "-c", "shift; exec \"$0\" \"$@\"", KESTRAN_MAKE_CATALOGUE};
        const RunResult made = run_kestran(
            {"--stars", std::to_string(catalogue_stars), "--rv-fraction", "0.02", "--force",
             "--star-file", star_path().string(), "--rv-file", (*dir / "TESKAR_RV.data").string()},
            make);
        if (made.exit_status != 0) return;
        const std::string bytes = read_file(star_path());
        star_bytes.assign(bytes.begin(), bytes.end());
        const RunResult result = run_kestran({star_path().string()}, in_directory(dir->path()));
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, "");
        reference = result.standard_output;
        summary = summary_of(reference);
    }
    static std::string summary_of(const std::string& csv) {
        long rows = 0, flagged = 0, found = 0;
        for (std::size_t at = 0; at + kestran::records::star_record_size <= star_bytes.size();
             at += kestran::records::star_record_size)
            flagged += kestran::records::decode_star(&star_bytes[at]).has(kestran::records::HASRV);
        const std::vector<std::string> lines = crlf_lines(csv);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            ++rows;
            std::size_t at = 0;
            for (int comma = 0; comma < 9; ++comma) at = lines[i].find(',', at) + 1;
            if (at < lines[i].size() && lines[i][at] != ',') ++found;
        }
        return std::to_string(rows) + " stars written, " + std::to_string(flagged) +
               " flagged with RV data, " + std::to_string(found) + " found in TESKAR_RV.data\r\n";
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(reference.empty()) << "no catalogue made by " << KESTRAN_MAKE_CATALOGUE;
        if (!terminal.open(hangs_up())) KESTRAN_CANNOT_RUN("no pseudo-terminal here");
    }
    virtual bool hangs_up() const { return false; }

    // Brings a held run through its first look at the clock, where the meter draws when
    // someone watches. With `draw_expected` the test waits for the draw; without, it lets the
    // run through a second look too.
    void show_meter(HeldRun& run, bool draw_expected = true) {
        if (draw_expected) {
            run.let_through(rows_between_clock_reads);
            ASSERT_TRUE(terminal.wait_for_draws(1)) << "no meter shown";
        } else {
            run.let_through(2 * rows_between_clock_reads);
        }
    }

    // The draws of a run brought to its first draw by show_meter, on a terminal of 80
    // columns: at each look at the clock, the meter's text for the rows done by then, a
    // second later each.
    static void expect_meter_draws(std::string_view draws, bool counted) {
        ASSERT_FALSE(draws.empty()) << "no meter shown";
        ASSERT_EQ(draws.front(), '\r');
        const std::vector<std::string> seen = draws_of(draws);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const auto looks = static_cast<std::int64_t>(i + 1);
            EXPECT_EQ(seen[i],
                      kestran::meter_text(looks * rows_between_clock_reads,
                                          counted ? catalogue_stars : kestran::uncounted_stars,
                                          static_cast<double>(looks), 80));
        }
    }

    // Standard output to a file, standard error on the terminal: the usual way to watch a
    // long run.
    std::function<void()> output_to_file_error_on_terminal() {
        return [output = output_file(), terminal_path = terminal.path()] {
            open_as(output, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
            open_as(terminal_path, STDERR_FILENO, O_RDWR);
        };
    }
    std::function<void()> error_on_terminal() {
        return [terminal_path = terminal.path()] { open_as(terminal_path, STDERR_FILENO, O_RDWR); };
    }
    static std::string output_file() { return (*dir / "out.csv").string(); }

    PseudoTerminal terminal;
};

// Stars from a FIFO, as from a pipe: the meter has no count, so rows and rate only.
TEST_F(ProgressMeter, ShownOnATerminalWhileOutputGoesToAFileThenErased) {
    terminal.set_columns(80);
    HeldRun run(Held::by_its_input, dir->path(), star_path(), star_bytes,
                output_to_file_error_on_terminal());
    show_meter(run);
    const RunResult result = run.finish();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(read_file(output_file()) == reference)
        << "the output differs from the run without terminal";

    std::string draws, after;
    split_at_erasing(terminal.take_text(), draws, after);
    expect_meter_draws(draws, false);
    EXPECT_EQ(after, summary) << "the meter must be erased, then the summary written";
}

// Held past the time of a draw, where nobody watches: standard output a terminal too, or
// standard error not a terminal. Nothing but the catalogue goes anywhere.
TEST_F(ProgressMeter, NotShownWhenStandardOutputIsATerminalToo) {
    const std::string error_file = (*dir / "error.txt").string();
    const std::string terminal_path = terminal.path();
    {
        SCOPED_TRACE("standard output and standard error on the terminal");
        HeldRun run(Held::by_its_input, dir->path(), star_path(), star_bytes, [terminal_path] {
            open_as(terminal_path, STDOUT_FILENO, O_RDWR);
            open_as(terminal_path, STDERR_FILENO, O_RDWR);
        });
        show_meter(run, false);
        EXPECT_EQ(run.finish().exit_status, 0);
        EXPECT_TRUE(terminal.take_text() == reference)
            << "the terminal got more than the catalogue";
    }
    {
        SCOPED_TRACE("standard error to a file, standard output read by the test");
        HeldRun run(Held::by_its_output, dir->path(), star_path(), star_bytes, [error_file] {
            open_as(error_file, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        });
        show_meter(run, false);
        const RunResult result = run.finish();
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(result.standard_output == reference);
        EXPECT_EQ(read_file(error_file), "");
    }
}

class ProgressMeterOnATerminalThatGoesAway : public ProgressMeter {
    bool hangs_up() const override { return true; }
};

// The meter's writes fail once the terminal is gone (a redraw, the erasing, the summary): the
// run goes on to its normal end.
TEST_F(ProgressMeterOnATerminalThatGoesAway, FailedDrawsChangeNothing) {
    terminal.set_columns(80);
    HeldRun run(Held::by_its_input, dir->path(), star_path(), star_bytes,
                output_to_file_error_on_terminal());
    show_meter(run);
    // The redraw at the next look, the erasing and the summary go to the terminal that is gone.
    const RunResult result = run.finish();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.terminating_signal, 0);
    EXPECT_TRUE(read_file(output_file()) == reference)
        << "the output differs from the run without terminal";
    expect_meter_draws(terminal.take_text(), false);
}

// The star file is cut while the meter shows: after the erased meter comes exactly the report
// of the same failure in a run without terminal. Both runs load the code at the same place.
TEST_F(ProgressMeter, AFailureReportFollowsTheErasedMeterUnchanged) {
    const std::string cut_copy = (dir->path() / "cut.stbk").string();
    const auto cut_while_held = [&](std::function<void()> in_child, bool watched) {
        std::filesystem::copy_file(star_path(), cut_copy,
                                   std::filesystem::copy_options::overwrite_existing);
        HeldRun run(Held::by_its_output, dir->path(), cut_copy, star_bytes,
                    [in_child = std::move(in_child)] {
                        ::personality(ADDR_NO_RANDOMIZE);
                        if (in_child) in_child();
                    });
        if (watched) {
            show_meter(run);
        } else {
            run.let_through(2 * rows_between_clock_reads);
        }
        ::truncate(cut_copy.c_str(), 0);
        return run.finish();
    };

    const RunResult without_terminal = cut_while_held({}, false);
    expect_in_out_failure(without_terminal, "Read past end of file");

    terminal.set_columns(80);
    const RunResult with_terminal = cut_while_held(error_on_terminal(), true);
    EXPECT_EQ(with_terminal.exit_status, 217);

    std::string draws, after;
    split_at_erasing(terminal.take_text(), draws, after);
    expect_meter_draws(draws, true);
    EXPECT_EQ(after, without_terminal.standard_error);
}

// Watched on a terminal: the forms of the meter and the signals that reach it.
class WatchedMeter : public ProgressMeter {};

// The terminal's own width reaches the meter: every form and width is checked on the text
// alone (tests/run/meter_text_test.cpp); here one narrow terminal and one too narrow.
TEST_F(WatchedMeter, TheLongestFormThatFitsTheTerminal) {
    struct Case {
        int columns;
        int form;  // -1: nothing drawn at all
    };
    for (const Case c : {Case{25, 2}, Case{19, -1}}) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns");
        terminal.set_columns(c.columns);
        HeldRun run(Held::by_its_output, dir->path(), star_path(), star_bytes, error_on_terminal());
        show_meter(run, c.form >= 0);
        const RunResult result = run.finish();
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(result.standard_output == reference);
        std::string draws, after;
        split_at_erasing(terminal.take_text(), draws, after);
        EXPECT_EQ(after, summary);
        if (c.form < 0) {
            EXPECT_EQ(draws, "");
        } else {
            ASSERT_FALSE(draws.empty());
            for (const std::string& draw : draws_of(draws)) {
                EXPECT_LT(draw.size(), static_cast<std::size_t>(c.columns)) << draw;
                EXPECT_EQ(form_of(draw, true), c.form) << draw;
            }
        }
        ASSERT_TRUE(terminal.open());
    }
}

// Made narrower while the meter shows: once the meter has seen the change it draws the short
// form only, never past the new width.
TEST_F(WatchedMeter, AskedAgainAfterAResize) {
    terminal.set_columns(100);
    HeldRun run(Held::by_its_output, dir->path(), star_path(), star_bytes, error_on_terminal());
    show_meter(run);
    terminal.set_columns(25);
    ::kill(run.pid(), SIGWINCH);
    run.let_through(2 * rows_between_clock_reads);
    ASSERT_TRUE(terminal.wait_for_draws(2)) << "not drawn again";
    const RunResult result = run.finish();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(result.standard_output == reference);
    std::string draws, after;
    split_at_erasing(terminal.take_text(), draws, after);
    EXPECT_EQ(after, summary);
    const std::vector<std::string> seen = draws_of(draws);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(form_of(seen.front(), true), 0) << seen.front();
    EXPECT_EQ(form_of(seen.back(), true), 2) << seen.back();
    bool narrowed = false;
    for (const std::string& draw : seen) {
        narrowed |= form_of(draw, true) == 2;
        if (narrowed) {
            EXPECT_LT(draw.size(), 25u) << draw;
        }
        EXPECT_EQ(form_of(draw, true), narrowed ? 2 : 0) << draw;
    }
}

// An interruption erases the meter, then the process dies by that same signal: no report, and
// the output holds whole rows of the catalogue. The run is held on its input, so that only
// the signal can end it.
TEST_F(WatchedMeter, ErasedByAnInterruptionThatThenEndsTheProcess) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        terminal.set_columns(80);
        HeldRun run(Held::by_its_input, dir->path(), star_path(), star_bytes,
                    [open_channels = output_to_file_error_on_terminal()] {
                        for (int usual : {SIGINT, SIGTERM, SIGHUP}) std::signal(usual, SIG_DFL);
                        open_channels();
                    });
        show_meter(run);
        ::kill(run.pid(), signal_number);
        const RunResult result = run.wait_held();
        EXPECT_EQ(result.terminating_signal, signal_number);
        const std::string output = read_file(output_file());
        EXPECT_LT(output.size(), reference.size());
        EXPECT_EQ(reference.compare(0, output.size(), output), 0);
        ASSERT_GE(output.size(), 2u);
        EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
        std::string draws, after;
        split_at_erasing(terminal.take_text(), draws, after);
        expect_meter_draws(draws, false);
        EXPECT_EQ(after, "") << "the meter must be erased last, and nothing else written";
        ASSERT_TRUE(terminal.open());
    }
}

// An interruption that was ignored when the run started stays ignored.
TEST_F(WatchedMeter, AnIgnoredInterruptionStaysIgnored) {
    terminal.set_columns(80);
    HeldRun run(Held::by_its_input, dir->path(), star_path(), star_bytes,
                [open_channels = output_to_file_error_on_terminal()] {
                    std::signal(SIGTERM, SIG_IGN);
                    open_channels();
                });
    show_meter(run);
    ::kill(run.pid(), SIGTERM);
    const RunResult result = run.finish();
    EXPECT_EQ(result.terminating_signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(read_file(output_file()) == reference);
    std::string draws, after;
    split_at_erasing(terminal.take_text(), draws, after);
    EXPECT_EQ(after, summary);
}

// After a run with an RV file, the person watching sees what the lookup matched: a line kept
// on the terminal, and below it what may have gone wrong: no RV file here for stars flagged
// with RV data, none of them found, bytes after the last whole record. Nobody else sees it.
TEST(SummaryLine, CountsWrittenFlaggedAndFound) {
    TempDir dir;
    std::vector<kestran::records::T_STAR> stars;
    for (std::uint64_t id : {1, 2, 3, 4, 5}) stars.push_back(plain_star(id));
    for (std::size_t i : {0, 1, 3, 4}) stars[i].flags |= kestran::records::HASRV;
    const Bytes star_bytes = star_file_bytes(stars);
    Bytes with_trailing_bytes = star_bytes;
    with_trailing_bytes.resize(star_bytes.size() + 7, 0xEE);
    Bytes with_one_trailing_byte = star_bytes;
    with_one_trailing_byte.push_back(0xEE);
    const Bytes unflagged = star_file_bytes({plain_star(1)});
    // 3 is found but not flagged; 2 is flagged but missing; 5 is flagged, present, and lost
    // to the order of the file.
    const Bytes rv = rv_file_bytes({{1, 1.0f, 1.0f, 1.0f, 1.0f},
                                    {3, 1.0f, 1.0f, 1.0f, 1.0f},
                                    {4, 1.0f, 1.0f, 1.0f, 1.0f},
                                    {0xFFFFFFFFFFFFFFFF, 1.0f, 1.0f, 1.0f, 1.0f},
                                    {5, 1.0f, 1.0f, 1.0f, 1.0f}});
    const Bytes another_catalogue = rv_file_bytes({{100, 1.0f, 1.0f, 1.0f, 1.0f}});
    write_file(dir / "ours.rv", rv_file_bytes({{1, 1.0f, 1.0f, 1.0f, 1.0f}}));
    struct Case {
        const char* why;
        const Bytes* rv_file;  // TESKAR_RV.data, or none
        const Bytes* star_file;
        std::vector<std::string> arguments;
        std::string on_terminal;
        int strict_status;  // with --strict, which says the same: a watched line counts
    };
    const std::string summary =
        "5 stars written, 4 flagged with RV data, 2 found in TESKAR_RV.data\r\n";
    // The RV file above is out of order: after the rows it is read again, and that is said.
    const std::string unsound =
        "kestran: warning: TESKAR_RV.data is unsound (1 record out of order): the lookup may "
        "have missed flagged stars; kestran --check-rv says more\r\n";
    const std::string no_rv_file =
        "kestran: 4 stars flagged with RV data, but no TESKAR_RV.data in this folder (--rv FILE "
        "names one)\r\n";
    const Case cases[] = {
        {"a run watched", &rv, &star_bytes, {"stars.stbk"}, summary + unsound, 3},
        {"the same catalogue from standard input", &rv, &star_bytes, {"-"}, summary + unsound, 3},
        {"no RV file, stars flagged: said", nullptr, &star_bytes, {"stars.stbk"}, no_rv_file, 3},
        {"no RV file, no star flagged: nothing said", nullptr, &unflagged, {"stars.stbk"}, "", 0},
        {"another catalogue's RV file",
         &another_catalogue,
         &star_bytes,
         {"stars.stbk"},
         "5 stars written, 4 flagged with RV data, 0 found in TESKAR_RV.data\r\n"
         "kestran: none of the 4 flagged stars is in TESKAR_RV.data: is it this catalogue's RV "
         "file?\r\n",
         3},
        {"bytes after the last whole record: said once, by the watched line",
         &rv,
         &with_trailing_bytes,
         {"stars.stbk"},
         summary + "kestran: 7 bytes after the last whole record ignored\r\n" + unsound,
         3},
        {"one byte after the last whole record, from a stream",
         nullptr,
         &with_one_trailing_byte,
         {"-"},
         no_rv_file + "kestran: 1 byte after the last whole record ignored\r\n",
         3},
        {"--rv names the file: the summary names it",
         &another_catalogue,
         &star_bytes,
         {"--rv", "ours.rv", "stars.stbk"},
         "5 stars written, 4 flagged with RV data, 1 found in ours.rv\r\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.rv_file != nullptr)
            write_file(dir / "TESKAR_RV.data", *c.rv_file);
        else
            std::filesystem::remove(dir / "TESKAR_RV.data");
        write_file(dir / "stars.stbk", *c.star_file);
        PseudoTerminal terminal;
        if (!terminal.open()) KESTRAN_CANNOT_RUN("no pseudo-terminal here");
        const std::string output_file = (dir / "out.csv").string();
        const std::string star_file = (dir / "stars.stbk").string();
        const std::string terminal_path = terminal.path();
        RunOptions options = in_directory(dir.path());
        options.in_child_before_exec = [&] {
            open_as(star_file, STDIN_FILENO, O_RDONLY);
            open_as(output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
            open_as(terminal_path, STDERR_FILENO, O_RDWR);
        };
        // A FIFO is read as a stream: its partial record is the reader's own count.
        if (c.arguments == std::vector<std::string>{"-"} && c.rv_file == nullptr) {
            const std::string fifo = (dir / "stars.fifo").string();
            std::filesystem::remove(fifo);
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            std::thread writer([&] {
                const int descriptor = ::open(fifo.c_str(), O_WRONLY);
                (void)!::write(descriptor, c.star_file->data(), c.star_file->size());
                ::close(descriptor);
            });
            options.in_child_before_exec = [&] {
                open_as(fifo, STDIN_FILENO, O_RDONLY);
                open_as(output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
                open_as(terminal_path, STDERR_FILENO, O_RDWR);
            };
            const RunResult result = run_kestran(c.arguments, options);
            writer.join();
            EXPECT_EQ(result.exit_status, 0);
        } else {
            const RunResult result = run_kestran(c.arguments, options);
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(terminal.take_text(), c.on_terminal);
            std::vector<std::string> strict_arguments = c.arguments;
            strict_arguments.insert(strict_arguments.begin(), "--strict");
            const RunResult strict = run_kestran(strict_arguments, options);
            EXPECT_EQ(strict.exit_status, c.strict_status);
        }
        EXPECT_EQ(terminal.take_text(), c.on_terminal);
        // The output is what a run without terminal writes, and without --rv a quiet run says
        // nothing.
        const bool rv_named = c.arguments.size() > 1;
        const RunResult plain =
            run_kestran(rv_named ? c.arguments : std::vector<std::string>{"--quiet", "stars.stbk"},
                        in_directory(dir.path()));
        if (!rv_named) {
            EXPECT_EQ(plain.standard_error, "");
        }
        EXPECT_EQ(read_file(output_file), plain.standard_output);
    }
}

// kestran_stepped_clock with `arguments` in `dir`.
RunOptions stepped_clock_run(const std::filesystem::path& dir) {
    RunOptions options = in_directory(dir);
    // The shell drops the kestran path that run_kestran puts first.
    options.wrapper = {"sh", "-c", "shift; exec \"$0\" \"$@\"", KESTRAN_STEPPED_CLOCK};
    return options;
}

// A catalogue of `stars` stars without a star flagged with RV data and no RV file: a watched
// run has no summary line to say.
void make_unflagged_catalogue(const TempDir& dir, long stars) {
    RunOptions make = in_directory(dir.path());
    make.wrapper = {"sh", "-c", "shift; exec \"$0\" \"$@\"", KESTRAN_MAKE_CATALOGUE};
    const RunResult made = run_kestran({"--stars=" + std::to_string(stars), "--rv-fraction=0",
                                        "--no-rv-file", "--star-file=stars.stbk"},
                                       make);
    ASSERT_EQ(made.exit_status, 0) << made.standard_error;
}

// --progress where standard error is a file: the meter as lines a log holds, ten seconds
// apart on the stepped clock (a second a look at it, a look every 4096 rows), then a last one
// with the run's count; no carriage return or escape code among them. With -q, the meter
// alone. The rows are the bytes of a run without it.
TEST(ProgressLog, LinesTenSecondsApartThenTheCount) {
    TempDir dir;
    constexpr long stars = 90000;
    make_unflagged_catalogue(dir, stars);
    if (::testing::Test::HasFatalFailure()) return;
    // Seven bytes after the last record: a warning where nobody watches.
    std::string bytes = read_file(dir / "stars.stbk");
    write_file(dir / "stars.stbk", Bytes(bytes.begin(), bytes.end()));
    {
        std::ofstream append(dir / "stars.stbk", std::ios::binary | std::ios::app);
        append << "1234567";
    }
    const RunResult reference = run_kestran({"-q", "stars.stbk"}, in_directory(dir.path()));
    const std::string warning =
        "kestran: warning: 7 bytes after the last whole record ignored: the star file may be "
        "cut short\r\n";
    // The first line at the tenth look, the next at the twentieth, the last after the 21st
    // and the clock's read at the end.
    const auto line = [](std::int64_t done, std::int64_t total, double seconds) {
        return kestran::meter_text(done, total, seconds, 80) + "\n";
    };
    const std::string counted_lines = line(10 * rows_between_clock_reads, stars, 10.0) +
                                      line(20 * rows_between_clock_reads, stars, 20.0) +
                                      line(stars, stars, 22.0);
    const std::string uncounted_lines =
        line(10 * rows_between_clock_reads, kestran::uncounted_stars, 10.0) +
        line(20 * rows_between_clock_reads, kestran::uncounted_stars, 20.0) +
        line(stars, kestran::uncounted_stars, 22.0);
    struct Case {
        std::vector<std::string> arguments;
        std::string error;  // "" with `blocks`: checked line by line
        bool blocks = false;
        bool through_a_pipe = false;  // the star file fed to standard input by cat
    };
    const Case cases[] = {
        {{"stars.stbk"}, warning},
        {{"--progress", "stars.stbk"}, counted_lines + warning},
        {{"-q", "--progress", "stars.stbk"}, counted_lines},
        {{"--progress", "-"}, counted_lines + warning},
        {{"--progress", "-"}, uncounted_lines + warning, false, true},
        // Blocks move the meter as they are written: the looks fall elsewhere.
        {{"--progress", "-qj2", "stars.stbk"}, "", true},
    };
    const std::string star_file = (dir / "stars.stbk").string();
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& argument : c.arguments) (command += ' ') += argument;
        SCOPED_TRACE(command);
        RunOptions options = stepped_clock_run(dir.path());
        options.in_child_before_exec = [&] { open_as(star_file, STDIN_FILENO, O_RDONLY); };
        if (c.through_a_pipe) options.wrapper[2] = "shift; cat stars.stbk | exec \"$0\" \"$@\"";
        const RunResult result = run_kestran(c.arguments, options);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(result.standard_output == reference.standard_output);
        if (!c.blocks) {
            EXPECT_EQ(result.standard_error, c.error);
            continue;
        }
        EXPECT_EQ(result.standard_error.find_first_of("\r\x1b"), std::string::npos);
        std::vector<std::string> lines;
        for (std::size_t at = 0, end;
             (end = result.standard_error.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(result.standard_error.substr(at, end - at));
        ASSERT_GE(lines.size(), 2u) << result.standard_error;
        for (const std::string& drawn : lines) EXPECT_EQ(form_of(drawn, true), 0) << drawn;
        EXPECT_EQ(lines.back().rfind(
                      std::to_string(stars) + "/" + std::to_string(stars) + " stars 100% ", 0),
                  0u)
            << lines.back();
    }
}

// After a plain run that took more than five seconds with someone watching, one line tells
// of -j 0; not with -q, not with --jobs, not for standard input (read as a stream either
// way), not for a short run (the runs above), and never where nobody watches. On the stepped
// clock a plain run of ten looks takes eleven seconds, one in blocks more than five.
TEST(FastWayLine, SaidAfterALongPlainRunThatWasWatched) {
    TempDir dir;
    make_unflagged_catalogue(dir, 10 * rows_between_clock_reads + 1);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string fast_way =
        "kestran: -j 0 writes the same bytes in blocks on every core, faster\r\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string after_the_meter;
    };
    const Case cases[] = {
        {{"stars.stbk"}, fast_way},  {{"--part", "1/1", "stars.stbk"}, fast_way},
        {{"-q", "stars.stbk"}, ""},  {{"-j", "2", "stars.stbk"}, ""},
        {{"-j1", "stars.stbk"}, ""}, {{"-"}, ""},
    };
    const std::string star_file = (dir / "stars.stbk").string();
    const std::string output_file = (dir / "out.csv").string();
    const std::string error_file = (dir / "error.txt").string();
    const RunResult reference = run_kestran({"stars.stbk"}, in_directory(dir.path()));
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& argument : c.arguments) (command += ' ') += argument;
        SCOPED_TRACE(command);
        PseudoTerminal terminal;
        if (!terminal.open()) KESTRAN_CANNOT_RUN("no pseudo-terminal here");
        terminal.set_columns(80);
        const std::string terminal_path = terminal.path();
        RunOptions options = stepped_clock_run(dir.path());
        options.in_child_before_exec = [&] {
            open_as(star_file, STDIN_FILENO, O_RDONLY);
            open_as(output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
            open_as(terminal_path, STDERR_FILENO, O_RDWR);
        };
        EXPECT_EQ(run_kestran(c.arguments, options).exit_status, 0);
        EXPECT_TRUE(read_file(output_file) == reference.standard_output);
        std::string draws, after;
        split_at_erasing(terminal.take_text(), draws, after);
        EXPECT_FALSE(draws.empty()) << "no meter shown";
        EXPECT_EQ(after, c.after_the_meter);

        // Nobody watches: standard error to a file.
        options.in_child_before_exec = [&] {
            open_as(star_file, STDIN_FILENO, O_RDONLY);
            open_as(output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
            open_as(error_file, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        };
        EXPECT_EQ(run_kestran(c.arguments, options).exit_status, 0);
        EXPECT_EQ(read_file(error_file), "");
    }
}

}  // namespace
