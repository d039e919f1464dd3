#include "failure/run_guard.h"

#include <unistd.h>

#include <csignal>

#include "failure/exit_status.h"
#include "failure/failure_report.h"
#include "failure/operation_check.h"

namespace kestran::failure {

int run_and_report_failure(int (*run)(int, char**), int argc, char** argv) {
    // A reader that leaves the pipe early makes the write fail ("Disk Full") instead of
    // killing the process by signal.
    std::signal(SIGPIPE, SIG_IGN);
    note_stack_top(argv);
    install_out_of_memory_failure();
    try {
        return run(argc, argv);
    } catch (const InOutFailure& failure) {
        MessageBuffer buffer;
        const std::string_view message = failure.unnamed_os_error
                                             ? unknown_failure_message(failure.code, buffer)
                                             : failure_message(failure.code, buffer);
        write_failure_report(STDERR_FILENO, in_out_error_class, message, failure.site);
    } catch (const OutOfMemoryFailure& failure) {
        write_failure_report(STDERR_FILENO, out_of_memory_class, out_of_memory_message, failure.site);
    }
    return exit_after_failure;
}

}  // namespace kestran::failure
