#pragma once

namespace kestran::failure {

inline constexpr int exit_success = 0;
inline constexpr int exit_after_failure = 217;

}  // namespace kestran::failure
