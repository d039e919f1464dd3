#pragma once
// TRIMBLANKS's rule, inline for the forms that trim every real-number text they make.
#include <string_view>

namespace kestran::text {

// Blanks and control characters; compared as unsigned so that bytes of 128 and above stay.
constexpr bool is_blank_or_control(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// From the end first, then from the start.
constexpr std::string_view trim_blanks(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && is_blank_or_control(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && is_blank_or_control(text[begin])) ++begin;
    return text.substr(begin, end - begin);
}

}  // namespace kestran::text
