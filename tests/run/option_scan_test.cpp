// Options as GNU tools take them: the scanner on a table of its own, word by word, and
// kestran's command line read through it (bundles, --option=value, --, -, the star file named
// like an option, the refusals).
#include "option_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "os/system.h"

namespace kestran {
namespace {

using Word = ScannedWord<char>;

// A table with each kind: flags with and without a letter, values, a value only after '=',
// and a word taken whole.
constexpr OptionSpec table[] = {
    {"--quiet", 'q', OptionValue::none, 0},     {"--all", 'a', OptionValue::none, 1},
    {"--jobs", 'j', OptionValue::required, 2},  {"--rv", 0, OptionValue::required, 3},
    {"--warn", 0, OptionValue::joined_only, 4}, {"/?", 0, OptionValue::none, 5},
    {"", 'x', OptionValue::required, 6},
};

// Each word as text: "q" for option 0 without value, "j=2" for option 2 with "2", "@f" an
// operand, "?-z" an unknown option (and the argument it came from), "!j" a missing value,
// "--" the end of the options.
std::vector<std::string> scan(const std::vector<std::string>& arguments) {
    static const char* const names[] = {"q", "a", "j", "rv", "warn", "help", "x"};
    std::vector<std::string> words;
    OptionScanner<char> scanner(table, arguments);
    for (Word word; scanner.next(word);) {
        switch (word.kind) {
            case Word::Kind::option:
                words.push_back(names[word.id] + (word.value ? "=" + *word.value : ""));
                break;
            case Word::Kind::operand:
                words.push_back("@" + word.text);
                break;
            case Word::Kind::unknown:
                words.push_back("?" + word.text + " in " + arguments[word.argument]);
                break;
            case Word::Kind::missing_value:
                words.push_back(std::string("!") + names[word.id]);
                break;
            case Word::Kind::options_end:
                words.push_back("--");
                break;
        }
    }
    return words;
}

TEST(OptionScanner, WordByWordAsGetoptTakesThem) {
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"flags bundle", {"-qa", "f"}, {"q", "a", "@f"}},
        {"a value takes the rest of the bundle", {"-qj0"}, {"q", "j=0"}},
        {"or the next word when the bundle ends with it", {"-qj", "2", "f"}, {"q", "j=2", "@f"}},
        {"whatever the rest is", {"-jqa"}, {"j=qa"}},
        {"the next word even when it looks like an option", {"-j", "-q"}, {"j=-q"}},
        {"a letter without a long name", {"-ax5"}, {"a", "x=5"}},
        {"the same letter twice", {"-qq"}, {"q", "q"}},
        {"a long option's value after =", {"--jobs=3", "--rv=a=b"}, {"j=3", "rv=a=b"}},
        {"or as the next word", {"--rv", "r", "f"}, {"rv=r", "@f"}},
        {"an empty value after =", {"--rv="}, {"rv="}},
        {"a value only after =", {"--warn=x", "--warn", "y"}, {"warn=x", "warn", "@y"}},
        {"a flag takes no value", {"--quiet=1"}, {"?--quiet=1 in --quiet=1"}},
        {"nor a prefix", {"--qui", "--jobs2"}, {"?--qui in --qui", "?--jobs2 in --jobs2"}},
        {"an unknown letter: the whole argument untaken", {"-qz", "f"}, {"?-z in -qz", "@f"}},
        {"after a value letter the rest is its value", {"-jz"}, {"j=z"}},
        {"an unknown letter takes no next word", {"-zj", "2"}, {"?-z in -zj", "@2"}},
        {"a value missing at the end", {"f", "-qj"}, {"@f", "q", "!j"}},
        {"a long one too", {"--rv"}, {"!rv"}},
        {"- is an operand", {"-", "-q"}, {"@-", "q"}},
        {"-- ends the options, once",
         {"-q", "--", "-a", "--", "/?"},
         {"q", "--", "@-a", "@--", "@/?"}},
        {"a word taken whole", {"/?", "/?x"}, {"help", "@/?x"}},
        {"an empty word", {""}, {"@"}},
        {"--= is no option", {"--=x"}, {"?--=x in --=x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(scan(c.arguments), c.words);
    }
}

bool names_no_file(const os::PathText&) {
    return false;
}

bool names_dash_files(const os::PathText& path) {
    return path == os::path_text_from_ascii("-qz") || path == os::path_text_from_ascii("-x");
}

CommandLine read(const std::vector<const char*>& words, bool (*names_file)(const os::PathText&)) {
    std::vector<os::PathText> arguments;
    arguments.reserve(words.size());
    for (const char* word : words) arguments.push_back(os::path_text_from_ascii(word));
    return read_command_line(arguments, names_file);
}

// What kestran makes of a command line: the request and each option, or the refusal.
std::string taken(const CommandLine& line) {
    if (!line.error.empty()) return line.error;
    static const char* const requests[] = {"usage", "help", "version", "check-rv", "convert"};
    std::string text = requests[static_cast<int>(line.request)];
    if (line.operand) (text += ' ') += os::text_of_path(*line.operand);
    if (line.rv_path) (text += " rv=") += os::text_of_path(*line.rv_path);
    if (line.part) (text += " part=") += std::to_string(line.part->number);
    if (line.jobs) (text += " jobs=") += std::to_string(*line.jobs);
    if (line.warnings.quiet) text += " quiet";
    if (line.warnings.strict) text += " strict";
    if (line.warnings.tagged) text += " tagged";
    if (line.progress) text += " progress";
    return text;
}

TEST(KestranCommandLine, BundlesJoinedValuesAndEveryRefusal) {
    const std::string help = "; kestran --help gives the usage";
    const std::string unknown = "kestran: unknown option ";
    const std::string file_hint = " (a file of that name: ./NAME or -- NAME)";
    struct Case {
        std::vector<const char*> words;
        std::string taken;
        bool (*names_file)(const os::PathText&) = names_no_file;
    };
    const Case cases[] = {
        {{"-qj0", "f"}, "convert f jobs=0 quiet"},
        {{"-qj", "2", "f"}, "convert f jobs=2 quiet"},
        {{"-qj2", "f"}, "convert f jobs=2 quiet"},
        {{"f", "-qj16"}, "convert f jobs=16 quiet"},
        {{"--jobs=7", "--rv=r v", "--part=2/3", "f"}, "convert f rv=r v part=2 jobs=7"},
        {{"--rv", "--", "f"}, "convert f rv=--"},
        {{"--progress", "-q", "--strict", "--warnings=tagged", "f"},
         "convert f quiet strict tagged progress"},
        {{"-qV", "f"}, "version quiet"},
        {{"-qh"}, "help quiet"},
        {{"f", "-qh"}, "help f quiet"},
        {{"--check-rv=r", "-q"}, "check-rv r quiet"},
        {{"--", "-qj0"}, "convert -qj0"},
        {{"-", "-q"}, "convert - quiet"},
        // An argument with a letter kestran does not know: refused by that letter, or the
        // star file when it names one, the rest of its bundle untaken.
        {{"-qz", "f"}, unknown + "'-z'" + file_hint + help},
        {{"-qz"}, "convert -qz", names_dash_files},
        {{"-x", "-q"}, "convert -x quiet", names_dash_files},
        {{"--progress=yes", "f"}, unknown + "'--progress=yes'" + file_hint + help},
        {{"--jobs2", "f"}, unknown + "'--jobs2'" + file_hint + help},
        // A letter that takes a value takes what follows it, whatever it is.
        {{"-jq", "f"}, "kestran: --jobs takes a whole number N >= 0, not 'q'" + help},
        {{"-j-1", "f"}, "kestran: --jobs takes a whole number N >= 0, not '-1'" + help},
        {{"f", "-qj"}, "kestran: --jobs needs a value" + help},
        {{"f", "--rv"}, "kestran: --rv needs a value" + help},
        {{"f", "--part"}, "kestran: --part needs a value" + help},
        {{"--warnings", "tagged", "f"}, "kestran: --warnings needs a value" + help},
        {{"--warnings=json", "f"}, "kestran: --warnings takes plain or tagged, not 'json'" + help},
        {{"--part=0/3", "f"},
         "kestran: --part takes K/N, whole numbers with 1 <= K <= N, not "
         "'0/3'" +
             help},
        {{"-q", "f", "g"}, "kestran: extra operand 'g'" + help},
        {{"-qz", "g"}, "kestran: extra operand 'g'" + help, names_dash_files},
        {{"-qj0"}, "kestran: no star file given" + help},
        {{"--check-rv", "-qj2"}, "kestran: --jobs is for a star file, not --check-rv" + help},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* word : c.words) (line += ' ') += word;
        SCOPED_TRACE(line);
        EXPECT_EQ(taken(read(c.words, c.names_file)), c.taken);
    }
}

}  // namespace
}  // namespace kestran
