// kestran-parallel: the bytes of `kestran STARFILE`, converted in parts on several cores (or,
// through GNU parallel, machines). Each part is a plain `kestran --part K/N STARFILE` on the
// original file, so no star byte is copied: part 1 writes straight to standard output, parts
// 2 to N into scratch files, each appended in order as soon as the parts before it are done.
// A star file too small for parts, a stream, or anything kestran alone must answer (a path
// that names no file, a missing RV file) becomes one plain kestran run.
#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "failure/exit_status.h"
#include "failure/failure_code.h"
#include "failure/failure_report.h"
#include "failure/standard_error.h"
#include "os/subprocess.h"
#include "os/system.h"
#include "progress_meter.h"
#include "records/star_record.h"
#include "version.h"

namespace {

namespace os = kestran::os;
namespace failure = kestran::failure;
using os::PathText;

// Parts sized to pay: a part costs one kestran start (about 2 ms) and the kernel's copy of
// its rows, against about 2 us of kestran's time per row; parts of at least 100,000 records
// keep that within a few percent, and a file of fewer than two such parts is one kestran.
constexpr std::uint64_t default_min_part_records = 100000;
#if defined(_WIN32)
// One wait takes at most 64 handles, the interruption's event among them.
constexpr std::uint64_t most_local_parts = 63;
#else
constexpr std::uint64_t most_local_parts = 4096;
#endif

constexpr std::string_view program = "kestran-parallel: ";
constexpr std::string_view see_help = "; kestran-parallel --help gives the usage";

constexpr std::string_view usage_line =
    "usage: kestran-parallel [-S HOSTS | --sshloginfile FILE] [--rv RVFILE] [--] STARFILE "
    "[JOBS] > catalogue.csv";
constexpr std::string_view help_lines[] = {
    "",
    "The bytes of `kestran STARFILE`, converted in parts on several cores at once:",
    "part K of N is `kestran --part K/N STARFILE`, and the parts come out in order.",
    "",
    "  JOBS                      parts at once (default: one per core; on this",
    "                            machine never more than its cores)",
    "  --rv RVFILE               the RV file, passed to every part; must exist",
    "  -S, --sshlogin HOSTS      run the parts on these machines through GNU parallel",
    "                            (its list: host,host,...); they see the star file",
    "                            and the RV file at the same paths, kestran on PATH",
    "  --sshloginfile FILE       the same, one host per line",
    "  -h, --help                this text",
    "  -V, --version             the version",
    "",
    "A file too small for parts (KESTRAN_PARALLEL_MIN_PART records each, 100000 by",
    "default), JOBS 1, a pipe or - (standard input): one kestran converts it.",
    "Parts 2 to N wait in unnamed files under TMPDIR until their turn.",
    "",
};

// "Exit status: that of kestran alone (0, 1, 2, 217); 217 also when standard", from
// kestran's list of statuses, and the line after it.
std::string exit_status_line() {
    std::string line = "Exit status: that of kestran alone (";
    std::string_view comma;
    for (const failure::ExitStatusLine& status : failure::exit_status_lines) {
        if (status.kind != failure::ExitLine::status) continue;
        line += comma;
        line += std::to_string(status.status);
        comma = ", ";
    }
    return line + "); " + std::to_string(failure::exit_after_failure) + " also when standard";
}
constexpr std::string_view exit_status_closing_line =
    "output or the temporary folder cannot take the rows.";

PathText from_ascii(std::string_view ascii) {
    return os::path_text_from_ascii(ascii);
}

void write_channel(os::Channel channel, std::string text) {
    text += "\r\n";
    os::write_bytes(channel, text.data(), text.size());
}

// One line of this program on standard error, after the meter is gone.
void say(std::initializer_list<std::string_view> pieces) {
    std::string line(program);
    for (std::string_view piece : pieces) line += piece;
    failure::erase_status_line();
    write_channel(os::Channel::standard_error, line);
}

int usage_error(std::initializer_list<std::string_view> why) {
    std::string line;
    for (std::string_view piece : why) line += piece;
    say({line, see_help});
    return failure::exit_usage;
}

std::string in_quotes(const PathText& argument) {
    return "'" + os::text_of_path(argument) + "'";
}

// A whole number above 0 of at most `digits` digits, nothing else; none otherwise.
std::optional<std::uint64_t> whole_number(std::string_view text, std::size_t digits) {
    std::uint64_t value = 0;
    if (text.empty() || text.size() > digits || text.front() < '1' || text.front() > '9')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// GNU parallel's list: sshlogins separated by commas (a last empty one is none).
int hosts_in_list(std::string list) {
    list = list.substr(0, list.find('\n'));
    if (list.empty()) return 0;
    if (list.back() == ',') list.pop_back();
    return 1 + static_cast<int>(std::count(list.begin(), list.end(), ','));
}

// GNU parallel's login file: one sshlogin per line, blank lines and # comments aside.
int hosts_in_file(const PathText& file) {
    std::ifstream in{std::filesystem::path(file)};
    int hosts = 0;
    for (std::string line; std::getline(in, line);) hosts += line.empty() || line[0] == '#' ? 0 : 1;
    return hosts;
}

struct Request {
    PathText star;
    std::optional<std::uint64_t> jobs;
    std::optional<PathText> rv;
    std::vector<PathText> sshlogin;  // GNU parallel's arguments naming the hosts
    int hosts = 0;
};

// --name VALUE or --name=VALUE; none when the argument is neither.
std::optional<PathText> option_value(const std::vector<PathText>& arguments, std::size_t& i,
                                     std::initializer_list<std::string_view> names, bool& missing) {
    for (std::string_view name : names) {
        const PathText option = from_ascii(name);
        if (arguments[i] == option) {
            if (i + 1 == arguments.size()) {
                missing = true;
                return std::nullopt;
            }
            return arguments[++i];
        }
        const PathText joined = option + os::PathChar('=');
        if (name.starts_with("--") && arguments[i].starts_with(joined))
            return arguments[i].substr(joined.size());
    }
    return std::nullopt;
}

// The command line, by kestran's rules; a status when the run ends here.
std::optional<int> read_request(const std::vector<PathText>& arguments, Request& request) {
    std::vector<PathText> operands;
    bool options_end = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const PathText& argument = arguments[i];
        const bool option_like =
            !options_end && argument.size() > 1 && argument.front() == os::PathChar('-');
        if (!option_like) {
            operands.push_back(argument);
            continue;
        }
        if (argument == from_ascii("--")) {
            options_end = true;
            continue;
        }
        if (argument == from_ascii("-h") || argument == from_ascii("--help")) {
            write_channel(os::Channel::standard_output, std::string(usage_line));
            for (std::string_view line : help_lines)
                write_channel(os::Channel::standard_output, std::string(line));
            write_channel(os::Channel::standard_output, exit_status_line());
            write_channel(os::Channel::standard_output, std::string(exit_status_closing_line));
            return failure::exit_success;
        }
        if (argument == from_ascii("-V") || argument == from_ascii("--version")) {
            std::string line = "kestran-parallel";
            line += kestran::version_line.substr(kestran::version_line.find(' '));
            write_channel(os::Channel::standard_output, line);
            return failure::exit_success;
        }
        bool missing = false;
        const std::string name = os::text_of_path(argument.substr(0, argument.find('=')));
        if (auto rv = option_value(arguments, i, {"--rv"}, missing)) {
            request.rv = *rv;
        } else if (auto list = option_value(arguments, i, {"-S", "--sshlogin"}, missing)) {
            request.hosts += hosts_in_list(os::text_of_path(*list));
            request.sshlogin.insert(request.sshlogin.end(), {from_ascii("--sshlogin"), *list});
        } else if (auto file = option_value(arguments, i, {"--sshloginfile", "--slf"}, missing)) {
            if (!os::names_regular_file(*file))
                return usage_error({"no hosts file ", in_quotes(*file)});
            request.hosts += hosts_in_file(*file);
            std::error_code error;
            const std::filesystem::path whole = std::filesystem::absolute(*file, error);
            request.sshlogin.insert(request.sshlogin.end(),
                                    {from_ascii("--sshloginfile"), error ? *file : whole.native()});
        } else if (missing) {
            return usage_error({name, " needs a value"});
        } else if (os::names_existing_file(argument)) {
            operands.push_back(argument);
        } else {
            return usage_error({"unknown option ", in_quotes(argument),
                                " (a file of that name: ./NAME or -- NAME)"});
        }
    }
    if (operands.empty()) {
        // On standard output as kestran's, but no success: an empty variable fails a script.
        write_channel(os::Channel::standard_output, std::string(usage_line));
        return failure::exit_usage;
    }
    if (operands.size() > 2) return usage_error({"extra operand ", in_quotes(operands[2])});
    request.star = operands[0];
    if (operands.size() == 2) {
        request.jobs = whole_number(os::text_of_path(operands[1]), 6);
        if (!request.jobs)
            return usage_error(
                {"JOBS must be a whole number above 0, not ", in_quotes(operands[1])});
    }
    if (!request.sshlogin.empty() && request.hosts == 0) return usage_error({"no host given"});
#if defined(_WIN32)
    if (!request.sshlogin.empty())
        return usage_error({"hosts are reached through GNU parallel, not on Windows"});
#endif
    return std::nullopt;
}

// The part's end in its report: kestran's failed write (any write: to standard output).
bool failed_write(const std::string& report) {
    failure::MessageBuffer buffer;
    std::string line(failure::in_out_error_class);
    line += ": ";
    line += failure::failure_message(failure::disk_full, buffer);
    return report.find(line) != std::string::npos;
}

// "<W> stars written, <F> flagged with RV data, <M> found in <FILE>": the counts, and the
// text after them.
struct Summary {
    std::int64_t counts[3] = {0, 0, 0};
    std::string tail;
    bool seen = false;
};

bool add_summary(std::string_view line, Summary& summary) {
    constexpr std::string_view labels[] = {" stars written, ", " flagged with RV data, ",
                                           " found in "};
    std::int64_t counts[3];
    for (int i = 0; i < 3; ++i) {
        const auto [end, error] =
            std::from_chars(line.data(), line.data() + line.size(), counts[i]);
        if (error != std::errc() || end == line.data()) return false;
        line.remove_prefix(static_cast<std::size_t>(end - line.data()));
        if (!line.starts_with(labels[i])) return false;
        line.remove_prefix(labels[i].size());
    }
    for (int i = 0; i < 3; ++i) summary.counts[i] += counts[i];
    summary.tail = std::string(line);
    summary.seen = true;
    return true;
}

// A part's standard error once its rows are out: summary lines are added up for the end,
// other lines go on, each text once (every part says the same of the same RV file).
void pass_on_report(const std::string& report, Summary& summary, std::set<std::string>& said) {
    std::size_t begin = 0;
    std::string out;
    while (begin < report.size()) {
        std::size_t end = report.find('\n', begin);
        end = end == std::string::npos ? report.size() : end + 1;
        const std::string line = report.substr(begin, end - begin);
        begin = end;
        std::string_view bare = line;
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
        if (add_summary(bare, summary)) continue;
        if (said.insert(line).second) out += line;
    }
    if (out.empty()) return;
    failure::erase_status_line();
    os::write_bytes(os::Channel::standard_error, out.data(), out.size());
}

void write_summary(const Summary& summary) {
    if (!summary.seen) return;
    std::string line;
    for (int i = 0; i < 3; ++i) {
        constexpr std::string_view labels[] = {" stars written, ", " flagged with RV data, ",
                                               " found in "};
        line += std::to_string(summary.counts[i]);
        line += labels[i];
    }
    line += summary.tail;
    failure::erase_status_line();
    write_channel(os::Channel::standard_error, line);
}

// The failed output of this program: one line naming the cause.
int output_failed(std::string_view cause) {
    say({"cannot write standard output: ", cause});
    return failure::exit_after_failure;
}

std::string part_name(std::uint64_t number, std::uint64_t parts) {
    return std::to_string(number) + "/" + std::to_string(parts);
}

// The parts on this machine.
class LocalRun {
  public:
    LocalRun(PathText kestran, std::vector<PathText> options, PathText star, std::uint64_t parts,
             std::int64_t records)
        : kestran_(std::move(kestran)),
          options_(std::move(options)),
          star_(std::move(star)),
          parts_(parts),
          records_(records),
          files_(parts),
          lines_(parts, 0),
          seen_bytes_(parts, 0) {}

