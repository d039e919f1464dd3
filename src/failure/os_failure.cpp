/*
 * Maps an operating-system error to a failure code by its kind; the system's number counts only
 * when the kind has no code.
 */
#include "failure/os_failure.h"

namespace kestran::failure {

OsFailure os_failure(os::SystemError error) {
    switch (error.kind) {
        case os::ErrorKind::missing_file:
            return {file_not_found, false};
        case os::ErrorKind::unusable_path:
            return {invalid_filename, false};
        case os::ErrorKind::too_many_open_files:
            return {too_many_open_files, false};
        case os::ErrorKind::access_refused:
            return {access_denied, false};
        case os::ErrorKind::disk_full:
            return {disk_full, false};
        case os::ErrorKind::invalid_handle:
            return {invalid_file_handle, false};
        case os::ErrorKind::invalid_drive:
            return {invalid_drive, false};
        case os::ErrorKind::other:
            break;
    }
    // With unnamed set, a system number of 5 reads as "Unknown Run-Time error : 005", not as the
    // message of code 5.
    return {static_cast<FailureCode>(error.number), true};
}

}  // namespace kestran::failure
