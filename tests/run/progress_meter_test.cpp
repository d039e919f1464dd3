// The progress meter seen through a pseudo-terminal: it shows on standard error only when
// that is a terminal and standard output is not, it is erased before the run ends or reports
// a failure, and it never changes a byte of the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/personality.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "support/cannot_run.h"
#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/run_binary.h"

namespace {

using namespace kestran::testing;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal in raw mode, so its reader gets the child's bytes untranslated; every
// byte written to it is collected while the child runs.
class PseudoTerminal {
  public:
    // With `hang_up_after_first_bytes` the terminal goes away once something was written to
    // it, like a closed terminal window: every later write to it fails.
    bool open(bool hang_up_after_first_bytes = false) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
        slave_path_ = ::ptsname(master_);
        // Held open by the test until the child is done, so the terminal keeps its mode.
        slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
        termios mode;
        if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0) return false;
        ::cfmakeraw(&mode);
        if (::tcsetattr(slave_, TCSANOW, &mode) != 0) return false;
        reader_ = std::thread([this, hang_up_after_first_bytes] {
            char chunk[65536];
            for (ssize_t got;
                 (got = ::read(master_, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR);)
                if (got > 0) {
                    text_.append(chunk, static_cast<std::size_t>(got));
                    bytes_seen_ += static_cast<std::size_t>(got);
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
    std::size_t bytes_seen() const { return bytes_seen_; }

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
    std::string text_;
    std::atomic<std::size_t> bytes_seen_ = 0;
};

// Put in place of a standard channel in the child, by path: the child keeps no descriptor
// of the parent's but the three standard ones.
void open_as(const std::string& path, int channel, int flags) {
    const int descriptor = ::open(path.c_str(), flags | O_NOCTTY, 0644);
    if (descriptor < 0 || ::dup2(descriptor, channel) < 0) ::_exit(125);
    ::close(descriptor);
}

// What a meter draw looks like: a carriage return and a line of at most 79 columns, no line
// feed, no escape code.
void expect_meter_draws(std::string_view draws) {
    ASSERT_FALSE(draws.empty()) << "no meter shown";
    ASSERT_EQ(draws.front(), '\r');
    for (std::size_t at = 0; at < draws.size();) {
        std::size_t next = draws.find('\r', at + 1);
        if (next == std::string_view::npos) next = draws.size();
        const std::string_view draw = draws.substr(at + 1, next - at - 1);
        EXPECT_LE(draw.size(), 79u);
        EXPECT_EQ(draw.find_first_of("\n\x1b"), std::string_view::npos) << draw;
        at = next;
    }
    EXPECT_NE(draws.find(" stars "), std::string_view::npos);
    EXPECT_NE(draws.find(" rows/s elapsed 0:00:01 left "), std::string_view::npos);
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

// A catalogue whose every star is looked up in the RV file, made large enough that a run
// without terminal lasts a few seconds in the build at hand; its output without terminal is
// the reference.
class ProgressMeter : public ::testing::Test {
  protected:
    static inline TempDir* dir = nullptr;
    static inline std::string reference;
    static inline std::chrono::duration<double> reference_time{};

    static std::filesystem::path star_path() { return *dir / "stars.stbk"; }

    static void SetUpTestSuite() {
        dir = new TempDir;
        long stars = 50000;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::string make = std::string(KESTRAN_MAKE_CATALOGUE) + " --stars " +
                                     std::to_string(stars) + " --rv-fraction 1 --star-file '" +
                                     star_path().string() + "' --rv-file '" +
                                     (*dir / "TESKAR_RV.data").string() + "' >/dev/null";
            if (std::system(make.c_str()) != 0) return;
            const Clock::time_point start = Clock::now();
            RunOptions options = in_directory(dir->path());
            const std::string error_file = (*dir / "error.txt").string();
            options.in_child_before_exec = [error_file] {
                open_as(error_file, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
            };
            const RunResult result = run_kestran({star_path().string()}, options);
            reference_time = Clock::now() - start;
            reference = result.standard_output;
            // With standard error a file, not even a run of seconds writes a byte there.
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(read_file(error_file), "");
            if (reference_time.count() >= 3.5) return;
            stars = static_cast<long>(static_cast<double>(stars) * 4.5 /
                                      std::max(reference_time.count(), 0.1));
        }
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(reference.empty()) << "no catalogue made by " << KESTRAN_MAKE_CATALOGUE;
        ASSERT_GE(reference_time.count(), 3.0) << "the catalogue converts too fast to watch";
        if (!terminal.open(hangs_up())) KESTRAN_CANNOT_RUN("no pseudo-terminal here");
    }
    virtual bool hangs_up() const { return false; }

    // The usual way to watch a long run: standard output to a file, standard error on the
    // terminal.
    RunResult run_to_file_with_error_on_terminal(const std::string& output_file) {
        RunOptions options = in_directory(dir->path());
        const std::string terminal_path = terminal.path();
        options.in_child_before_exec = [&] {
            open_as(output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
            open_as(terminal_path, STDERR_FILENO, O_RDWR);
        };
        return run_kestran({star_path().string()}, options);
    }

    PseudoTerminal terminal;
};

TEST_F(ProgressMeter, ShownOnATerminalWhileOutputGoesToAFileThenErased) {
    const std::string output_file = (dir->path() / "out.csv").string();
    const RunResult result = run_to_file_with_error_on_terminal(output_file);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(read_file(output_file) == reference)
        << "the output differs from the run without terminal";

    const std::string shown = terminal.take_text();
    std::string draws, after;
    split_at_erasing(shown, draws, after);
    expect_meter_draws(draws);
    EXPECT_EQ(after, "") << "the meter must be erased last";
}

TEST_F(ProgressMeter, NotShownWhenStandardOutputIsATerminalToo) {
    RunOptions options = in_directory(dir->path());
    const std::string terminal_path = terminal.path();
    options.in_child_before_exec = [&] {
        open_as(terminal_path, STDOUT_FILENO, O_RDWR);
        open_as(terminal_path, STDERR_FILENO, O_RDWR);
    };
    const RunResult result = run_kestran({star_path().string()}, options);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(terminal.take_text() == reference) << "the terminal got more than the catalogue";
}

class ProgressMeterOnATerminalThatGoesAway : public ProgressMeter {
    bool hangs_up() const override { return true; }
};

// The meter's writes fail once the terminal is gone: the run goes on to its normal end.
TEST_F(ProgressMeterOnATerminalThatGoesAway, FailedDrawsChangeNothing) {
    const std::string output_file = (dir->path() / "out.csv").string();
    const RunResult result = run_to_file_with_error_on_terminal(output_file);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.terminating_signal, 0);
    EXPECT_TRUE(read_file(output_file) == reference)
        << "the output differs from the run without terminal";
    expect_meter_draws(terminal.take_text());
}

// The star file is cut while the meter shows: after the erased meter comes exactly the report
// of the same failure in a run without terminal. Both runs load the code at the same place.
TEST_F(ProgressMeter, AFailureReportFollowsTheErasedMeterUnchanged) {
    const std::string cut_copy = (dir->path() / "cut.stbk").string();
    // Cuts the star file once `ready` holds (or after a while all the same).
    const auto cut_when = [&](const std::function<bool()>& ready) {
        std::filesystem::copy_file(star_path(), cut_copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return std::thread([cut_copy, ready] {
            const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
            while (!ready() && Clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::truncate(cut_copy.c_str(), 0);
        });
    };

    RunOptions plain = in_directory(dir->path());
    plain.in_child_before_exec = [] { ::personality(ADDR_NO_RANDOMIZE); };
    const Clock::time_point plain_start = Clock::now();
    std::thread cutter =
        cut_when([&] { return Clock::now() - plain_start > std::chrono::milliseconds(500); });
    const RunResult without_terminal = run_kestran({cut_copy}, plain);
    cutter.join();
    expect_in_out_failure(without_terminal, "Read past end of file");

    RunOptions watched = in_directory(dir->path());
    const std::string terminal_path = terminal.path();
    watched.in_child_before_exec = [&] {
        ::personality(ADDR_NO_RANDOMIZE);
        open_as("/dev/null", STDOUT_FILENO, O_WRONLY);
        open_as(terminal_path, STDERR_FILENO, O_RDWR);
    };
    // Cut once the meter has been redrawn: a draw is 80 bytes at most.
    cutter = cut_when([&] { return terminal.bytes_seen() > 80; });
    const RunResult with_terminal = run_kestran({cut_copy}, watched);
    cutter.join();
    EXPECT_EQ(with_terminal.exit_status, 217);

    std::string draws, after;
    split_at_erasing(terminal.take_text(), draws, after);
    expect_meter_draws(draws);
    EXPECT_EQ(after, without_terminal.standard_error);
}

}  // namespace