    int run() {
        os::SystemError error;
        if (!os::standard_output_open(error)) return output_failed(os::error_text_of(error));
        for (std::uint64_t k = 1; k < parts_; ++k) {
            files_[k] = os::ScratchFile::create(error);
            if (!files_[k].is_open()) return temporary_folder_failed(os::error_text_of(error));
        }
        if (kestran::ProgressMeter::someone_watches()) meter_.emplace(records_);
        for (std::uint64_t k = 0; k < parts_; ++k) {
            std::vector<PathText> arguments{kestran_};
            arguments.insert(arguments.end(), options_.begin(), options_.end());
            arguments.insert(arguments.end(),
                             {from_ascii("--part"), from_ascii(part_name(k + 1, parts_)),
                              from_ascii("--"), star_});
            if (group_.start(kestran_, arguments, k == 0 ? nullptr : &files_[k], error) < 0) {
                group_.end_all();
                meter_.reset();
                say({"cannot start ", os::text_of_path(kestran_), ": ", os::error_text_of(error)});
                return failure::exit_after_failure;
            }
        }
        ends_.resize(parts_);
        return follow();
    }

  private:
    int follow() {
        std::uint64_t next = 0;  // the first part whose rows are not all out
        std::uint64_t first_failed = parts_;
        while (next < parts_) {
            const os::ProgramGroup::Event event = group_.wait(meter_ ? 250 : -1);
            if (event.kind == os::ProgramGroup::Event::Kind::interrupted)
                interrupted(event.interruption);
            if (event.kind == os::ProgramGroup::Event::Kind::ended) {
                const auto part = static_cast<std::uint64_t>(event.program);
                // A part ended by an interruption: the run was interrupted (a closing terminal
                // or Ctrl-C reaches the whole process group, this process maybe last).
                if (is_interruption(event.end.interruption)) interrupted(event.end.interruption);
                ends_[part] = event.end;
                if (event.end.status != 0 && part < first_failed) {
                    // Parts after the first failure in file order are never written.
                    first_failed = part;
                    for (std::uint64_t later = part + 1; later < parts_; ++later) {
                        group_.end(static_cast<int>(later));
                        files_[later].close();
                    }
                }
            }
            while (next < parts_ && ends_[next]) {
                if (next == first_failed) return part_failed(next);
                if (next > 0) {
                    os::SystemError error;
                    if (!files_[next].append_to_standard_output(error))
                        return own_output_failed(error);
                    count_lines(next);
                    files_[next].close();
                }
                pass_on_report(group_.error_text(static_cast<int>(next)), summary_, said_);
                ++next;
            }
            if (meter_) meter_->advance_to(rows_done(next));
        }
        meter_.reset();
        write_summary(summary_);
        return failure::exit_success;
    }

