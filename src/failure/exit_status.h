#pragma once

namespace kestran::failure {

inline constexpr int exit_success = 0;
// The path given names no file: not a failed operation, but no conversion either.
inline constexpr int exit_not_found = 1;
// A command line kestran cannot take, or none: nothing was converted.
inline constexpr int exit_usage = 2;
// kestran --check-rv: the RV file is there but the lookup can miss some of its records.
inline constexpr int exit_unsound_rv_file = 2;
inline constexpr int exit_after_failure = 217;

}  // namespace kestran::failure
