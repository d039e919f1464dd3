// kestran: writes a star catalogue file as CSV on standard output.
#include "conversion_run.h"
#include "failure/run_guard.h"

int main(int argc, char** argv) {
    return kestran::failure::run_and_report_failure(kestran::run_conversion, argc, argv);
}
