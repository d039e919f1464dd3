// FORMATINTEGER: digits are written from the end of the buffer backwards, so no length has to
// be known first and nothing is moved afterwards.
#include <cstdint>
#include <string_view>

#include "text/decimal_integer.h"
#include "text/field_text.h"

namespace kestran::text {

namespace {

std::string_view text_between(const char* begin, const TextBuffer& out) {
    return {begin, static_cast<std::size_t>(out.data() + out.size() - begin)};
}

char* write_digits_at_end(std::uint64_t value, TextBuffer& out) {
    return write_decimal_backwards(value, out.data() + out.size());
}

}  // namespace

std::string_view FORMATINTEGER(std::uint64_t value, TextBuffer& out) {
    return text_between(write_digits_at_end(value, out), out);
}

std::string_view FORMATINTEGER(std::int64_t value, TextBuffer& out) {
    // Negated in unsigned arithmetic: the magnitude of the smallest value has no signed form.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char* begin = write_digits_at_end(magnitude, out);
    if (value < 0) *--begin = '-';
    return text_between(begin, out);
}

}  // namespace kestran::text
