#pragma once
// The converter's own texts, byte for byte; the é is the two UTF-8 bytes C3 A9.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestran {

inline constexpr std::string_view usage_lines[] = {
    "Usage : KESTRAN fichier.stbk",
    "Fournit le contenu d'un fichier .stbk en ASCII au format CSV, incluant les donn\xC3\xA9"
    "es de vitesse radiale si existantes dans le fichier TESKAR_RV.data.",
    "Gives content of a .stbk file in ASCII .csv format, including radial velocity data when "
    "exist in the TESKAR_RV.data file",
};

// What --help adds after the usage text, up to its exit statuses.
inline constexpr std::string_view help_lines[] = {
    "",
    "  kestran [-q] [--strict] [--progress] [--rv RVFILE] [--part K/N] [-j N] FILE",
    "                            FILE as CSV on standard output; - is standard input",
    "  --rv RVFILE               the RV file, instead of TESKAR_RV.data in the",
    "                            current directory",
    "  --part K/N                only part K of N of FILE (a regular file); parts",
    "                            1 to N one after the other give the whole catalogue",
    "  -j, --jobs N              the fast way: in blocks with N threads (0: one per",
    "                            core), the same bytes; without it each row is a",
    "                            write of its own, the format's rules to the letter",
    "  -q, --quiet               no warnings after the rows (failures stay)",
    "  --progress                the meter even where standard error is no",
    "                            terminal: a line every 10 s at most, for a log",
    "  --strict                  a warning ends the run with status 3; flagged stars",
    "                            without an RV file, or none of them found, warn too",
    "  --warnings=tagged         each warning with its kind, then the run's counts",
    "                            (for programs)",
    "  kestran --check-rv [FILE] check an RV file (TESKAR_RV.data by default, - for",
    "                            standard input) for what makes the lookup miss",
    "                            records",
#if defined(_WIN32)
    "  kestran -h | --help | /?  this text",
#else
    "  kestran -h | --help       this text",
#endif
    "  kestran -V | --version    the version",
    "",
    "Short options bundle (-qj0, -qj 2); a long option's value may follow an =",
    "(--rv=RVFILE). A pipe, FIFO or device is read to its end. A file named - is",
    "reached as ./-, one named like an option as ./--help or after --.",
    "Without --rv, the RV file TESKAR_RV.data is taken from the current directory.",
    "With --rv, the RV file is checked first, and what the lookup found is said on",
    "standard error after the rows.",
    "",
    "Exit status:",
};

// What --help says after the exit statuses (failure::exit_status_usage_line gives those).
inline constexpr std::string_view help_closing_lines[] = {
    "",
#if defined(_WIN32)
    // The ZIP holds no manual page reader: the page travels as plain text beside the program.
    "Reference: kestran.txt, beside kestran.exe in the ZIP",
#else
    "Manual page: man kestran",
#endif
};

#if defined(_WIN32)
inline constexpr std::string_view help_options[] = {"--help", "-h", "/?"};
#else
inline constexpr std::string_view help_options[] = {"--help", "-h"};
#endif
inline constexpr std::string_view version_options[] = {"--version", "-V"};
inline constexpr std::string_view check_rv_option = "--check-rv";
inline constexpr std::string_view rv_option = "--rv";
inline constexpr std::string_view part_option = "--part";
inline constexpr std::string_view jobs_options[] = {"--jobs", "-j"};
inline constexpr std::string_view quiet_options[] = {"--quiet", "-q"};
inline constexpr std::string_view strict_option = "--strict";
inline constexpr std::string_view warnings_option = "--warnings";
inline constexpr std::string_view warnings_forms[] = {"plain", "tagged"};  // its values
inline constexpr std::string_view progress_option = "--progress";
// The records of a block of --jobs (tests cut tiny files into many blocks with it).
inline constexpr std::string_view block_records_variable = "KESTRAN_BLOCK_RECORDS";
// Every argument after it is the star file, whatever it looks like.
inline constexpr std::string_view options_end_marker = "--";
// The star file path that stands for standard input.
inline constexpr std::string_view standard_input_path = "-";

// A command line kestran cannot take: one line on standard error, status 2.
inline constexpr struct {
    std::string_view program = "kestran: ";
    std::string_view extra_operand = "extra operand ";
    std::string_view unknown_option = "unknown option ";
    std::string_view option_like_file = " (a file of that name: ./NAME or -- NAME)";
    std::string_view needs_value = " needs a value";
    std::string_view malformed_part = "--part takes K/N, whole numbers with 1 <= K <= N, not ";
    std::string_view part_with_check_rv = "--part is for a star file, not --check-rv";
    std::string_view jobs_with_check_rv = "--jobs is for a star file, not --check-rv";
    std::string_view malformed_jobs = "--jobs takes a whole number N >= 0, not ";
    std::string_view malformed_warnings = "--warnings takes plain or tagged, not ";
    std::string_view no_star_file = "no star file given";
    std::string_view part_of_stream =
        "--part needs a regular file: a pipe or standard input cannot be cut into parts";
    std::string_view see_help = "; kestran --help gives the usage";
} usage_error_texts;

