// What the two parts of the POSIX backend (os_posix.cpp, process_posix.cpp)
// share; nothing above the backend sees it.
#pragma once

#include <sys/stat.h>

#include "runtime/os.h"

namespace runtime::os::posix {

// True for a standard descriptor that was closed at the start, and so counts
// as absent while the null device keeps its number.
bool closed_at_start(int fd);

}  // namespace runtime::os::posix
