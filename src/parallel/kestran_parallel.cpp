// kestran-parallel: converts a star file on several cores or machines, the same bytes as
// kestran. This front takes the arguments, sizes the file and either becomes one kestran
// (a file too small to gain from parts, JOBS 1 on this machine, a path that is no regular
// file) or starts the script that runs the parts with GNU parallel. A file too small for parts
// thus costs one program start more than kestran (about 2 ms), where a shell and a size lookup
// cost about a third of kestran's time on 10,000 stars.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "records/star_record.h"

namespace {

namespace fs = std::filesystem;

// Parts sized to pay. Measured on a 2-core machine busy with other work (load about 9), GNU
// parallel 20221122: one more part costs about 90 ms of processor time (a job of GNU parallel
// about 40 ms; its bash, the copy of the part and a kestran start about 50 ms), while kestran
// spends about 2.1 us per row: the break-even lies near 40,000 records there (lower on a quiet
// machine), and GNU parallel's own start costs 0.3 to 0.8 s. Parts of at least 250,000
// records keep a part's start small against its work, and a file of fewer than two such
// parts converts with one kestran, so that the command is never much slower than kestran.
constexpr std::uint64_t min_part_records = 250000;
// GNU parallel takes about 0.25 s from its start to its first job on such a machine (quiet),
// while kestran converts about 100,000 records; the first part, run directly from the start,
// takes that many records more than the others so that all parts end together.
constexpr std::uint64_t lead_records = 100000;

constexpr std::string_view usage =
    "usage: kestran-parallel [-S HOSTS | --sshloginfile FILE] [--] STARFILE [JOBS] > catalogue.csv";

// Why, in pieces, then the usage: status 2.
[[noreturn]] void die_usage(std::initializer_list<std::string_view> why) {
    std::string text = "kestran-parallel: ";
    for (const std::string_view piece : why) text += piece;
    text.append("\n").append(usage).append("\n");
    std::fputs(text.c_str(), stderr);
    std::exit(2);
}

// A tuning setting from the environment: unset or empty is the default; anything else must
// match its pattern.
std::uint64_t setting(const char* name, std::uint64_t fallback, const std::regex& pattern,
                      std::string_view rule) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    if (!std::regex_match(text, pattern)) die_usage({name, " must be ", rule});
    return std::stoull(text);
}

// GNU parallel's list: sshlogins separated by commas (one line; a last empty one is none).
int hosts_in_list(std::string list) {
    list = list.substr(0, list.find('\n'));
    if (list.empty()) return 0;
    if (list.back() == ',') list.pop_back();
    int hosts = 1;
    for (char c : list) hosts += c == ',' ? 1 : 0;
    return hosts;
}

// GNU parallel's login file: one sshlogin per line, blank lines and # comments aside.
int hosts_in_file(const fs::path& file) {
    std::ifstream in(file);
    int hosts = 0;
    for (std::string line; std::getline(in, line);) hosts += line.empty() || line[0] == '#' ? 0 : 1;
    return hosts;
}

// Absolute, as the script runs in a folder of its own; a path that cannot be completed (the
// working directory gone) stays as given, and fails where it is used.
fs::path absolute_or_as_given(const fs::path& path) {
    std::error_code error;
    fs::path whole = fs::absolute(path, error);
    return error ? path : whole;
}

bool executable_file(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored) && ::access(path.c_str(), X_OK) == 0;
}

