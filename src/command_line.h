#pragma once
// What the command line asks of kestran, read in one place: the request, its one operand and
// the options that shape a conversion. A command line that cannot be taken gives one line
// that says why, and the run does nothing else.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/system.h"
#include "warnings.h"

namespace kestran {

// Part K of N of a star file (--part K/N), numbered from 1.
struct StarPart {
    std::uint64_t number = 1;
    std::uint64_t count = 1;
};

// The records [first, end) of a part of a file of `records` whole records: part K holds
// records floor((K-1)R/N) up to floor(KR/N), so the parts in order cover the file once.
struct RecordRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
};
RecordRange part_records(StarPart part, std::int64_t records);

enum class Request { usage, help, version, check_rv, convert };

struct CommandLine {
    Request request = Request::usage;
    // The star file, or the RV file that --check-rv checks; "-" is standard input.
    std::optional<os::PathText> operand;
    std::optional<os::PathText> rv_path;  // --rv FILE
    std::optional<StarPart> part;         // --part K/N
    // --jobs N: threads wished for; 0 is one per core. A wish: a file too small to be cut, or
    // a stream, is converted by one.
    std::optional<std::uint64_t> jobs;
    WarningOptions warnings;  // -q, --quiet; --strict; --warnings=tagged
    // Not empty when the command line cannot be taken: why, in one line.
    std::string error;
};

// `names_file` tells whether an argument names an existing file: a name that looks like an
// option kestran does not know is still a star file when it names one.
CommandLine read_command_line(const std::vector<os::PathText>& arguments,
                              bool (*names_file)(const os::PathText&));

// The one line of a command line kestran cannot take: the program, why (in pieces), and
// where the usage is.
std::string usage_error_line(std::initializer_list<std::string_view> why);

// The largest N of --part K/N: floor(K*R/N) is then exact in 64 bits.
inline constexpr std::uint64_t most_parts = 4294967295u;

// The most threads --jobs N starts, whatever N asks: each holds buffers and a file.
inline constexpr std::uint64_t most_jobs = 1024;

}  // namespace kestran
