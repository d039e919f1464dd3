/*
 * Turns code addresses of a child process into routine names. The child's memory map can be read
 * only while the child lives, so capture() has to run then; it keeps the executable ranges and the
 * load base of the binary. With these, routines() can work after the child has ended: one
 * addr2line run names the addresses inside the binary, and the file name of the mapping decides
 * the others.
 */
#include "code_addresses.h"

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/run_binary.h"

namespace kestran::testing {
namespace {

// A position-independent binary is named by addresses relative to where it was loaded; a
// fixed-position one by the addresses themselves.
bool position_independent(const std::string& binary) {
    std::ifstream file(binary, std::ios::binary);
    unsigned char header[18] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    constexpr unsigned shared_object_type = 3;
    // Bytes 16 and 17 of an ELF header hold the object type, read here low byte first: 03 00 gives
    // 3. A file that cannot be read leaves zeros and counts as fixed-position.
    return (header[16] | header[17] << 8) == shared_object_type;
}

}  // namespace

void ChildCode::capture(pid_t child) {
    const std::string binary = std::filesystem::canonical(kestran_binary()).string();
    std::ifstream maps("/proc/" + std::to_string(child) + "/maps");
    mappings_.clear();
    binary_base_ = ~std::uint64_t{0};
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, file;
        fields >> range >> permissions >> offset >> device >> inode >> file;
        const std::uint64_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        // Comes before the test for executable ranges, because the lowest mapping of the binary,
        // from which the relative addresses count, need not be executable.
        if (file == binary) binary_base_ = std::min(binary_base_, start);
        if (permissions.size() > 2 && permissions[2] == 'x' && !file.empty())
            mappings_.push_back({start, end, file});
    }
    if (!position_independent(binary)) binary_base_ = 0;
}

std::vector<std::vector<std::string>> ChildCode::routines(
    const std::vector<std::uint64_t>& addresses) const {
    const std::string binary = std::filesystem::canonical(kestran_binary()).string();
    std::vector<std::vector<std::string>> names(addresses.size());
    std::string command = "addr2line -a -f -C -i -e '" + binary + "'";
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const Mapping* holder = nullptr;
        for (const auto& mapping : mappings_)
            if (addresses[i] >= mapping.start && addresses[i] < mapping.end) holder = &mapping;
        if (holder == nullptr) {
            names[i] = {"?"};
        } else if (holder->file == binary) {
            // A return address follows its call; the byte before it still belongs to the call.
            std::ostringstream hex;
            // With base 0x555555554000, address 0x555555555234 is asked as 0x1233.
            hex << std::hex << addresses[i] - binary_base_ - 1;
            command += " 0x" + hex.str();
            // Keeps the way back from the order of the answers: if addresses 0 and 2 lie in the
            // binary, the second answer belongs to names[2].
            asked.push_back(i);
        } else {
            const std::string file_name = std::filesystem::path(holder->file).filename().string();
            names[i] = {file_name.rfind("libc.so", 0) == 0 || file_name.rfind("libc-", 0) == 0
                            ? "libc"
                            : "?"};
        }
    }
    // Given no address, addr2line would read them from its standard input and could wait there.
    if (asked.empty()) return names;
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr) return names;
    // addr2line -a writes each address, then a routine name and a source line per frame.
    std::size_t current = 0;
    bool started = false;
    bool source_next = false;
    char line[4096];
    while (::fgets(line, sizeof line, output) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (source_next) {
            source_next = false;
        } else if (text.rfind("0x", 0) == 0) {
            if (started) ++current;
            started = true;
        } else {
            if (current < asked.size()) names[asked[current]].push_back(text);
            source_next = true;
        }
    }
    ::pclose(output);
    return names;
}

// One pass, each name matching at most one wanted part: names {"a", "bc", "d"} hold {"b", "d"} in
// order, but not {"d", "b"}, since nothing after "d" contains "b". An empty `wanted` gives true.
bool in_order(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
    std::size_t next = 0;
    for (const auto& name : names)
        if (next < wanted.size() && name.find(wanted[next]) != std::string::npos) ++next;
    return next == wanted.size();
}

}  // namespace kestran::testing
