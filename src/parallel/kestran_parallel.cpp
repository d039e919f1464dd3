// kestran-parallel [--rv RVFILE] [--] STARFILE [JOBS]: `kestran --jobs JOBS STARFILE` under
// the command line this name has always taken (JOBS one per core when left out); --help and
// --version answer as kestran-parallel. Other machines are the engines' to reach, each running
// `kestran --part K/N`: the host options of old are refused with a pointer to the guide.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.h"
#include "conversion_run.h"
#include "failure/exit_status.h"
#include "failure/run_guard.h"
#include "failure/standard_error.h"
#include "messages.h"
#include "os/system.h"
#include "output/standard_output.h"
#include "version.h"

namespace kestran {
namespace {

bool is(const os::PathText& argument, std::string_view text) {
    return argument == os::path_text_from_ascii(text);
}

bool names_hosts(const os::PathText& argument) {
    for (std::string_view option : parallel_texts.host_options)
        if (is(argument, option) ||
            argument.starts_with(os::path_text_from_ascii(std::string(option) + "=")))
            return true;
    return false;
}

// Options of kestran's own that take their value as the next argument.
bool takes_value(const os::PathText& argument) {
    return is(argument, rv_option) || is(argument, part_option) || is(argument, jobs_options[0]) ||
           is(argument, jobs_options[1]);
}

// Turns kestran-parallel's command line into kestran's, in place; 0, or the status of a
// refusal.
int as_kestran_arguments(std::vector<os::PathText>& given) {
    std::vector<os::PathText> arguments;
    int operands = 0;
    bool options_end = false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const os::PathText& argument = given[i];
        const bool option_like =
            !options_end && argument.size() > 1 && argument.front() == os::PathChar('-');
        if (option_like && names_hosts(argument)) {
            failure::write_error_line(parallel_texts.hosts_gone);
            return failure::exit_usage;
        }
        if (option_like && is(argument, options_end_marker)) options_end = true;
        if (!option_like && ++operands == 2) {
            // The second operand is JOBS: a second star file is no number of jobs.
            if (argument.empty() || argument.find_first_not_of(os::path_text_from_ascii(
                                        "0123456789")) != os::PathText::npos) {
                failure::write_error_line(std::string(parallel_texts.malformed_jobs) + "'" +
                                          os::text_of_path(argument) + "'" +
                                          std::string(parallel_texts.see_help));
                return failure::exit_usage;
            }
            arguments.insert(arguments.begin(),
                             {os::path_text_from_ascii(jobs_options[0]), argument});
            continue;
        }
        arguments.push_back(argument);
        if (option_like && takes_value(argument) && i + 1 < given.size())
            arguments.push_back(given[++i]);
    }
    if (operands < 2)
        arguments.insert(arguments.begin(), {os::path_text_from_ascii(jobs_options[0]),
                                             os::path_text_from_ascii("0")});
    given = std::move(arguments);
    return failure::exit_success;
}

void write_line(std::string_view line) {
    output::StandardOutput& out = output::standard_output();
    out.put(line);
    out.end_line();
}

// What --help or --version asks, before the options' end; else nothing.
std::optional<Request> own_request(const std::vector<os::PathText>& given) {
    for (const os::PathText& argument : given) {
        if (is(argument, options_end_marker)) break;
        for (std::string_view option : help_options)
            if (is(argument, option)) return Request::help;
        for (std::string_view option : version_options)
            if (is(argument, option)) return Request::version;
    }
    return std::nullopt;
}

int run_parallel(const std::vector<os::PathText>& given) {
    if (const auto request = own_request(given)) {
        if (*request == Request::version) {
            write_line(std::string(parallel_texts.name) + " " + std::string(version_number));
            return failure::exit_success;
        }
        for (std::string_view line : parallel_texts.usage_lines) write_line(line);
        return failure::exit_success;
    }
    std::vector<os::PathText> arguments = given;
    if (const int status = as_kestran_arguments(arguments); status != failure::exit_success)
        return status;
    return run_conversion(arguments);
}

}  // namespace
}  // namespace kestran

int main(int argc, char** argv) {
    return kestran::failure::run_and_report_failure(kestran::run_parallel, argc, argv);
}
