/*
 * Turns a list of arguments into words, one for each call of next(), by matching them against a
 * table of options. An argument is consumed as soon as it is looked at, so next_argument_ points
 * past the current one. A bundle of letters spans several calls: next() checks it first, then
 * take_letter hands out one letter a call, with letter_at_ holding the place between calls.
 */
#include "option_scan.h"

namespace kestran {
namespace {

template <class Char>
bool same(std::basic_string_view<Char> text, std::string_view ascii) {
    if (text.size() != ascii.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != static_cast<Char>(ascii[i])) return false;
    return true;
}

}  // namespace

template <class Char>
const OptionSpec* OptionScanner<Char>::by_name(std::basic_string_view<Char> name) const {
    // Without the test for an empty name, an empty argument would match an option that has only a
    // letter.
    for (const OptionSpec& option : options_)
        if (!option.name.empty() && same(name, option.name)) return &option;
    return nullptr;
}

template <class Char>
const OptionSpec* OptionScanner<Char>::by_letter(Char letter) const {
    for (const OptionSpec& option : options_)
        if (option.letter != 0 && letter == static_cast<Char>(option.letter)) return &option;
    return nullptr;
}

template <class Char>
void OptionScanner<Char>::take_letter(ScannedWord<Char>& word) {
    const Text& argument = arguments_[next_argument_ - 1];
    // by_letter cannot give null here: next() has looked up each letter as far as the one that
    // takes the rest.
    const OptionSpec& option = *by_letter(argument[letter_at_]);
    word.kind = ScannedWord<Char>::Kind::option;
    word.id = option.id;
    word.argument = next_argument_ - 1;
    ++letter_at_;
    if (option.value == OptionValue::required) {
        // For -j0 the value is "0", from the same argument; for -qj 2 the bundle ends at j, so "2"
        // is consumed as well. word.argument still names the bundle.
        if (letter_at_ < argument.size())
            word.value = argument.substr(letter_at_);
        else if (next_argument_ < arguments_.size())
            word.value = arguments_[next_argument_++];
        else
            word.kind = ScannedWord<Char>::Kind::missing_value;
        letter_at_ = argument.size();
    }
    // 0 can mean "no bundle" because index 0 is the dash, never a letter.
    if (letter_at_ == argument.size()) letter_at_ = 0;
}

template <class Char>
bool OptionScanner<Char>::next(ScannedWord<Char>& word) {
    using Kind = typename ScannedWord<Char>::Kind;
    word = {};
    if (letter_at_ != 0) {
        take_letter(word);
        return true;
    }
    if (next_argument_ == arguments_.size()) return false;
    word.argument = next_argument_;
    const Text& argument = arguments_[next_argument_++];
    const std::basic_string_view<Char> whole(argument);
    if (options_ended_) {
        word.text = argument;
        return true;
    }
    if (same(whole, "--")) {
        options_ended_ = true;
        word.kind = Kind::options_end;
        return true;
    }
    // Looked up before the test for a dash, so that a name such as "/?" is found.
    if (const OptionSpec* option = by_name(whole)) {
        word.kind = Kind::option;
        word.id = option->id;
        if (option->value == OptionValue::required) {
            // The next word is taken whatever it looks like, even "--".
            if (next_argument_ < arguments_.size())
                word.value = arguments_[next_argument_++];
            else
                word.kind = Kind::missing_value;
        }
        return true;
    }
    if (argument.size() < 2 || argument[0] != Char('-')) {
        word.text = argument;
        return true;
    }
    word.kind = Kind::unknown;
    if (argument[1] == Char('-')) {
        // --name=value, for an option that takes a value.
        word.text = argument;
        const auto equals = whole.find(Char('='));
        if (equals == std::basic_string_view<Char>::npos) return true;
        const OptionSpec* option = by_name(whole.substr(0, equals));
        if (option == nullptr || option->value == OptionValue::none) return true;
        word.kind = Kind::option;
        word.id = option->id;
        // "--name=" gives an empty value, which differs from no value at all.
        word.value = argument.substr(equals + 1);
        return true;
    }
    // A bundle is taken only when each of its letters is known, up to the one that takes the
    // rest as its value.
    for (std::size_t at = 1; at < argument.size(); ++at) {
        const OptionSpec* option = by_letter(argument[at]);
        if (option == nullptr) {
            // For -qz with only q known, "-z" is reported and q is not; letter_at_ stays 0, so the
            // next call moves on to the next argument.
            word.text = {Char('-'), argument[at]};
            return true;
        }
        // What follows is a value, so the 0 of -j0 is not looked up as a letter.
        if (option->value == OptionValue::required) break;
    }
    letter_at_ = 1;
    take_letter(word);
    return true;
}

// The member bodies are in this file alone, so the character types in use are instantiated here.
template class OptionScanner<char>;
#if defined(_WIN32)
template class OptionScanner<wchar_t>;
#endif

}  // namespace kestran
