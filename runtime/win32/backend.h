// What the two parts of the Windows backend (os_win32.cpp, process_win32.cpp)
// share; nothing above the backend sees it.
#pragma once

#include "runtime/os.h"

namespace runtime::os::win32 {

// Sets what last_error() gives.
void set_last_error(Error error);

}  // namespace runtime::os::win32
