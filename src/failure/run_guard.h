#pragma once
// Runs a conversion and turns a failure raised anywhere inside it into the failure report on
// standard error and exit status 217.
namespace kestran::failure {

int run_and_report_failure(int (*run)(int, char**), int argc, char** argv);

}  // namespace kestran::failure
