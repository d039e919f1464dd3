// make_catalogue: writes a star file and its sorted RV file with realistic values,
// deterministic from a seed. Used for the sample catalogue, the tests and the benchmarks.
//
//   make_catalogue [--stars N] [--seed S] [--rv-fraction F] [--rv-records M]
//                  [--star-file PATH] [--rv-file PATH | --no-rv-file] [--force]
//                  (--help for the defaults)
//
// A file that exists already is never replaced without --force: the defaults name files of
// the current directory, which may hold a real catalogue.
//
// About 95% of stars carry BP/RP magnitudes, 80% parallax and proper motions, and a fraction
// F (2% by default) is flagged as having RV data. The RV file holds 90% of the flagged ids
// plus ids absent from the star file, M records in all (by default as many as the flagged
// stars it holds, plus 10%). With --no-rv-file no RV file is written, and the star file is
// the same as with one: its stars are drawn first.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalogue_generator.h"
#include "option_scan.h"
#include "records/rv_record.h"
#include "records/star_record.h"
#include "splitmix64.h"

namespace {

using kestran::tools::make_rv_file;
using kestran::tools::make_stars;
using Random = kestran::tools::SplitMix64;

struct Options {
    std::uint64_t stars = 300;
    std::uint64_t seed = 1;
    double rv_fraction = 0.02;
    long long rv_records = -1;
    std::string star_file = "catalogue.stbk";
    std::string rv_file = "TESKAR_RV.data";
    bool rv_file_named = false;
    bool no_rv_file = false;
    bool force = false;
};

// The name it was run under, in its usage and its messages: make_catalogue in the build,
// kestran-make-catalogue where the package installs it, make_catalogue.exe in the ZIP.
std::string program_name = "make_catalogue";

void name_program(const char* argv0) {
    if (argv0 == nullptr || *argv0 == '\0') return;
    std::string name = std::filesystem::path(argv0).filename().string();
    if (name.size() > 4 && (name.ends_with(".exe") || name.ends_with(".EXE")))
        name.resize(name.size() - 4);
    if (!name.empty()) program_name = name;
}

constexpr const char* usage_description =
    "Writes N stars (default 300) from seed S (default 1), a fraction F of them (default 0.02)\n"
    "flagged as having RV data, and the sorted RV file of M records (default: the flagged stars\n"
    "it holds plus 10%). Without --star-file and --rv-file it writes catalogue.stbk and\n"
    "TESKAR_RV.data in the current directory; with --no-rv-file, the star file alone (the\n"
    "same star file). A file that exists is replaced only with --force; without it nothing\n"
    "is written. Without any argument it writes nothing.\n";

void print_usage(std::FILE* to) {
    const std::string indent(program_name.size() + 8, ' ');
    std::fprintf(to,
                 "usage: %s [--stars N] [--seed S] [--rv-fraction F] [--rv-records M]\n"
                 "%s[--star-file PATH] [--rv-file PATH | --no-rv-file] [--force]\n%s",
                 program_name.c_str(), indent.c_str(), usage_description);
}

[[noreturn]] void usage_error(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(), problem.c_str());
    print_usage(stderr);
    std::exit(2);
}

// The whole argument must be the number: "abc", "12x" or an empty text is an error, not 0.
template <class Number>
Number number_argument(const std::string& name, const char* text) {
    errno = 0;
    char* end = nullptr;
    Number value{};
    if constexpr (std::is_floating_point_v<Number>) {
        value = std::strtod(text, &end);
    } else {
        // strtoull would take "-1" as the largest value.
        if (text[0] == '-') usage_error(name + " takes a number of 0 or more, not '" + text + "'");
        value = std::strtoull(text, &end, 10);
    }
    if (end == text || *end != '\0' || errno == ERANGE)
        usage_error(name + " takes a number, not '" + text + "'");
    return value;
}

enum Option : int {
    help,
    force,
    no_rv_file,
    stars,
    seed,
    rv_fraction,
    rv_records,
    star_file,
    rv_file
};

constexpr kestran::OptionSpec option_table[] = {
    {"--help", 'h', kestran::OptionValue::none, help},
    {"--force", 0, kestran::OptionValue::none, force},
    {"--no-rv-file", 0, kestran::OptionValue::none, no_rv_file},
    {"--stars", 0, kestran::OptionValue::required, stars},
    {"--seed", 0, kestran::OptionValue::required, seed},
    {"--rv-fraction", 0, kestran::OptionValue::required, rv_fraction},
    {"--rv-records", 0, kestran::OptionValue::required, rv_records},
    {"--star-file", 0, kestran::OptionValue::required, star_file},
    {"--rv-file", 0, kestran::OptionValue::required, rv_file},
};

