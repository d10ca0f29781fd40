// sigaction(), for the system calls' table: on Linux on x86-64 and AArch64
// the kernel's own call, given the mask of signals 1 to 64 that the kernel
// takes, where the C library would copy a mask of 1,024 signals each way for
// each of the run's fifty-odd handlers; elsewhere the C library's. An `old`
// action gets its handler, its flags and the mask of signals 1 to 64, which is
// all that giving it back again takes; the rest of its mask is left as it was.
#pragma once

#include <signal.h>

namespace runtime::os::posix {

int signal_action(int sig, const struct sigaction* action, struct sigaction* old);

}  // namespace runtime::os::posix