// The --check-rv report, one line each, numbers after the labels.
inline constexpr struct {
    std::string_view records = "records: ";
    std::string_view out_of_order = "out of order: ";
    std::string_view duplicates = "duplicate ids: ";
    std::string_view partial = "partial last record: ";
    std::string_view byte = " byte";
    std::string_view bytes = " bytes";
    std::string_view sound = "sound";
    // In order, duplicates or not, the lookup finds every id the file holds.
    std::string_view sound_with_duplicates =
        "sound (duplicate ids: the lookup finds one record of each)";
    std::string_view unsound = "unsound: the lookup can miss records";
    // On standard error, for a FIFO or a device named as the file to check: nothing is read.
    std::string_view lead = "kestran: --check-rv ";
    std::string_view not_regular =
        ": is not a regular file, the lookup reads no record from it (- checks standard input)";
} check_rv_texts;

// A run with --rv FILE, on standard error: "kestran: --rv FILE: " and what the check found.
inline constexpr struct {
    std::string_view lead = "kestran: --rv ";
    std::string_view after_path = ": ";
    std::string_view unsound = "unsound, the lookup can miss records; nothing converted";
    std::string_view duplicate = " duplicate id, the lookup finds one of its records";
    std::string_view duplicates = " duplicate ids, the lookup finds one record of each";
    std::string_view directory = "is a directory";
    std::string_view not_regular = "is not a regular file";
} rv_option_texts;

// After the rows: "<W> stars written, <F> flagged with RV data, <M> found in <RV file>", on
// standard error under the meter's rule, or always when --rv names the RV file.
inline constexpr std::string_view summary_written_one = " star written, ";
inline constexpr std::string_view summary_written = " stars written, ";
inline constexpr std::string_view summary_flagged = " flagged with RV data, ";
inline constexpr std::string_view summary_found = " found in ";

// Lines after the summary, where they apply: the first always with --rv, all of them under
// the meter's rule.
inline constexpr struct {
    std::string_view program = "kestran: ";
    std::string_view none_found = "none of the ";
    std::string_view none_found_in = " flagged stars is in ";
    std::string_view one_not_found = "the 1 flagged star is not in ";
    std::string_view none_found_why = ": is it this catalogue's RV file?";
    std::string_view empty = " is empty";  // after the RV file's name
    std::string_view no_rv_file = "kestran: ";
    std::string_view no_rv_file_one =
        " star flagged with RV data, but no TESKAR_RV.data in this folder (--rv FILE names one)";
    std::string_view no_rv_file_why =
        " stars flagged with RV data, but no TESKAR_RV.data in this folder (--rv FILE names one)";
    std::string_view trailing = "kestran: ";
    std::string_view trailing_byte = " byte";
    std::string_view trailing_bytes = " bytes";
    std::string_view ignored = " after the last whole record ignored";
    // After a plain run that took long.
    std::string_view fast_way =
        "kestran: -j 0 writes the same bytes in blocks on every core, faster";
} closing_texts;

