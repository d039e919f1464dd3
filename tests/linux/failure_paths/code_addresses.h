#pragma once
// Tells which routine a code address of a report lies in: the child's mappings are taken
// while it runs, then addresses inside the kestran binary are named by addr2line.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestran::testing {

class ChildCode {
  public:
    // Takes the executable mappings of the running process `child`.
    void capture(pid_t child);
    bool captured() const { return !mappings_.empty(); }

    // For each address: the names of the routines it lies in, innermost first (inlined
    // routines too, where the debug information tells them); "libc" for an address in the C
    // library, "?" for an address in no executable mapping of either.
    std::vector<std::vector<std::string>> routines(
        const std::vector<std::uint64_t>& addresses) const;

  private:
    struct Mapping {
        std::uint64_t start;
        std::uint64_t end;
        std::string file;
    };
    std::vector<Mapping> mappings_;
    std::uint64_t binary_base_ = 0;
};

// Whether `names`, read in order, holds each of `wanted` (a part of a routine's name), in
// that order.
bool in_order(const std::vector<std::string>& names, const std::vector<std::string>& wanted);

}  // namespace kestran::testing
