// kestran-parallel [-q] [--rv RVFILE] [--] STARFILE [JOBS]: `kestran --jobs JOBS STARFILE` under
// the command line this name has always taken (JOBS one per core when left out); --help and
// --version answer as kestran-parallel. Other machines are the engines' to reach, each running
// `kestran --part K/N`: the host options of old are refused with a pointer to the guide.
#include <optional>
#include <span>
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
#include "option_scan.h"
#include "os/system.h"
#include "output/standard_output.h"
#include "version.h"

namespace kestran {
namespace {

using Word = ScannedWord<os::PathChar>;
using Kind = Word::Kind;

// The host options of old, by this id in the table: refused.
constexpr int host_option = -2;

// kestran's options, which kestran-parallel passes on, and the host options of old.
std::vector<OptionSpec> parallel_options() {
    const std::span<const OptionSpec> kestran = kestran_options();
    std::vector<OptionSpec> options(kestran.begin(), kestran.end());
    const auto& hosts = parallel_texts.host_options;
    options.push_back({hosts[1], hosts[0][1], OptionValue::required, host_option});
    for (std::string_view name : {hosts[2], hosts[3]})
        options.push_back({name, 0, OptionValue::required, host_option});
    return options;
}

// The option of `id` by its long name, as kestran is given it.
const OptionSpec& long_option(std::span<const OptionSpec> options, int id) {
    for (const OptionSpec& option : options)
        if (option.id == id && option.name.starts_with("--")) return option;
    return options.front();
}

// Turns kestran-parallel's command line into kestran's, in place; 0, or the status of a
// refusal. Each option goes on by its long name and its value in a word of its own, so
// that kestran reads what kestran-parallel read.
int as_kestran_arguments(std::vector<os::PathText>& given) {
    const std::vector<OptionSpec> options = parallel_options();
    std::vector<os::PathText> arguments;
    int operands = 0;
    OptionScanner<os::PathChar> scanner(options, given);
    for (Word word; scanner.next(word);) {
        if ((word.kind == Kind::option || word.kind == Kind::missing_value) &&
            word.id == host_option) {
            failure::write_error_line(parallel_texts.hosts_gone);
            return failure::exit_usage;
        }
        switch (word.kind) {
            case Kind::options_end:
                arguments.push_back(os::path_text_from_ascii(options_end_marker));
                break;
            case Kind::unknown:
                // kestran says what it is: an unknown option, or a file of that name.
                arguments.push_back(given[word.argument]);
                break;
            case Kind::missing_value:
            case Kind::option: {
                const OptionSpec& option = long_option(options, word.id);
                arguments.push_back(os::path_text_from_ascii(option.name));
                if (!word.value) break;
                if (option.value == OptionValue::joined_only)
                    arguments.back() += os::PathChar('=') + *word.value;
                else
                    arguments.push_back(*word.value);
                break;
            }
            case Kind::operand:
                if (++operands != 2) {
                    arguments.push_back(word.text);
                    break;
                }
                // The second operand is JOBS: a second star file is no number of jobs.
                if (word.text.empty() || word.text.find_first_not_of(os::path_text_from_ascii(
                                             "0123456789")) != os::PathText::npos) {
                    failure::write_error_line(std::string(parallel_texts.malformed_jobs) + "'" +
                                              os::text_of_path(word.text) + "'" +
                                              std::string(parallel_texts.see_help));
                    return failure::exit_usage;
                }
                arguments.insert(arguments.begin(),
                                 {os::path_text_from_ascii(jobs_options[0]), word.text});
                break;
        }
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

// What --help or --version asks, wherever it stands among the options; else nothing.
std::optional<Request> own_request(const std::vector<os::PathText>& given) {
    const std::vector<OptionSpec> options = parallel_options();
    OptionScanner<os::PathChar> scanner(options, given);
    for (Word word; scanner.next(word);) {
        if (word.kind != Kind::option) continue;
        const std::string_view name = long_option(options, word.id).name;
        if (name == help_options[0]) return Request::help;
        if (name == version_options[0]) return Request::version;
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
