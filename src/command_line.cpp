/*
 * Turns the argument list into one CommandLine: the scanner splits the arguments into words by the
 * options table, and a single loop stores each word's meaning. The first word that cannot be taken
 * ends the loop with a CommandLine that carries only an error, so callers must test error before
 * request. Rules that join several options wait until the loop is over, because options may come
 * in any order.
 */
#include "command_line.h"

#include <charconv>
#include <span>
#include <string_view>

#include "messages.h"

namespace kestran {
namespace {

// The option is widened to the platform's path characters, so the argument itself is never
// converted for the comparison.
bool is(const os::PathText& argument, std::string_view option) {
    return argument == os::path_text_from_ascii(option);
}

template <std::size_t n>
bool is_one_of(const os::PathText& argument, const std::string_view (&options)[n]) {
    for (std::string_view option : options)
        if (is(argument, option)) return true;
    return false;
}

// The options kestran takes, and the table the scanner reads them by.
enum Option : int { help, version, quiet, strict, warnings, check_rv, rv, part, jobs, progress };

// Of a short option only the letter is stored, the character after the dash; 0 marks an option
// without one. The ids are the Option values that the switch in read_command_line casts back to.
constexpr OptionSpec options[] = {
    {help_options[0], help_options[1][1], OptionValue::none, help},
#if defined(_WIN32)
    {help_options[2], 0, OptionValue::none, help},
#endif
    {version_options[0], version_options[1][1], OptionValue::none, version},
    {quiet_options[0], quiet_options[1][1], OptionValue::none, quiet},
    {strict_option, 0, OptionValue::none, strict},
    {warnings_option, 0, OptionValue::joined_only, warnings},
    {check_rv_option, 0, OptionValue::joined_only, check_rv},
    {rv_option, 0, OptionValue::required, rv},
    {part_option, 0, OptionValue::required, part},
    {jobs_options[0], jobs_options[1][1], OptionValue::required, jobs},
    {progress_option, 0, OptionValue::none, progress},
};

// Its long name, as the texts of a refusal give it.
std::string_view option_name(int id) {
    for (const OptionSpec& option : options)
        if (option.id == id) return option.name;
    return {};
}

// A whole number of decimal digits alone, no sign or blank.
std::optional<std::uint64_t> whole_number(std::string_view digits) {
    std::uint64_t value = 0;
    // Emptiness is tested first because front() needs a character. The later test refuses both a
    // number too large for 64 bits and trailing characters, so "12x" gives nothing.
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

// Cut at the first slash: "3/8" gives part 3 of 8, "9/8" fails because K exceeds N, and "1/2/3"
// fails because "2/3" is not a whole number.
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

// The span views a table of static storage, so it stays valid for the whole run.
std::span<const OptionSpec> kestran_options() {
    return options;
}

CommandLine read_command_line(const std::vector<os::PathText>& arguments,
                              bool (*names_file)(const os::PathText&)) {
    using Kind = ScannedWord<os::PathChar>::Kind;
    CommandLine line;
    // No arguments at all leave Request::usage without an error; options without a star file are
    // refused at the end instead.
    if (arguments.empty()) return line;
    line.request = Request::convert;
    OptionScanner<os::PathChar> scanner(options, arguments);
    for (ScannedWord<os::PathChar> word; scanner.next(word);) {
        if (word.kind == Kind::options_end) continue;
        if (word.kind == Kind::unknown) {
            // A name that looks like an option kestran does not know is still a star file
            // when it names one.
            if (!names_file(arguments[word.argument]))
                return refused({usage_error_texts.unknown_option, quoted(word.text),
                                usage_error_texts.option_like_file});
            // The operand is the whole argument as typed, not the piece the scanner reported; it
            // then takes the operand path below.
            word.text = arguments[word.argument];
        }
        if (word.kind == Kind::operand || word.kind == Kind::unknown) {
            if (line.operand) return refused({usage_error_texts.extra_operand, quoted(word.text)});
            line.operand = word.text;
            continue;
        }
        // --warnings may reach this point without a value, since its table row takes one only when
        // joined. Refusing that here lets the cases below dereference word.value; --check-rv alone
        // may lack one and tests for it.
        if (word.kind == Kind::missing_value || (word.id == warnings && !word.value))
            return refused({option_name(word.id), usage_error_texts.needs_value});
        switch (static_cast<Option>(word.id)) {
            case help:
                line.request = Request::help;
                // Returns at once, so words after it are not examined: "--help --jobs=x" gives the
                // help, while "--jobs=x --help" is refused.
                return line;
            case version:
                line.request = Request::version;
                return line;
            case quiet:
                line.warnings.quiet = true;
                break;
            case strict:
                line.warnings.strict = true;
                break;
            case progress:
                line.progress = true;
                break;
            case warnings:
                if (!is_one_of(*word.value, warnings_forms))
                    return refused({usage_error_texts.malformed_warnings, quoted(*word.value)});
                // Assigned rather than only set, so the last --warnings decides.
                line.warnings.tagged = is(*word.value, warnings_forms[1]);
                break;
            case check_rv:
                line.request = Request::check_rv;
                // --check-rv=FILE: the RV file to check, as an operand.
                if (word.value) {
                    // The joined file shares the one operand slot, so a file given both ways is
                    // refused in either order.
                    if (line.operand)
                        return refused({usage_error_texts.extra_operand, quoted(*word.value)});
                    line.operand = *word.value;
                }
                break;
            case jobs:
                line.jobs = whole_number(os::text_of_path(*word.value));
                // Only a malformed number is refused: 0 is a value here, distinct from no --jobs
                // at all.
                if (!line.jobs)
                    return refused({usage_error_texts.malformed_jobs, quoted(*word.value)});
                break;
            case rv:
                line.rv_path = *word.value;
                break;
            case part:
                line.part = star_part(os::text_of_path(*word.value));
                if (!line.part)
                    return refused({usage_error_texts.malformed_part, quoted(*word.value)});
                break;
        }
    }
    // Checked after the loop so that "--part 1/2 --check-rv" and the reverse order are refused
    // alike.
    if (line.request == Request::check_rv) {
        if (line.part) return refused({usage_error_texts.part_with_check_rv});
        if (line.jobs) return refused({usage_error_texts.jobs_with_check_rv});
        // An operand wins over --rv as the file to check. With neither, operand stays empty and
        // run_conversion falls back to rv_file_name.
        if (!line.operand && line.rv_path) line.operand = line.rv_path;
        return line;
    }
    if (!line.operand) return refused({usage_error_texts.no_star_file});
    return line;
}

}  // namespace kestran