Options parse(int argc, char** argv) {
    using Kind = kestran::ScannedWord<char>::Kind;
    Options options;
    // Without arguments nothing is written: a bare call must not replace the files of the
    // current directory.
    if (argc < 2) usage_error("no arguments given, nothing written");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    kestran::OptionScanner<char> scanner(option_table, arguments);
    for (kestran::ScannedWord<char> word; scanner.next(word);) {
        // It takes no operand: a word that is no option, or -- (which would leave a call
        // that names nothing), is refused.
        if (word.kind == Kind::options_end) usage_error("unknown option --");
        if (word.kind == Kind::operand || word.kind == Kind::unknown)
            usage_error("unknown option " + word.text);
        const std::string name(option_table[word.id].name);
        if (word.kind == Kind::missing_value) usage_error(name + " needs a value");
        const char* value = word.value ? word.value->c_str() : "";
        switch (static_cast<Option>(word.id)) {
            case help:
                print_usage(stdout);
                std::exit(0);
            case force:
                options.force = true;
                break;
            case no_rv_file:
                options.no_rv_file = true;
                break;
            case stars:
                options.stars = number_argument<std::uint64_t>(name, value);
                break;
            case seed:
                options.seed = number_argument<std::uint64_t>(name, value);
                break;
            case rv_fraction:
                options.rv_fraction = number_argument<double>(name, value);
                break;
            case rv_records:
                options.rv_records =
                    static_cast<long long>(number_argument<std::uint64_t>(name, value));
                break;
            case star_file:
                options.star_file = value;
                break;
            case rv_file:
                options.rv_file = value;
                options.rv_file_named = true;
                break;
        }
    }
    if (options.no_rv_file && (options.rv_file_named || options.rv_records >= 0))
        usage_error("--no-rv-file writes no RV file: --rv-file and --rv-records have no place");
    if (!(options.rv_fraction >= 0.0 && options.rv_fraction <= 1.0))
        usage_error("--rv-fraction takes a fraction from 0 to 1");
    return options;
}

class RecordWriter {
  public:
    // "x": the file is created, never replaced, unless `replace` is set.
    RecordWriter(const std::string& path, bool replace)
        : file_(std::fopen(path.c_str(), replace ? "wb" : "wbx")) {
        if (file_ == nullptr) {
            std::perror(path.c_str());
            std::exit(1);
        }
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~RecordWriter() {
        if (std::fclose(file_) != 0) {
            std::perror("close");
            std::exit(1);
        }
    }
    template <class Bytes>
    void write(const Bytes& bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            std::perror("write");
            std::exit(1);
        }
    }

  private:
    std::FILE* file_;
};

}  // namespace

// Both files are looked at before either is written, so that a refusal leaves no half pair.
void refuse_to_replace(const Options& options) {
    if (options.force) return;
    std::vector<std::string> paths{options.star_file};
    if (!options.no_rv_file) paths.push_back(options.rv_file);
    for (const std::string& path : paths) {
        std::error_code error;
        if (std::filesystem::symlink_status(path, error).type() !=
            std::filesystem::file_type::not_found) {
            std::fprintf(stderr, "%s: %s exists, nothing written (--force replaces it)\n",
                         program_name.c_str(), path.c_str());
            std::exit(1);
        }
    }
}

int main(int argc, char** argv) {
    name_program(argc > 0 ? argv[0] : nullptr);
    const Options options = parse(argc, argv);
    refuse_to_replace(options);
    Random random{options.seed};

    std::vector<std::uint64_t> rv_ids;
    {
        RecordWriter star_file(options.star_file, options.force);
        rv_ids = make_stars(random, options.stars, options.rv_fraction,
                            [&](const auto& bytes) { star_file.write(bytes); });
    }
    if (options.no_rv_file) return 0;
    const std::uint64_t wanted = options.rv_records >= 0
                                     ? static_cast<std::uint64_t>(options.rv_records)
                                     : rv_ids.size() + rv_ids.size() / 10;
    RecordWriter rv_file(options.rv_file, options.force);
    make_rv_file(random, std::move(rv_ids), wanted,
                 [&](const auto& bytes) { rv_file.write(bytes); });
    return 0;
}