// The kestran beside this program (its real folder, unless unknown), else the first on PATH.
std::optional<fs::path> find_kestran(const fs::path& here) {
    if (!here.empty() && executable_file(here / "kestran")) return here / "kestran";
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    // An empty entry is the working directory, as for every PATH lookup.
    std::string_view dirs = path;
    while (true) {
        const auto colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / "kestran";
        if (executable_file(candidate)) return absolute_or_as_given(candidate);
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

// The script that runs the parts: installed in libexec, or beside this program in the build.
std::optional<fs::path> find_script(const fs::path& here) {
    if (here.empty()) return std::nullopt;
    for (const fs::path& candidate : {here / KESTRAN_LIBEXEC_FROM_BIN / "kestran/kestran-parallel",
                                      here / "libexec/kestran/kestran-parallel"}) {
        if (executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

[[noreturn]] void run(const fs::path& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    std::fprintf(stderr, "kestran-parallel: cannot start %s: %s\n", program.c_str(),
                 std::strerror(errno));
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> sshlogin;  // GNU parallel's arguments naming the hosts
    int hosts = 0;
    std::size_t next = 0;
    for (; next < args.size(); ++next) {
        const std::string& arg = args[next];
        if (arg == "-h" || arg == "--help") {
            std::printf("%.*s\n", static_cast<int>(usage.size()), usage.data());
            return 0;
        }
        if (arg == "-S" || arg == "--sshlogin") {
            if (next + 1 == args.size()) die_usage({arg, " needs a list of hosts"});
            hosts += hosts_in_list(args[++next]);
            sshlogin.insert(sshlogin.end(), {"--sshlogin", args[next]});
        } else if (arg == "--sshloginfile" || arg == "--slf") {
            if (next + 1 == args.size()) die_usage({arg, " needs a file"});
            const std::string& file = args[++next];
            std::error_code ignored;
            if (!fs::is_regular_file(file, ignored) || ::access(file.c_str(), R_OK) != 0) {
                die_usage({"no readable hosts file: ", file});
            }
            hosts += hosts_in_file(file);
            sshlogin.insert(sshlogin.end(),
                            {"--sshloginfile", absolute_or_as_given(file).string()});
        } else if (arg == "--") {
            ++next;
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            die_usage({"unknown option ", arg, " (a star file named so: ./", arg, ")"});
        } else {
            break;
        }
    }
    const std::size_t operands = args.size() - next;
    if (operands < 1 || operands > 2) die_usage({"one star file and at most a number of jobs"});
    std::string star = args[next];
    // JOBS by default: one per core, counted by the script once the file is large enough.
    std::string jobs;
    if (operands == 2) {
        jobs = args[next + 1];
        if (!std::regex_match(jobs, std::regex("[1-9][0-9]{0,5}"))) {
            die_usage({"JOBS must be a whole number above 0, not '", jobs, "'"});
        }
    }
    if (!sshlogin.empty() && hosts == 0) die_usage({"no host given"});
    const std::uint64_t min_part = setting("KESTRAN_PARALLEL_MIN_PART", min_part_records,
                                           std::regex("[1-9][0-9]{0,9}"), "a whole number above 0");
    const std::uint64_t lead = setting("KESTRAN_PARALLEL_LEAD", lead_records,
                                       std::regex("0|[1-9][0-9]{0,9}"), "a whole number");
    // A name kestran could take for something else than a path stays a path.
    if (star.starts_with('-')) star = "./" + star;

    std::error_code error;
    const fs::path here = fs::read_symlink("/proc/self/exe", error).parent_path();
    const std::optional<fs::path> kestran = find_kestran(here);
    if (!kestran) {
        std::fputs("kestran-parallel: kestran is neither beside this program nor on PATH\n",
                   stderr);
        return 2;
    }

    // Parts: at least two of the minimum, else one kestran run.
    const bool regular = fs::is_regular_file(star, error);
    const std::uint64_t records =
        regular ? fs::file_size(star, error) / kestran::records::star_record_size : 0;
    if (!regular || error || (jobs == "1" && sshlogin.empty()) || records < 2 * min_part) {
        run(*kestran, {kestran->string(), star});
    }
    const std::optional<fs::path> script = find_script(here);
    if (!script) {
        std::fputs("kestran-parallel: its script is neither in libexec/kestran nor beside it\n",
                   stderr);
        return 2;
    }
    std::vector<std::string> plan{"kestran-parallel",
                                  absolute_or_as_given(star).string(),
                                  kestran->string(),
                                  std::to_string(records),
                                  std::to_string(kestran::records::star_record_size),
                                  std::to_string(min_part),
                                  std::to_string(lead),
                                  jobs,
                                  std::to_string(hosts)};
    plan.insert(plan.end(), sshlogin.begin(), sshlogin.end());
    run(*script, plan);
}
