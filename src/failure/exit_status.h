#pragma once

namespace kestran::failure {

inline constexpr int exit_success = 0;
// The path given names no file: not a failed operation, but no conversion either.
inline constexpr int exit_not_found = 1;
inline constexpr int exit_after_failure = 217;

}  // namespace kestran::failure