    static bool is_interruption(int signal) {
#if defined(_WIN32)
        return signal != 0;
#else
        return signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
#endif
    }

    [[noreturn]] void interrupted(int interruption) {
        group_.end_all();
        files_.clear();
        meter_.reset();
        os::end_by_interruption(interruption);
    }

    int temporary_folder_failed(std::string_view cause) {
        group_.end_all();
        files_.clear();
        meter_.reset();
        say({"cannot keep the parts' rows in ", os::text_of_path(os::temporary_folder()), ": ",
             cause});
        return failure::exit_after_failure;
    }

    int own_output_failed(const os::SystemError& error) {
        group_.end_all();
        files_.clear();
        meter_.reset();
        return output_failed(os::error_text_of(error));
    }

    // The first failure in file order: the rows of the part before it, its report, 217; a
    // failed write of the part is this program's own output or temporary folder failing.
    int part_failed(std::uint64_t part) {
        group_.end_all();
        meter_.reset();
        const std::string& report = group_.error_text(static_cast<int>(part));
        const os::ProgramEnd end = *ends_[part];
        if (end.status == failure::exit_after_failure && failed_write(report)) {
            files_.clear();
            if (part > 0) return temporary_folder_failed("No space left on device");
            return output_failed(os::standard_output_reader_gone() ? "Broken pipe"
                                                                   : "No space left on device");
        }
        if (part > 0) {
            os::SystemError error;
            if (!files_[part].append_to_standard_output(error)) return own_output_failed(error);
        }
        files_.clear();
        pass_on_report(report, summary_, said_);
        if (end.status != failure::exit_after_failure) {
            const std::string how = end.interruption != 0
                                        ? "was ended by signal " + std::to_string(end.interruption)
                                        : "ended with status " + std::to_string(end.status);
            say({"part ", part_name(part + 1, parts_), " ", how});
        }
        return failure::exit_after_failure;
    }

