// kestran: writes a star catalogue file as CSV on standard output.
#include "conversion_run.h"
#include "failure/run_guard.h"
#include "os/system.h"

int main(int argc, char** argv) {
    return kestran::failure::run_and_report_failure(
        [](int count, char** values) {
            return kestran::run_conversion(kestran::os::command_line_arguments(count, values));
        },
        argc, argv);
}
