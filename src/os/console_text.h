#pragma once
// UTF-8 bytes as UTF-16 code units, for a console: a Windows console shows a program's bytes
// through its code page (437 or 850 by default), so the help's "données" would show as
// box-drawing characters; written as UTF-16 it shows right whatever the code page. Only text
// bound for a console goes through here: redirected output keeps its exact bytes.
#include <cstddef>
#include <string>

namespace kestran::os {

class ConsoleText {
  public:
    // Appends the UTF-16 of `bytes` to `out`. A sequence cut at the end waits for the next
    // call, since a buffer may end inside a character; a byte that cannot start or continue
    // a sequence shows as U+FFFD.
    template <class Unit>
    void append_utf16(const char* bytes, std::size_t count, std::basic_string<Unit>& out) {
        for (std::size_t i = 0; i < count; ++i) take(static_cast<unsigned char>(bytes[i]), out);
    }

  private:
    static constexpr char32_t replacement = 0xFFFD;

    template <class Unit>
    static void put(char32_t code_point, std::basic_string<Unit>& out) {
        if (code_point < 0x10000) {
            out.push_back(static_cast<Unit>(code_point));
            return;
        }
        code_point -= 0x10000;
        out.push_back(static_cast<Unit>(0xD800 + (code_point >> 10)));
        out.push_back(static_cast<Unit>(0xDC00 + (code_point & 0x3FF)));
    }

    template <class Unit>
    void take(unsigned char byte, std::basic_string<Unit>& out) {
        if (needed_ != 0) {
            if ((byte & 0xC0) == 0x80 && byte >= low_ && byte <= high_) {
                code_point_ = (code_point_ << 6) | (byte & 0x3F);
                low_ = 0x80;
                high_ = 0xBF;
                if (--needed_ == 0) put(code_point_, out);
                return;
            }
            // A cut sequence: one replacement for it, and this byte starts afresh.
            needed_ = 0;
            put(replacement, out);
        }
        low_ = 0x80;
        high_ = 0xBF;
        if (byte < 0x80) {
            put(byte, out);
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            start(byte & 0x1F, 1);
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            start(byte & 0x0F, 2);
            // No overlong forms, no surrogates.
            if (byte == 0xE0) low_ = 0xA0;
            if (byte == 0xED) high_ = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            start(byte & 0x07, 3);
            if (byte == 0xF0) low_ = 0x90;
            if (byte == 0xF4) high_ = 0x8F;
        } else {
            put(replacement, out);
        }
    }

    void start(char32_t bits, int needed) {
        code_point_ = bits;
        needed_ = needed;
    }

    char32_t code_point_ = 0;
    int needed_ = 0;  // continuation bytes still to come
    // The range the next continuation byte must lie in.
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
};

}  // namespace kestran::os
