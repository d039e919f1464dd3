#pragma once
// Where a failure was raised: the address of the failed operation's check and the return
// addresses of the routines around it, innermost first.
#include <array>
#include <cstdint>

namespace kestran::failure {

inline constexpr int max_caller_addresses = 16;

struct FailureSite {
    std::uintptr_t address = 0;
    std::array<std::uintptr_t, max_caller_addresses> callers{};
    int caller_count = 0;
};

}  // namespace kestran::failure
