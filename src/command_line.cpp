#include "command_line.h"

#include <charconv>
#include <string_view>

#include "messages.h"

namespace kestran {
namespace {

bool is(const os::PathText& argument, std::string_view option) {
    return argument == os::path_text_from_ascii(option);
}

template <std::size_t n>
bool is_one_of(const os::PathText& argument, const std::string_view (&options)[n]) {
    for (std::string_view option : options)
        if (is(argument, option)) return true;
    return false;
}

// "--part=3/8" gives "3/8" for "--part"; nothing when the argument is not of that form.
std::optional<os::PathText> joined_value(const os::PathText& argument, std::string_view option) {
    const os::PathText prefix = os::path_text_from_ascii(option) + os::PathChar('=');
    if (argument.size() < prefix.size() || argument.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return argument.substr(prefix.size());
}

// "-j2" gives "2" for "-j", as the short options of make and xz take their value; the value
// starts with a digit, so "-jx" stays an unknown option (or a file of that name).
std::optional<os::PathText> attached_value(const os::PathText& argument, std::string_view option) {
    const os::PathText prefix = os::path_text_from_ascii(option);
    if (argument.size() <= prefix.size() || argument.compare(0, prefix.size(), prefix) != 0 ||
        argument[prefix.size()] < os::PathChar('0') || argument[prefix.size()] > os::PathChar('9'))
        return std::nullopt;
    return argument.substr(prefix.size());
}

// A whole number of decimal digits alone, no sign or blank.
std::optional<std::uint64_t> whole_number(std::string_view digits) {
    std::uint64_t value = 0;
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Within 1 to most_parts.
std::optional<std::uint64_t> part_number(std::string_view digits) {
    const auto value = whole_number(digits);
    if (!value || *value < 1 || *value > most_parts) return std::nullopt;
    return value;
}

std::optional<StarPart> star_part(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto number = part_number(text.substr(0, slash));
    const auto count = part_number(text.substr(slash + 1));
    if (!number || !count || *number > *count) return std::nullopt;
    return StarPart{*number, *count};
}

std::string quoted(const os::PathText& argument) {
    std::string text(1, '\'');
    text.append(os::text_of_path(argument)).push_back('\'');
    return text;
}

CommandLine refused(std::initializer_list<std::string_view> why) {
    CommandLine line;
    line.error = usage_error_line(why);
    return line;
}

}  // namespace

std::string usage_error_line(std::initializer_list<std::string_view> why) {
    std::string line(usage_error_texts.program);
    for (std::string_view piece : why) line += piece;
    line += usage_error_texts.see_help;
    return line;
}

CommandLine read_command_line(const std::vector<os::PathText>& arguments,
                              bool (*names_file)(const os::PathText&)) {
    CommandLine line;
    if (arguments.empty()) return line;
    line.request = Request::convert;
    bool options_end = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const os::PathText& argument = arguments[i];
        const bool option_like =
            !options_end && argument.size() > 1 && argument.front() == os::PathChar('-');
        if (option_like && is(argument, options_end_marker)) {
            options_end = true;
            continue;
        }
        if (!options_end && is_one_of(argument, help_options)) {
            line.request = Request::help;
            return line;
        }
        if (option_like && is_one_of(argument, version_options)) {
            line.request = Request::version;
            return line;
        }
        if (option_like && is_one_of(argument, quiet_options)) {
            line.warnings.quiet = true;
            continue;
        }
        if (option_like && is(argument, strict_option)) {
            line.warnings.strict = true;
            continue;
        }
        if (option_like && is(argument, warnings_option))
            return refused({warnings_option, usage_error_texts.needs_value});
        if (const auto form = joined_value(argument, warnings_option); option_like && form) {
            if (!is_one_of(*form, warnings_forms))
                return refused({usage_error_texts.malformed_warnings, quoted(*form)});
            line.warnings.tagged = is(*form, warnings_forms[1]);
            continue;
        }
        if (option_like && is(argument, check_rv_option)) {
            line.request = Request::check_rv;
            continue;
        }
        // --check-rv=FILE: the RV file to check, as an operand.
        if (const auto checked = joined_value(argument, check_rv_option); option_like && checked) {
            line.request = Request::check_rv;
            if (line.operand) return refused({usage_error_texts.extra_operand, quoted(*checked)});
            line.operand = *checked;
            continue;
        }
        std::optional<os::PathText> rv_value = joined_value(argument, rv_option);
        std::optional<os::PathText> part_value = joined_value(argument, part_option);
        std::optional<os::PathText> jobs_value = joined_value(argument, jobs_options[0]);
        if (const auto attached = attached_value(argument, jobs_options[1]); attached)
            jobs_value = attached;
        const bool names_jobs = is_one_of(argument, jobs_options);
        if (option_like && (is(argument, rv_option) || is(argument, part_option) || names_jobs)) {
            if (i + 1 == arguments.size())
                return refused({names_jobs                ? jobs_options[0]
                                : is(argument, rv_option) ? rv_option
                                                          : part_option,
                                usage_error_texts.needs_value});
            (names_jobs                ? jobs_value
             : is(argument, rv_option) ? rv_value
                                       : part_value) = arguments[++i];
        }
        if (option_like && jobs_value) {
            line.jobs = whole_number(os::text_of_path(*jobs_value));
            if (!line.jobs) return refused({usage_error_texts.malformed_jobs, quoted(*jobs_value)});
            continue;
        }
        if (option_like && rv_value) {
            line.rv_path = *rv_value;
            continue;
        }
        if (option_like && part_value) {
            line.part = star_part(os::text_of_path(*part_value));
            if (!line.part) return refused({usage_error_texts.malformed_part, quoted(*part_value)});
            continue;
        }
        if (option_like && !names_file(argument))
            return refused({usage_error_texts.unknown_option, quoted(argument),
                            usage_error_texts.option_like_file});
        if (line.operand) return refused({usage_error_texts.extra_operand, quoted(argument)});
        line.operand = argument;
    }
    if (line.request == Request::check_rv) {
        if (line.part) return refused({usage_error_texts.part_with_check_rv});
        if (line.jobs) return refused({usage_error_texts.jobs_with_check_rv});
        if (!line.operand && line.rv_path) line.operand = line.rv_path;
        return line;
    }
    if (!line.operand) return refused({usage_error_texts.no_star_file});
    return line;
}

}  // namespace kestran
