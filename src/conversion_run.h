#pragma once
// The whole control flow of a conversion: arguments, files, header and the row loop.
// Returns the exit status of a run that ends without failure; a failed operation raises
// instead, and the entry point reports it.
#include <vector>

#include "os/system.h"

namespace kestran {

// The command line's arguments, the program's own name left out.
int run_conversion(const std::vector<os::PathText>& arguments);

}  // namespace kestran
