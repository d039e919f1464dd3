#pragma once
// Appends characters to a TextBuffer and never goes past its 255 usable characters. The texts
// the program asks for are far shorter; a longer one (the fixed form of a double near its
// largest value) is cut after 255 characters instead of overrunning the buffer.
#include <algorithm>
#include <string_view>

#include "text/field_text.h"

namespace kestran::text {

inline constexpr int max_text_length = 255;

class TextWriter {
public:
    explicit TextWriter(TextBuffer& out) : begin_(out.data()), next_(out.data()) {}

    void put(char c) {
        if (room() > 0) *next_++ = c;
    }

    // Most counts are 0 to 3; a loop is cheaper for them than a call to the library.
    void fill(char c, int count) {
        const int n = std::clamp(count, 0, room());
        for (int i = 0; i < n; ++i) next_[i] = c;
        next_ += n;
    }

    void copy(const char* chars, int count) {
        const int n = std::clamp(count, 0, room());
        for (int i = 0; i < n; ++i) next_[i] = chars[i];
        next_ += n;
    }

    // Blanks on the left up to the width, for a text of `length` characters still to come.
    // A width above 255 counts as 255, so that the blanks never push the text itself out.
    void pad_to_width(int length, int width) {
        fill(' ', std::min(width, max_text_length) - length);
    }

    std::string_view text() const {
        return {begin_, static_cast<std::size_t>(next_ - begin_)};
    }

private:
    int room() const { return max_text_length - static_cast<int>(next_ - begin_); }

    char* begin_;
    char* next_;
};

static_assert(std::tuple_size_v<TextBuffer> > max_text_length);

}  // namespace kestran::text
