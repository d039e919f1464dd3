#pragma once
// The failure report written to standard error when a run fails.
#include <array>
#include <cstdint>
#include <string_view>

#include "failure/failure_code.h"
#include "failure/failure_site.h"
#include "os/system.h"

namespace kestran::failure {

inline constexpr std::string_view in_out_error_class = "EInOutError";
inline constexpr std::string_view out_of_memory_class = "EOutOfMemory";
inline constexpr std::string_view out_of_memory_message = "Out of memory";

// One line of the report, its CR LF included. Sized for the longest line, the class and
// message line.
using ReportLine = std::array<char, 96>;

std::string_view format_first_line(std::uintptr_t address, ReportLine& line);
std::string_view format_class_line(std::string_view class_name, std::string_view message,
                                   ReportLine& line);
std::string_view format_backtrace_line(std::uintptr_t address, ReportLine& line);

// Writes the report to `channel` a line at a time, each line out as soon as it is made.
// A line that cannot be written is lost; the report goes on, so the run still ends.
void write_failure_report(os::Channel channel, std::string_view class_name,
                          std::string_view message, const FailureSite& site);

}  // namespace kestran::failure
