/*
 * Sets up the process, then runs the conversion; a raised failure becomes a report and a fixed
 * status, while a normal return keeps its own.
 */
#include "failure/run_guard.h"

#include "failure/exit_status.h"
#include "failure/failure_report.h"
#include "failure/operation_check.h"
#include "os/system.h"

namespace kestran::failure {

int run_and_report_failure(int (*run)(const Arguments&), int argc, char** argv) {
    os::prepare_process();
    // The argument vector lies above every frame of the process.
    os::note_stack_top(argv);
    // In place before the arguments are gathered, so an allocation failing there is reported too.
    install_out_of_memory_failure();
    try {
        return run(os::command_line_arguments(argc, argv));
    } catch (const InOutFailure& failure) {
        // The message may be a view into this buffer, which must outlive the write.
        MessageBuffer buffer;
        write_failure_report(os::Channel::standard_error, in_out_error_class,
                             failure_message(failure.code, failure.unnamed_os_error, buffer),
                             failure.site);
    } catch (const OutOfMemoryFailure& failure) {
        write_failure_report(os::Channel::standard_error, out_of_memory_class,
                             out_of_memory_message, failure.site);
    }
    return exit_after_failure;
}

}  // namespace kestran::failure
