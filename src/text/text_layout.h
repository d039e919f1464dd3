#pragma once
// Laying digits out as text: the fixed and the exponential form, written into a TextBuffer
// and never past its 255 usable characters.
#include <algorithm>
#include <string_view>

#include "text/digit_generation.h"
#include "text/field_text.h"

namespace kestran::text {

inline constexpr int max_text_length = 255;

// Appends characters to a TextBuffer. The texts the program asks for are far shorter; a
// longer one (the fixed form of a double near its largest value) is cut after 255 characters
// instead of overrunning the buffer.
class TextWriter {
  public:
    explicit TextWriter(TextBuffer& out) : begin_(out.data()), next_(out.data()) {}

    void put(char c) {
        if (room() > 0) *next_++ = c;
    }

    void fill(char c, int count) { next_ = std::fill_n(next_, std::clamp(count, 0, room()), c); }

    void copy(const char* chars, int count) {
        next_ = std::copy_n(chars, std::clamp(count, 0, room()), next_);
    }

    // Blanks on the left up to the width, for a text of `length` characters still to come.
    // A width above 255 counts as 255, so that the blanks never push the text itself out.
    void pad_to_width(int length, int width) {
        fill(' ', std::min(width, max_text_length) - length);
    }

    std::string_view text() const { return {begin_, static_cast<std::size_t>(next_ - begin_)}; }

  private:
    int room() const { return max_text_length - static_cast<int>(next_ - begin_); }

    char* begin_;
    char* next_;
};

static_assert(std::tuple_size_v<TextBuffer> > max_text_length);

// The fixed form: the digits rounded half up (with the look-ahead rule) to `decimals` places
// after the point, all integer digits, "-" for a set sign flag even when only zeros show,
// blanks on the left up to `width`. Rounds `digits` in place.
std::string_view write_fixed_form(bool negative, DecimalDigits& digits, int decimals, int width,
                                  TextBuffer& out);

// The exponential form: a sign character ("-" or a blank), one digit, the point, P - 1 more
// digits (zeros where the digits run out), "E", the exponent's sign and at least the kind's
// number of exponent digits; blanks on the left up to `width`.
std::string_view write_exponential_form(bool negative, const DecimalDigits& digits,
                                        RealKindTraits traits, int width, TextBuffer& out);

}  // namespace kestran::text
