#pragma once
// The exit statuses, named, and their meanings as the usage text gives them: all from the one
// list of exit_statuses.inc.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestran::failure {

#define KESTRAN_EXIT_STATUS(name, number, text) inline constexpr int name = number;
#define KESTRAN_EXIT_USAGE(text)
#define KESTRAN_EXIT_PAGE(text)
#include "failure/exit_statuses.inc"
#undef KESTRAN_EXIT_STATUS
#undef KESTRAN_EXIT_USAGE
#undef KESTRAN_EXIT_PAGE

// kestran --check-rv: the RV file is there but the lookup can miss some of its records. Said
// by the same status as a refused command line: nothing was converted either way.
inline constexpr int exit_unsound_rv_file = exit_usage;

// A line of exit_statuses.inc: a status with the first line of its meaning, a further line of
// that meaning, or what the manual page says beyond it.
enum class ExitLine : std::uint8_t { status, usage, page };

struct ExitStatusLine {
    ExitLine kind;
    int status;             // for ExitLine::status
    std::string_view name;  // for ExitLine::status: its constant's
    std::string_view text;
};

inline constexpr ExitStatusLine exit_status_lines[] = {
#define KESTRAN_EXIT_STATUS(name, number, text) {ExitLine::status, number, #name, text},
#define KESTRAN_EXIT_USAGE(text) {ExitLine::usage, 0, {}, text},
#define KESTRAN_EXIT_PAGE(text) {ExitLine::page, 0, {}, text},
#include "failure/exit_statuses.inc"
#undef KESTRAN_EXIT_STATUS
#undef KESTRAN_EXIT_USAGE
#undef KESTRAN_EXIT_PAGE
};

// Where the meanings start in the usage text, after "  217  ".
inline constexpr std::size_t exit_status_text_column = 7;

// A line of the usage text fits a terminal of 80 columns with room for the cursor.
static_assert([] {
    for (const ExitStatusLine& line : exit_status_lines)
        if (line.kind != ExitLine::page && exit_status_text_column + line.text.size() > 79)
            return false;
    return true;
}());

// The usage text's line for `line` ("  217  a file or ...", its further lines under the
// text), or nothing for what the manual page alone says.
inline std::string exit_status_usage_line(const ExitStatusLine& line) {
    std::string text(2, ' ');
    switch (line.kind) {
        case ExitLine::status:
            text += std::to_string(line.status);
            break;
        case ExitLine::usage:
            break;
        case ExitLine::page:
            return {};
    }
    text.resize(exit_status_text_column, ' ');
    text += line.text;
    return text;
}

}  // namespace kestran::failure
