#pragma once
// What the command line asks of kestran, read in one place: the request, its one operand and
// the options that shape a conversion. A command line that cannot be taken gives one line
// that says why, and the run does nothing else.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "option_scan.h"
#include "os/system.h"
#include "part_records.h"
#include "warnings.h"

namespace kestran {

enum class Request { usage, help, version, check_rv, convert };

struct CommandLine {
    Request request = Request::usage;
    // The star file, or the RV file that --check-rv checks; "-" is standard input.
    std::optional<os::PathText> operand;
    std::optional<os::PathText> rv_path;  // --rv FILE
    std::optional<StarPart> part;         // --part K/N
    // --jobs N: threads wished for; 0 is one per core. A wish: a stream is converted as a
    // plain run, and threads or memory the system refuses mean fewer.
    std::optional<std::uint64_t> jobs;
    WarningOptions warnings;  // -q, --quiet; --strict; --warnings=tagged
    // --progress: the meter drawn even where standard error is no terminal, as lines.
    bool progress = false;
    // Not empty when the command line cannot be taken: why, in one line.
    std::string error;
};

// `names_file` tells whether an argument names an existing file: a name that looks like an
// option kestran does not know is still a star file when it names one.
CommandLine read_command_line(const std::vector<os::PathText>& arguments,
                              bool (*names_file)(const os::PathText&));

// kestran's options, for kestran-parallel to take as kestran takes them.
std::span<const OptionSpec> kestran_options();

// The one line of a command line kestran cannot take: the program, why (in pieces), and
// where the usage is.
std::string usage_error_line(std::initializer_list<std::string_view> why);

// The largest N of --part K/N: floor(K*R/N) is then exact in 64 bits.
inline constexpr std::uint64_t most_parts = 4294967295u;

// The most threads --jobs N starts, whatever N asks: each holds two blocks' buffers.
inline constexpr std::uint64_t most_jobs = 1024;

}  // namespace kestran
