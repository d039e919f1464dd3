#pragma once
// Options as GNU tools take them, for kestran, kestran-parallel and kestran-make-catalogue
// alike, each with its own table and its own words for what it refuses: short options bundle
// (-qj0, -qj 2); one that takes a value takes the rest of its bundle, or the next word when
// the bundle ends with it; a long option's value follows it as the next word or after '='
// (--rv=FILE); -- ends the options, and - is a word like any other.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestran {

enum class OptionValue : std::uint8_t {
    none,        // a flag
    required,    // --rv FILE, --rv=FILE, -jN, -j N
    joined_only  // --warnings=tagged: a value only after '=', and it may be left out
};

struct OptionSpec {
    // "--rv", or a word taken whole where options are ("/?"); empty for a letter alone.
    std::string_view name;
    char letter;  // 'j' of -j; 0 for none
    OptionValue value;
    int id;  // the program's own, handed back with the option
};

template <class Char>
struct ScannedWord {
    using Text = std::basic_string<Char>;
    enum class Kind : std::uint8_t {
        option,         // `id`, and its `value` when it has one
        operand,        // `text`
        unknown,        // an option not in the table: `text` as written ("-z", "--chek-rv")
        missing_value,  // `id`, last on the command line without its value
        options_end     // the first --
    };
    Kind kind = Kind::operand;
    int id = -1;
    std::optional<Text> value;
    Text text;
    // The argument it came from: one with an unknown option in it is that word alone, the
    // rest of its bundle untaken.
    std::size_t argument = 0;
};

// The words of a command line, in order, one at a time.
template <class Char>
class OptionScanner {
  public:
    using Text = std::basic_string<Char>;

    OptionScanner(std::span<const OptionSpec> options, const std::vector<Text>& arguments)
        : options_(options), arguments_(arguments) {}

    // The next word; false when there is none.
    bool next(ScannedWord<Char>& word);

  private:
    const OptionSpec* by_name(std::basic_string_view<Char> name) const;
    const OptionSpec* by_letter(Char letter) const;
    // The option of the bundle's next letter, with its value.
    void take_letter(ScannedWord<Char>& word);

    std::span<const OptionSpec> options_;
    const std::vector<Text>& arguments_;
    std::size_t next_argument_ = 0;
    std::size_t letter_at_ = 0;  // within the argument before next_argument_; 0: no bundle
    bool options_ended_ = false;
};

extern template class OptionScanner<char>;
#if defined(_WIN32)
extern template class OptionScanner<wchar_t>;
#endif

}  // namespace kestran
