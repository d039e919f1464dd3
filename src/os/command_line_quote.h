#pragma once
// The one command line that Windows hands a started program, made from its arguments so that
// both rules that may split it give them back: the usual one (CommandLineToArgvW: blanks
// separate, double quotes group, backslashes escape only before a double quote) and the
// converter's own (command_line_split.h: characters 1 to 32 separate, double quotes switch
// quoting, backslashes are ordinary). An argument holding none of those characters goes as it
// is; any other is put in double quotes, save for a closing run of backslashes, which stays
// after the closing quote where neither rule takes it for an escape. A double quote inside an
// argument cannot be given by the converter's rule (and no Windows path holds one): such
// arguments give no command line. Pure, so that it is checked on every platform.
#include <optional>
#include <string>
#include <vector>

namespace kestran::os {

template <typename Char>
std::optional<std::basic_string<Char>> quoted_command_line(
    const std::vector<std::basic_string<Char>>& arguments) {
    std::basic_string<Char> line;
    for (const std::basic_string<Char>& argument : arguments) {
        bool plain = !argument.empty();
        for (const Char c : argument) {
            if (c == Char('"')) return std::nullopt;
            if (c >= Char(1) && c <= Char(32)) plain = false;
        }
        if (!line.empty()) line.push_back(Char(' '));
        if (plain) {
            line += argument;
            continue;
        }
        std::size_t body = argument.size();
        while (body > 0 && argument[body - 1] == Char('\\')) --body;
        line.push_back(Char('"'));
        line.append(argument, 0, body);
        line.push_back(Char('"'));
        line.append(argument, body, std::basic_string<Char>::npos);
    }
    return line;
}

}  // namespace kestran::os
