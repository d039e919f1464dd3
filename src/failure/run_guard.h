#pragma once
// Runs a conversion and turns a failure raised anywhere inside it into the failure report on
// standard error and exit status 217.
#include <vector>

#include "os/system.h"

namespace kestran::failure {

using Arguments = std::vector<os::PathText>;

// `run` gets the command line's arguments, the program's own name left out.
int run_and_report_failure(int (*run)(const Arguments&), int argc, char** argv);

}  // namespace kestran::failure
