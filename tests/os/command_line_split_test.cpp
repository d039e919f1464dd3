// The converter's splitting of a command line handed over as one text: which arguments a
// raw line gives, the program's own name left out.
#include "os/command_line_split.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using kestran::os::split_command_line;
using Pieces = std::vector<std::string>;

// One raw line and the arguments it must give. The views point at string literals, which outlive
// the table, so nothing is copied or freed.
struct SplitCase {
    const char* why;
    std::string_view line;
    Pieces arguments;
};

// Some literals are written in pieces because a hex escape takes every hex digit that follows:
// "\x01a" would be the single character 0x1A, not code 1 and then a letter. Quotes pair up from
// the left: in k """a b" the first opens, the next two are a dropped pair that leaves quoting on,
// and the last closes, giving a b.
const SplitCase split_cases[] = {
    {"the program name alone", "kestran.exe", {}},
    {"an empty line", "", {}},
    {"blanks only", "  \t ", {}},
    {"one argument", "kestran.exe stars.stbk", {"stars.stbk"}},
    {"a quoted program name with a blank is one piece",
     R"("C:\Program Files\kestran.exe" a)",
     {"a"}},
    {"runs of blanks and tabs separate once", "k \t  a\t\tb   ", {"a", "b"}},
    {"every code from 1 to 32 separates",
     "k\x01"
     "a\x1f"
     "b\x0d\x0a"
     "c\x7f"
     "d",
     {"a", "b",
      "c\x7f"
      "d"}},
    {"leading separators", " \t k a", {"a"}},
    {"quotes keep blanks and tabs", "k \"my stars.stbk\" \"x\ty\"", {"my stars.stbk", "x\ty"}},
    {"quotes adjacent to text join it", "k ab\"c d\"ef g", {"abc def", "g"}},
    {"an empty quoted pair is an empty argument", "k \"\"", {""}},
    {"empty pairs between others", "k a \"\" b \"\"", {"a", "", "b", ""}},
    {"a doubled quote inside text is dropped", "k a\"\"b", {"ab"}},
    {"a doubled quote inside quoting is dropped without closing", "k \"a\"\"b c\"", {"ab c"}},
    {"a doubled quote right after the opening one", "k \"\"\"a b\"", {"a b"}},
    {"four quotes are one empty argument", "k \"\"\"\"", {""}},
    {"an unclosed quote runs to the end", "k \"a b  ", {"a b  "}},
    {"a lone quote at the end is an empty argument", "k a \"", {"a", ""}},
    {"backslashes are ordinary, also before quotes",
     R"(k C:\dir\ "a\" b" c\\"d e")",
     {R"(C:\dir\)", R"(a\)", R"(b c\\d)", "e"}},
    {"a trailing backslash stays", R"(k dir\)", {R"(dir\)"}},
    {"non-ASCII bytes are ordinary", "k \xC3\xA9toiles.stbk", {"\xC3\xA9toiles.stbk"}},
};

TEST(CommandLineSplit, TableOfRawLines) {
    for (const SplitCase& c : split_cases) {
        // The reason is streamed so that a failure names its row, as the loop goes on after a
        // mismatch.
        EXPECT_EQ(split_command_line(c.line), c.arguments) << c.why;
    }
}

// Where it is used the line is UTF-16; characters above 32 are ordinary, whatever their size.
TEST(CommandLineSplit, WideCharacters) {
    // U+2003 is a space to Unicode but lies above 32, so it must stay at the front of the second
    // argument instead of separating.
    const std::vector<std::wstring> expected = {L"\u00e9toile \u4e2d.stbk", L"\u2003x"};
    EXPECT_EQ(split_command_line(std::wstring_view(L"k \"\u00e9toile \u4e2d.stbk\" \u2003x")),
              expected);
}

}  // namespace
