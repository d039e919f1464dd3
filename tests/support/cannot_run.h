#pragma once
// A check that cannot run on this machine: skipped with its reason, but failed under CI
// (CI=true), where every check must run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace kestran::testing {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace kestran::testing

// Returns from the test function (or SetUp) that uses it, like GTEST_SKIP and FAIL.
#define KESTRAN_CANNOT_RUN(reason)                              \
    do {                                                        \
        if (::kestran::testing::under_ci()) FAIL() << (reason); \
        GTEST_SKIP() << (reason);                               \
    } while (false)
