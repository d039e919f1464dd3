// FORMATINTEGER: digits are written from the end of the buffer backwards, so no length has to
// be known first and nothing is moved afterwards. The row does not call it: it writes its
// integers in place with the same digit routines (append_integer in src/star_fields.cpp).
#include <cstdint>
#include <string_view>

#include "text/decimal_integer.h"
#include "text/field_text.h"

namespace kestran::text {

namespace {

std::string_view text_between(const char* begin, const TextBuffer& out) {
    return {begin, static_cast<std::size_t>(out.data() + out.size() - begin)};
}

// Below 10^8 (every proper motion) all eight digits are written at once, leading zeros
// included, and the text starts after the zeros: no branch on the number of digits, which
// varies from value to value and would be mispredicted.
[[gnu::always_inline]] inline char* write_digits_at_end(std::uint64_t value, TextBuffer& out) {
    char* const end = out.data() + out.size();
    if (value >= 100'000'000) return write_decimal_backwards(value, end);
    write_eight_digits(static_cast<std::uint32_t>(value), end - 8);
    return end - decimal_length(value);
}

}  // namespace

std::string_view FORMATINTEGER(std::uint64_t value, TextBuffer& out) {
    return text_between(write_digits_at_end(value, out), out);
}

std::string_view FORMATINTEGER(std::int64_t value, TextBuffer& out) {
    // Negated in unsigned arithmetic: the magnitude of the smallest value has no signed form.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // The "-" is stored in any case and kept only for a negative value: the sign of a proper
    // motion is a coin toss, which a branch would keep mispredicting.
    char* begin = write_digits_at_end(magnitude, out);
    begin[-1] = '-';
    begin -= value < 0 ? 1 : 0;
    return text_between(begin, out);
}

}  // namespace kestran::text
