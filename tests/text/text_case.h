#pragma once
// One line of a text table: the expected field text, what is formatted and how, and why the
// case is there. The subject helpers read like the forms the row uses.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/int16_quotients.h"
#include "text/field_text.h"

namespace kestran::text::testing {

struct Subject {
    enum class Operation { real, unsigned_integer, signed_integer, trim };
    Operation operation = Operation::real;
    std::uint64_t bits = 0;  // real: the binary64 pattern; integers: the value
    RealKind kind = RealKind::double_kind;
    int width = no_width;
    int decimals = no_decimals;
    std::string_view untrimmed;  // trim only

    // The field text: real forms are trimmed, as the row writes them.
    std::string text() const {
        TextBuffer buffer;
        switch (operation) {
            case Operation::real:
                return std::string(TRIMBLANKS(FORMATREAL(bits, kind, width, decimals, buffer)));
            case Operation::unsigned_integer:
                return std::string(FORMATINTEGER(bits, buffer));
            case Operation::signed_integer:
                return std::string(FORMATINTEGER(static_cast<std::int64_t>(bits), buffer));
            case Operation::trim:
                return std::string(TRIMBLANKS(untrimmed));
        }
        return {};
    }
};

// A value to format: a binary64 pattern, or a single given by its binary32 pattern or value.
struct RealValue {
    std::uint64_t bits;
    RealKind kind;
};
inline RealValue double_bits(std::uint64_t bits) {
    return {bits, RealKind::double_kind};
}
inline RealValue double_value(double value) {
    return {std::bit_cast<std::uint64_t>(value), RealKind::double_kind};
}
inline RealValue single_bits(std::uint32_t bits) {
    return {std::bit_cast<std::uint64_t>(double{std::bit_cast<float>(bits)}),
            RealKind::single_kind};
}
inline RealValue single_value(float value) {
    return {std::bit_cast<std::uint64_t>(double{value}), RealKind::single_kind};
}
// The stored 16-bit magnitude or parallax, divided in single precision as the row does.
inline RealValue stored_magnitude(std::int16_t stored) {
    return single_value(kestran::testing::magnitude_quotient(stored));
}
inline RealValue stored_parallax(std::int16_t stored) {
    return single_value(kestran::testing::parallax_quotient(stored));
}

// The forms.
inline Subject default_text(RealValue value) {
    return {Subject::Operation::real, value.bits, value.kind, no_width, no_decimals, {}};
}
inline Subject fixed(RealValue value, int width, int decimals) {
    return {Subject::Operation::real, value.bits, value.kind, width, decimals, {}};
}
inline Subject unsigned_text(std::uint64_t value) {
    return {Subject::Operation::unsigned_integer, value, {}, no_width, no_decimals, {}};
}
inline Subject signed_text(std::int64_t value) {
    return {Subject::Operation::signed_integer,
            static_cast<std::uint64_t>(value),
            {},
            no_width,
            no_decimals,
            {}};
}
inline Subject trimmed(std::string_view untrimmed) {
    return {Subject::Operation::trim, 0, {}, no_width, no_decimals, untrimmed};
}

struct TextCase {
    std::string_view expected;
    Subject subject;
    const char* why;
};

template <std::size_t n>
void expect_texts(const TextCase (&cases)[n]) {
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.subject.text(), c.expected) << c.why;
    }
}

}  // namespace kestran::text::testing
