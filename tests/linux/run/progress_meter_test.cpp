// The progress meter seen through a pseudo-terminal: it shows on standard error only when
// that is a terminal and standard output is not, it is erased before the run ends or reports
// a failure, and it never changes a byte of the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/cannot_run.h"
#include "support/failure_report_check.h"
#include "support/fixture_files.h"
#include "support/plain_star.h"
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
        take_text();  // a terminal opened again starts afresh
        if (master_ >= 0) ::close(master_);
        text_.clear();
        bytes_seen_ = 0;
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
    void set_columns(int columns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(slave_, TIOCSWINSZ, &size);
    }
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
    // The summary line that follows the erased meter: every star is flagged, and those found
    // are the rows whose field 10 is not empty.
    static inline std::string summary;

    static std::filesystem::path star_path() { return *dir / "stars.stbk"; }

    static void SetUpTestSuite() {
        dir = new TempDir;
        long stars = 50000;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::string make =
                std::string(KESTRAN_MAKE_CATALOGUE) + " --stars " + std::to_string(stars) +
                " --rv-fraction 1 --force --star-file '" + star_path().string() + "' --rv-file '" +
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
            if (reference_time.count() >= 3.5) break;
            stars = static_cast<long>(static_cast<double>(stars) * 4.5 /
                                      std::max(reference_time.count(), 0.1));
        }
        summary = summary_of(reference);
    }
    static std::string summary_of(const std::string& csv) {
        long rows = 0, found = 0;
        const std::vector<std::string> lines = crlf_lines(csv);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            ++rows;
            std::size_t at = 0;
            for (int comma = 0; comma < 9; ++comma) at = lines[i].find(',', at) + 1;
            if (at < lines[i].size() && lines[i][at] != ',') ++found;
        }
        return std::to_string(rows) + " stars written, " + std::to_string(rows) +
               " flagged with RV data, " + std::to_string(found) + " found in TESKAR_RV.data\r\n";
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
    EXPECT_EQ(after, summary) << "the meter must be erased, then the summary written";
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

