// The UTF-8 to UTF-16 conversion of text bound for a Windows console: the code units each
// byte text gives, and the same units however the bytes are cut into writes.
#include "os/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "messages.h"

namespace {

using kestran::os::ConsoleText;

std::u16string converted(std::string_view bytes) {
    ConsoleText console;
    std::u16string units;
    console.append_utf16(bytes.data(), bytes.size(), units);
    return units;
}

struct ConsoleCase {
    const char* why;
    std::string_view bytes;
    std::u16string units;
};

const ConsoleCase console_cases[] = {
    {"ASCII and CR LF unchanged", "a,1\r\n", u"a,1\r\n"},
    {"two bytes: the usage text's e acute",
     "donn\xC3\xA9"
     "es",
     u"donn\u00E9es"},
    {"three bytes: a hyphen and a box-drawing line", "\xE2\x80\x90\xE2\x94\x80", u"\u2010\u2500"},
    {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"a lone continuation byte",
     "a\x80"
     "b",
     u"a\uFFFDb"},
    {"a sequence cut by an ASCII byte",
     "\xC3"
     "A",
     u"\uFFFDA"},
    {"an overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"bytes that start nothing", "\xF5\xFF", u"\uFFFD\uFFFD"},
};

TEST(ConsoleText, GivesTheCodeUnitsOfEachText) {
    for (const ConsoleCase& test : console_cases) {
        SCOPED_TRACE(test.why);
        EXPECT_EQ(converted(test.bytes), test.units);
    }
}

// A buffer may end inside a character: every cut of the usage text, and of a text with a
// four-byte character, gives the units of the whole.
TEST(ConsoleText, ACharacterCutBetweenWritesIsWholeOnTheConsole) {
    const std::string texts[] = {std::string(kestran::usage_lines[1]),
                                 "x\xF0\x9F\x98\x80y\xE2\x94\x80"};
    for (const std::string& text : texts) {
        const std::u16string whole = converted(text);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            ConsoleText console;
            std::u16string units;
            console.append_utf16(text.data(), cut, units);
            console.append_utf16(text.data() + cut, text.size() - cut, units);
            EXPECT_EQ(units, whole) << "cut at " << cut;
        }
    }
    EXPECT_NE(converted(kestran::usage_lines[1]).find(u"donn\u00E9es"), std::u16string::npos);
}

}  // namespace
