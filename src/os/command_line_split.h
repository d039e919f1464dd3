#pragma once
// The converter's own rule for a command line that the platform hands over as one text:
// runs of characters 1 to 32 outside double quotes separate arguments; a double quote switches
// quoting on or off and is dropped; two double quotes in a row are dropped together without
// switching; a backslash is an ordinary character. An empty quoted pair is an empty argument.
// The first piece is the program's own name and is left out. Pure, so that it is checked on
// every platform, not only where it is used.
#include <string>
#include <string_view>
#include <vector>

namespace kestran::os {

template <typename Char>
std::vector<std::basic_string<Char>> split_command_line(std::basic_string_view<Char> line) {
    std::vector<std::basic_string<Char>> pieces;
    std::basic_string<Char> piece;
    bool in_piece = false;  // an empty quoted pair starts a piece too
    bool quoting = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Char c = line[i];
        if (c == Char('"')) {
            in_piece = true;
            if (i + 1 < line.size() && line[i + 1] == Char('"')) {
                ++i;
            } else {
                quoting = !quoting;
            }
        } else if (!quoting && c >= Char(1) && c <= Char(32)) {
            if (in_piece) pieces.push_back(std::move(piece));
            piece.clear();
            in_piece = false;
        } else {
            piece.push_back(c);
            in_piece = true;
        }
    }
    if (in_piece) pieces.push_back(std::move(piece));
    if (!pieces.empty()) pieces.erase(pieces.begin());
    return pieces;
}

}  // namespace kestran::os
