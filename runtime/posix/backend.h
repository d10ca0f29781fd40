// What the two parts of the POSIX backend (os_posix.cpp, process_posix.cpp)
// share; nothing above the backend sees it.
#pragma once

#include <sys/stat.h>

#include "runtime/os.h"

namespace runtime::os::posix {

// True for a standard descriptor that was closed at the start, and so counts
// as absent while the null device keeps its number.
bool closed_at_start(int fd);

// After a look at standard descriptor fd that found no descriptor (EBADF):
// true where it was closed at the start (held from now on), false where the
// look alone failed or the descriptors were known already.
bool found_closed(int fd);

// What every open of the backend gives goes through this: a standard number
// (one closed at the start, as no open came before) is never a file's, which
// moves to a higher one; -1, with errno, stays -1.
int off_the_standard_numbers(int fd);

// Before an open whose file could not be let go of unchanged (one it
// creates): the standard descriptors looked at, where no open has told them.
void know_standard_descriptors();

}  // namespace runtime::os::posix
