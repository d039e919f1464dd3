// The command line kestran-parallel hands a part on Windows: both rules that may split it
// (kestran's own, and the usual one of CommandLineToArgvW, written out here as documented)
// must give back every argument, blanks, backslashes and empty ones included.
#include "os/command_line_quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/command_line_split.h"

namespace {

using kestran::os::quoted_command_line;
using kestran::os::split_command_line;
using Arguments = std::vector<std::string>;

// The usual rule: blanks and tabs separate outside quotes; 2n backslashes before a double
// quote give n and the quote switches quoting, 2n+1 give n and a literal quote; other
// backslashes are literal. The program's own name is left out, as by kestran's rule.
Arguments usual_split(const std::string& line) {
    Arguments pieces;
    std::string piece;
    bool in_piece = false;
    bool quoting = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '\\') {
            std::size_t run = 0;
            while (i < line.size() && line[i] == '\\') ++run, ++i;
            if (i < line.size() && line[i] == '"') {
                piece.append(run / 2, '\\');
                if (run % 2 == 1) {
                    piece.push_back('"');
                    ++i;
                }
            } else {
                piece.append(run, '\\');
            }
            in_piece = true;
        } else if (c == '"') {
            quoting = !quoting;
            in_piece = true;
            ++i;
        } else if (!quoting && (c == ' ' || c == '\t')) {
            if (in_piece) pieces.push_back(piece);
            piece.clear();
            in_piece = false;
            ++i;
        } else {
            piece.push_back(c);
            in_piece = true;
            ++i;
        }
    }
    if (in_piece) pieces.push_back(piece);
    if (!pieces.empty()) pieces.erase(pieces.begin());
    return pieces;
}

const Arguments argument_cases[] = {
    {"--part", "2/8", "--", "stars.stbk"},
    {"C:\\my stars\\big catalogue.stbk"},
    {"C:\\folder with blank\\"},
    {"C:\\plain\\folder\\"},
    {"a\\\\b c\\\\"},
    {""},
    {"", "after an empty one"},
    {"tab\there", "new\nline", "it's & (more) ;$x"},
    {"\\\\server\\share\\file name"},
};

TEST(QuotedCommandLine, BothRulesGiveTheArgumentsBack) {
    for (const Arguments& arguments : argument_cases) {
        Arguments whole{"C:\\Program Files\\kestran\\kestran.exe"};
        whole.insert(whole.end(), arguments.begin(), arguments.end());
        const auto line = quoted_command_line(whole);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(split_command_line(std::string_view(*line)), arguments) << *line;
        EXPECT_EQ(usual_split(*line), arguments) << *line;
    }
}

TEST(QuotedCommandLine, PlainArgumentsGoAsTheyAre) {
    EXPECT_EQ(quoted_command_line(Arguments{"kestran.exe", "--part", "1/2", "a.stbk"}),
              "kestran.exe --part 1/2 a.stbk");
}

TEST(QuotedCommandLine, ADoubleQuoteInAnArgumentGivesNoLine) {
    // Kestran's rule has no way to give one back, and no Windows path holds one.
    EXPECT_FALSE(quoted_command_line(Arguments{"kestran.exe", "say \"hi\""}).has_value());
}

}  // namespace
