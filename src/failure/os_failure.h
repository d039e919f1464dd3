#pragma once
// The one place where an error that the operating system reported becomes a failure code.
#include "failure/failure_code.h"
#include "os/system.h"

namespace kestran::failure {

// A missing file 2, an unusable path 3, too many open files 4, refused access 5, an invalid
// handle 6, an invalid drive 15, a full disk 101; any other error keeps the system's own
// number (cut to 16 bits) and is `unnamed`.
OsFailure os_failure(os::SystemError error);

}  // namespace kestran::failure