// The draws of a meter, each without its carriage return and trailing blanks.
std::vector<std::string> draws_of(std::string_view draws) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at < draws.size();) {
        std::size_t next = draws.find('\r', at + 1);
        if (next == std::string_view::npos) next = draws.size();
        std::string draw(draws.substr(at + 1, next - at - 1));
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

// Runs watched with the terminal `columns` wide; `while_shown` gets the child's pid once the
// meter has been drawn. `extra` runs in the child first (a signal's disposition).
class WatchedRun : public ProgressMeter {
  protected:
    RunResult run_watched(int columns, const std::function<void(pid_t)>& while_shown,
                          bool through_pipe = false, const std::function<void()>& extra = {}) {
        terminal.set_columns(columns);
        output_file = (dir->path() / "out.csv").string();
        const std::string pid_file = (dir->path() / "pid").string();
        std::filesystem::remove(pid_file);
        RunOptions options = in_directory(dir->path());
        const std::string terminal_path = terminal.path();
        options.in_child_before_exec = [&] {
            if (extra) extra();
            open_as(output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
            open_as(terminal_path, STDERR_FILENO, O_RDWR);
            char digits[24];
            const int length = std::snprintf(digits, sizeof digits, "%d", ::getpid());
            const int descriptor = ::open(pid_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (descriptor < 0 || ::write(descriptor, digits, length) != length) ::_exit(125);
            ::close(descriptor);
        };
        std::vector<std::string> arguments = {star_path().string()};
        if (through_pipe) {
            // The star file comes through a pipe; the path goes to the shell as an argument.
            options.wrapper = {"sh", "-c", "cat -- \"$2\" | \"$0\" \"$1\""};
            arguments = {"-", star_path().string()};
        }
        std::atomic<bool> finished = false;
        std::thread watcher([&] {
            while (terminal.bytes_seen() == 0 && !finished)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pid_t pid = 0;
            std::ifstream(pid_file) >> pid;
            // Under the pipe the pid noted is the shell's: nothing is sent there.
            if (!through_pipe && pid > 0 && !finished) while_shown(pid);
        });
        RunResult result = run_kestran(arguments, options);
        finished = true;
        watcher.join();
        return result;
    }
    std::string output_file;
};

// The terminal's own width reaches the meter: every form and width is checked on the text
// alone (tests/run/meter_text_test.cpp); here one narrow terminal and one too narrow.
TEST_F(WatchedRun, TheLongestFormThatFitsTheTerminal) {
    struct Case {
        int columns;
        int form;  // -1: nothing drawn at all
    };
    for (const Case c : {Case{25, 2}, Case{19, -1}}) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns");
        const RunResult result = run_watched(c.columns, [](pid_t) {});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(read_file(output_file) == reference);
        std::string draws, after;
        split_at_erasing(terminal.take_text(), draws, after);
        if (c.form < 0) {
            EXPECT_EQ(draws, "");
            EXPECT_EQ(after, summary);
        } else {
            EXPECT_EQ(after, summary);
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
TEST_F(WatchedRun, AskedAgainAfterAResize) {
    const RunResult result = run_watched(100, [&](pid_t pid) {
        terminal.set_columns(25);
        ::kill(pid, SIGWINCH);
    });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(read_file(output_file) == reference);
    std::string draws, after;
    split_at_erasing(terminal.take_text(), draws, after);
    EXPECT_EQ(after, summary);
    const std::vector<std::string> seen = draws_of(draws);
    ASSERT_FALSE(seen.empty());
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
// the output holds whole rows of the catalogue.
TEST_F(WatchedRun, ErasedByAnInterruptionThatThenEndsTheProcess) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const RunResult result = run_watched(
            80, [&](pid_t pid) { ::kill(pid, signal_number); }, false,
            [] {
                for (int usual : {SIGINT, SIGTERM, SIGHUP}) std::signal(usual, SIG_DFL);
            });
        EXPECT_EQ(result.terminating_signal, signal_number);
        const std::string output = read_file(output_file);
        EXPECT_LT(output.size(), reference.size());
        EXPECT_EQ(reference.compare(0, output.size(), output), 0);
        ASSERT_GE(output.size(), 2u);
        EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
        std::string draws, after;
        split_at_erasing(terminal.take_text(), draws, after);
        expect_meter_draws(draws);
        EXPECT_EQ(after, "") << "the meter must be erased last, and nothing else written";
        ASSERT_TRUE(terminal.open());
    }
}

// An interruption that was ignored when the run started stays ignored.
TEST_F(WatchedRun, AnIgnoredInterruptionStaysIgnored) {
    const RunResult result = run_watched(
        80, [](pid_t pid) { ::kill(pid, SIGTERM); }, false, [] { std::signal(SIGTERM, SIG_IGN); });
    EXPECT_EQ(result.terminating_signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(read_file(output_file) == reference);
}

// From a pipe the meter has no count: rows and rate, no percentage, no time left.
TEST_F(WatchedRun, FromAPipeRowsAndRateOnly) {
    for (const int columns : {100}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const RunResult result = run_watched(
            columns, [](pid_t) {}, true);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(read_file(output_file) == reference);
        std::string draws, after;
        split_at_erasing(terminal.take_text(), draws, after);
        EXPECT_EQ(after, summary);
        ASSERT_FALSE(draws.empty());
        for (const std::string& draw : draws_of(draws)) {
            EXPECT_LT(draw.size(), static_cast<std::size_t>(columns)) << draw;
            EXPECT_EQ(form_of(draw, false), columns == 100 ? 0 : 2) << draw;
        }
        ASSERT_TRUE(terminal.open());
    }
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
    };
    const std::string summary =
        "5 stars written, 4 flagged with RV data, 2 found in TESKAR_RV.data\r\n";
    const std::string no_rv_file =
        "kestran: 4 stars flagged with RV data, but no TESKAR_RV.data in this folder (--rv FILE "
        "names one)\r\n";
    const Case cases[] = {
        {"a run watched", &rv, &star_bytes, {"stars.stbk"}, summary},
        {"the same catalogue from standard input", &rv, &star_bytes, {"-"}, summary},
        {"no RV file, stars flagged: said", nullptr, &star_bytes, {"stars.stbk"}, no_rv_file},
        {"no RV file, no star flagged: nothing said", nullptr, &unflagged, {"stars.stbk"}, ""},
        {"another catalogue's RV file",
         &another_catalogue,
         &star_bytes,
         {"stars.stbk"},
         "5 stars written, 4 flagged with RV data, 0 found in TESKAR_RV.data\r\n"
         "kestran: none of the 4 flagged stars is in TESKAR_RV.data: is it this catalogue's RV "
         "file?\r\n"},
        {"bytes after the last whole record",
         &rv,
         &with_trailing_bytes,
         {"stars.stbk"},
         summary + "kestran: 7 bytes after the last whole record ignored\r\n"},
        {"one byte after the last whole record, from a stream",
         nullptr,
         &with_one_trailing_byte,
         {"-"},
         no_rv_file + "kestran: 1 byte after the last whole record ignored\r\n"},
        {"--rv names the file: the summary names it",
         &another_catalogue,
         &star_bytes,
         {"--rv", "ours.rv", "stars.stbk"},
         "5 stars written, 4 flagged with RV data, 1 found in ours.rv\r\n"},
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
        }
        EXPECT_EQ(terminal.take_text(), c.on_terminal);
        // The output is what a run without terminal writes, and without --rv that run says
        // nothing.
        const bool rv_named = c.arguments.size() > 1;
        const RunResult plain =
            run_kestran(rv_named ? c.arguments : std::vector<std::string>{"stars.stbk"},
                        in_directory(dir.path()));
        if (!rv_named) {
            EXPECT_EQ(plain.standard_error, "");
        }
        EXPECT_EQ(read_file(output_file), plain.standard_output);
    }
}

}  // namespace