// Warnings after the rows, on standard error whatever it is, unless --quiet: the result is
// plainly wrong or incomplete although the run succeeded. "kestran: warning: " and the rest;
// with --warnings=tagged "kestran: warning[KIND]: " and the rest.
inline constexpr struct {
    std::string_view lead = "kestran: warning: ";
    std::string_view tagged_lead = "kestran: warning[";
    std::string_view tagged_lead_end = "]: ";
    std::string_view standard_input = "standard input";
    std::string_view any_file = "FILE";  // in a command to type, for standard input
    std::string_view looks = " looks ";
    std::string_view to_kestran = " | kestran -";
    // By ForeignInput, from gzip on: what the file looks like, and the command that feeds its
    // content to kestran; without a command, decompress_first.
#if defined(_WIN32)
    // Windows has none of these commands: the way to decompress is the user's own.
    std::string_view compressed[8][2] = {
        {"gzip-compressed: ", ""},   {"bzip2-compressed: ", ""},   {"xz-compressed: ", ""},
        {"zstd-compressed: ", ""},   {"like a zip archive: ", ""}, {"lzma-compressed: ", ""},
        {"like a 7z archive: ", ""}, {"like a tar archive: ", ""}};
#else
    std::string_view compressed[8][2] = {
        {"gzip-compressed: ", "zcat "},        {"bzip2-compressed: ", "bzcat "},
        {"xz-compressed: ", "xzcat "},         {"zstd-compressed: ", "zstdcat "},
        {"like a zip archive: ", "unzip -p "}, {"lzma-compressed: ", "lzcat "},
        {"like a 7z archive: ", "7z x -so "},  {"like a tar archive: ", "tar -xOf "}};
#endif
    std::string_view decompress_first = "decompress it first, then give kestran what it holds";
    std::string_view text = "like text (a CSV?), not star records of 39 bytes";
    std::string_view fits = "like a FITS file, not star records of 39 bytes";
    std::string_view rv_file =
        "like an RV file: its size is a multiple of 24 bytes, not of 39 (is it the star file?)";
    // Said after the name, in the place of " looks ...".
    std::string_view not_star_records =
        " does not look like star records (the positions in its first records are no angles "
        "in any unit)";
    std::string_view zeros = " holds only zero bytes";  // after the name, as not_star_records
    std::string_view trailing = ": the star file may be cut short";
    std::string_view changed = " changed while it was read: the rows may mix two versions";
    std::string_view unsound = " is unsound (";
    std::string_view out_of_order_one = " record out of order";
    std::string_view out_of_order = " records out of order";
    std::string_view partial = "a partial last record of ";
    std::string_view unsound_why =
        "): the lookup may have missed flagged stars; kestran --check-rv says more";
} warning_texts;

// --warnings=tagged: the run's counts, last, as a program reads them:
// "kestran: counts: stars_written=W stars_flagged_rv=F stars_found_rv=M".
inline constexpr struct {
    std::string_view lead = "kestran: counts: ";
    std::string_view written = "stars_written=";
    std::string_view flagged = " stars_flagged_rv=";
    std::string_view found = " stars_found_rv=";
} counts_texts;

// kestran-parallel, the name under which kestran --jobs takes FILE [JOBS].
inline constexpr struct {
    std::string_view name = "kestran-parallel";
    std::string_view usage_lines[13] = {
        "Usage: kestran-parallel [-q] [--rv RVFILE] [--] FILE [JOBS]",
        "FILE as CSV on standard output, converted by JOBS threads in blocks (0 or left",
        "out: one per core): kestran --jobs JOBS FILE under its older command line,",
        "the same bytes and exit statuses.",
        "  --rv RVFILE               the RV file, instead of TESKAR_RV.data in the",
        "                            current directory",
        "  -q, --quiet               no warnings after the rows (failures stay)",
        "  kestran-parallel -h | --help     this text",
        "  kestran-parallel -V | --version  the version",
        "Hosts (-S, --sshloginfile) are gone: run kestran --part K/N on each machine",
        "(docs/large-catalogues.md, \"Many machines\").",
        "",
#if defined(_WIN32)
        "Reference: kestran-parallel.txt, beside kestran-parallel.exe in the ZIP",
#else
        "Manual page: man kestran-parallel",
#endif
    };
    std::string_view host_options[4] = {"-S", "--sshlogin", "--sshloginfile", "--slf"};
    std::string_view hosts_gone =
        "kestran-parallel: hosts (-S, --sshloginfile) are gone: run kestran --part K/N on each "
        "machine with the engine of your choice (docs/large-catalogues.md, \"Many machines\")";
    std::string_view malformed_jobs = "kestran-parallel: JOBS takes a whole number N >= 0, not ";
    std::string_view see_help = "; kestran-parallel --help gives the usage";
} parallel_texts;

// Said before the failure report when standard input cannot give a star or RV file.
inline constexpr std::string_view standard_input_closed =
    "kestran: standard input (-) is closed, there is nothing to read";
inline constexpr std::string_view standard_input_directory =
    "kestran: standard input (-) is a directory, not a file";

// "Fichier non trouve/File not found: PATH", an empty path written ''.
inline constexpr std::string_view not_found_message = "Fichier non trouve/File not found";
inline constexpr std::string_view not_found_before_path = ": ";
inline constexpr std::string_view empty_path = "''";

// The counts in these texts: plain decimal digits, appended to the line being made.
inline void put_number(std::string& line, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    line.append(digits, end);
}

// A count and the text that follows it, singular for 1.
inline void put_count(std::string& line, std::int64_t value, std::string_view one,
                      std::string_view many) {
    put_number(line, value);
    line += value == 1 ? one : many;
}

}  // namespace kestran