    std::int64_t part_size(std::uint64_t part) const {
        const kestran::RecordRange range = kestran::part_records({part + 1, parts_}, records_);
        return range.end - range.first;
    }

    // The rows a part has written so far (parts 2 to N, which write into their files).
    void count_lines(std::uint64_t part) {
        const std::int64_t size = files_[part].size();
        char bytes[1 << 16];
        while (size > seen_bytes_[part]) {
            const std::int64_t got =
                files_[part].read_at(static_cast<std::uint64_t>(seen_bytes_[part]), bytes,
                                     static_cast<std::size_t>(std::min<std::int64_t>(
                                         size - seen_bytes_[part], sizeof bytes)));
            if (got <= 0) break;
            lines_[part] += std::count(bytes, bytes + got, '\n');
            seen_bytes_[part] += got;
        }
    }

    // Rows written by all parts: counted in the files of parts 2 to N; part 1, which writes
    // straight to standard output, is taken to be as far along as the others on average.
    std::int64_t rows_done(std::uint64_t parts_out) {
        std::int64_t rows = 0;
        double fraction = 0;
        for (std::uint64_t k = 1; k < parts_; ++k) {
            if (k >= parts_out && files_[k].is_open()) count_lines(k);
            rows += lines_[k];
            fraction += part_size(k) > 0
                            ? static_cast<double>(lines_[k]) / static_cast<double>(part_size(k))
                            : 1;
        }
        const std::int64_t first = part_size(0);
        rows += parts_out > 0 ? first
                              : static_cast<std::int64_t>(static_cast<double>(first) * fraction /
                                                          static_cast<double>(parts_ - 1));
        return rows;
    }

