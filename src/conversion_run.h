#pragma once
// The whole control flow of a conversion: arguments, files, header and the row loop.
// Returns the exit status of a run that ends without failure; a failed operation raises
// instead, and the entry point reports it.
namespace kestran {

int run_conversion(int argc, char** argv);

}  // namespace kestran