    PathText kestran_;
    std::vector<PathText> options_;
    PathText star_;
    std::uint64_t parts_;
    std::int64_t records_;
    std::vector<os::ScratchFile> files_;  // the rows of parts 2 to N until their turn
    std::vector<std::int64_t> lines_;
    std::vector<std::int64_t> seen_bytes_;
    std::vector<std::optional<os::ProgramEnd>> ends_;
    os::ProgramGroup group_;
    std::optional<kestran::ProgressMeter> meter_;
    Summary summary_;
    std::set<std::string> said_;
};

#if !defined(_WIN32)
// The parts on other machines, through GNU parallel: every argument a word of its own (-q),
// the paths in the environment (--env carries them over ssh), never inside command text; each
// part runs in this working directory (the same path there), so that it finds TESKAR_RV.data
// as here. The one script is fixed text.
// GNU parallel keeps the parts' outputs in order, but it also passes on the parts after a
// failed one; so each part's rows stand between a start line (\1 and its number) and an end
// line (\2 and kestran's status), which no CSV line can begin with, and the rows go out only
// up to the first part, in file order, that failed or never started.
constexpr const char* remote_part =
    "printf '\\001%s\\n' \"$1\"; shift; "
    "cd -- \"$KESTRAN_PARALLEL_DIR\" || exit 217; "
    "if [ -n \"${KESTRAN_PARALLEL_RV:-}\" ]; then set -- --rv \"$KESTRAN_PARALLEL_RV\" \"$@\"; fi; "
    "kestran \"$@\" -- \"$KESTRAN_PARALLEL_STAR\"; status=$?; "
    "printf '\\002%s\\n' \"$status\"; exit \"$status\"";

// The rows of the parts in `collected`, in order, up to the first part that failed or never
// started; false when standard output refused (`error`). `complete` tells whether every part
// ended with status 0.
bool write_parts_in_order(const os::ScratchFile& collected, std::uint64_t parts, bool& complete,
                          os::SystemError& error) {
    std::uint64_t expected = 1;
    bool in_part = false;
    bool stopped = false;
    std::string line;
    std::string out;
    const auto flush = [&] {
        if (!out.empty() &&
            !os::write_bytes(os::Channel::standard_output, out.data(), out.size())) {
            error = os::last_system_error();
            return false;
        }
        out.clear();
        return true;
    };
    const auto take = [&](const std::string& text) {
        if (stopped) return;
        if (!text.empty() && text.front() == '\001') {
            // A part that never started (its host unreachable) leaves no start line.
            stopped = text.substr(1, text.size() - 2) != std::to_string(expected);
            in_part = !stopped;
        } else if (!text.empty() && text.front() == '\002') {
            stopped = text.substr(1, text.size() - 2) != "0";
            in_part = false;
            if (!stopped) ++expected;
        } else if (in_part) {
            out += text;
        }
    };
    char block[65536];
    for (std::uint64_t offset = 0;;) {
        const std::int64_t got = collected.read_at(offset, block, sizeof block);
        if (got <= 0) break;
        offset += static_cast<std::uint64_t>(got);
        for (std::int64_t i = 0; i < got; ++i) {
            line += block[i];
            if (block[i] != '\n') continue;
            take(line);
            line.clear();
        }
        if (out.size() >= sizeof block && !flush()) return false;
    }
    complete = !stopped && expected == parts + 1;
    return flush();
}

int run_over_ssh(const Request& request, std::uint64_t parts, std::uint64_t jobs) {
    const std::optional<PathText> parallel = os::find_program("parallel");
    if (!parallel) {
        say({"hosts are reached through GNU parallel, which is not installed (package parallel)"});
        return failure::exit_usage;
    }
    std::error_code error;
    const std::string star = std::filesystem::absolute(request.star, error).string();
    const std::string here = std::filesystem::current_path(error).string();
    if (error) {
        say({"cannot tell the working directory: ", error.message()});
        return failure::exit_after_failure;
    }
    ::setenv("KESTRAN_PARALLEL_STAR", star.c_str(), 1);
    ::setenv("KESTRAN_PARALLEL_DIR", here.c_str(), 1);
    if (request.rv)
        ::setenv("KESTRAN_PARALLEL_RV", std::filesystem::absolute(*request.rv, error).c_str(), 1);
    else
        ::setenv("KESTRAN_PARALLEL_RV", "", 1);
    std::vector<PathText> arguments{*parallel, "--will-cite", "-k",     "-q",
                                    "--halt",  "soon,fail=1", "--jobs", std::to_string(jobs)};
    arguments.insert(arguments.end(), request.sshlogin.begin(), request.sshlogin.end());
    arguments.insert(arguments.end(),
                     {"--env", "KESTRAN_PARALLEL_STAR", "--env", "KESTRAN_PARALLEL_DIR", "--env",
                      "KESTRAN_PARALLEL_RV", "sh", "-c", remote_part, "kestran-part", "{}",
                      "--part", "{}/" + std::to_string(parts), ":::"});
    for (std::uint64_t k = 1; k <= parts; ++k) arguments.push_back(std::to_string(k));
    os::SystemError scratch_error;
    const os::ScratchFile collected = os::ScratchFile::create(scratch_error);
    if (!collected.is_open()) {
        say({"cannot keep the parts' rows in ", os::text_of_path(os::temporary_folder()), ": ",
             os::error_text_of(scratch_error)});
        return failure::exit_after_failure;
    }
    os::ProgramGroup group;
    os::SystemError start_error;
    if (group.start(*parallel, arguments, &collected, start_error) < 0) {
        say({"cannot start GNU parallel: ", os::error_text_of(start_error)});
        return failure::exit_after_failure;
    }
    while (true) {
        const os::ProgramGroup::Event event = group.wait(-1);
        if (event.kind == os::ProgramGroup::Event::Kind::interrupted) {
            group.end_all();
            os::end_by_interruption(event.interruption);
        }
        if (event.kind != os::ProgramGroup::Event::Kind::ended) continue;
        bool complete = false;
        os::SystemError output_error;
        if (!write_parts_in_order(collected, parts, complete, output_error))
            return output_failed(os::standard_output_reader_gone()
                                     ? "Broken pipe"
                                     : os::error_text_of(output_error));
        const std::string& report = group.error_text(0);
        os::write_bytes(os::Channel::standard_error, report.data(), report.size());
        if (complete && event.end.status == 0) return failure::exit_success;
        if (event.end.status != 0 && event.end.status != failure::exit_after_failure)
            say({"GNU parallel ended with status ", std::to_string(event.end.status)});
        return failure::exit_after_failure;
    }
}
#endif

std::uint64_t cores() {
    // As nproc counts them: OMP_NUM_THREADS first, where it is set.
    const char* threads = std::getenv("OMP_NUM_THREADS");
    if (threads != nullptr) {
        if (const auto count = whole_number(threads, 6)) return *count;
    }
    return static_cast<std::uint64_t>(std::max(1, os::processor_count()));
}

int run(int argc, char** argv) {
    os::prepare_process();
    Request request;
    if (const auto ending = read_request(os::command_line_arguments(argc, argv), request))
        return *ending;

    std::uint64_t min_part = default_min_part_records;
    if (const char* setting = std::getenv("KESTRAN_PARALLEL_MIN_PART");
        setting != nullptr && *setting != '\0') {
        const auto value = whole_number(setting, 10);
        if (!value)
            return usage_error({"KESTRAN_PARALLEL_MIN_PART must be a whole number above 0"});
        min_part = *value;
    }
    const std::optional<PathText> kestran = os::find_program("kestran");
    if (!kestran) {
        say({"kestran is neither beside this program nor on PATH"});
        return failure::exit_usage;
    }
    std::vector<PathText> options;
    if (request.rv) options = {from_ascii("--rv"), *request.rv};
    // One kestran: it answers for itself a path that names no file, a missing RV file, a
    // stream, and a file too small for parts.
    const auto whole_run = [&] {
        std::vector<PathText> arguments{*kestran};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {from_ascii("--"), request.star});
        os::replace_process(*kestran, arguments);
        say({"cannot start ", os::text_of_path(*kestran), ": ",
             os::error_text_of(os::last_system_error())});
        return failure::exit_after_failure;
    };
    const bool stream = request.star == from_ascii("-") || !os::names_regular_file(request.star);
    if (stream || (request.rv && !os::names_regular_file(*request.rv))) return whole_run();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(request.star, error);
    if (error) return whole_run();
    const std::uint64_t records = size / kestran::records::star_record_size;
    const std::uint64_t jobs = request.jobs.value_or(cores());
    // On this machine, jobs beyond its cores only add parts; with hosts, JOBS on each.
    std::uint64_t parts = request.sshlogin.empty()
                              ? std::min({jobs, cores(), most_local_parts})
                              : jobs * static_cast<std::uint64_t>(request.hosts);
    parts = std::min(parts, records / min_part);
    if (parts < 2) return whole_run();
#if !defined(_WIN32)
    if (!request.sshlogin.empty()) return run_over_ssh(request, parts, jobs);
#endif
    LocalRun local(*kestran, options, request.star, parts, static_cast<std::int64_t>(records));
    return local.run();
}

}  // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
