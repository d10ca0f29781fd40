// A signal's action as the system calls' table gives it to the system. On
// Linux on x86-64 and AArch64 it is the kernel's own layout, given to the
// kernel's own call, with the mask of signals 1 to 64 that the kernel takes:
// the C library's sigaction() copies a mask of 1,024 signals each way, for
// each of the run's fifty-odd handlers. Elsewhere it is the C library's.
#pragma once

#include <signal.h>

#include <cstdint>

namespace runtime::os::posix {

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
#define SYMCONV_KERNEL_SIGNAL_ACTION 1
struct SignalAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;  // bit n - 1: signal n
};
#else
using SignalAction = struct sigaction;
#endif

// An action of `handler`, with the signals of `mask` (signal n, bit n - 1)
// held while it runs, and `flags`.
SignalAction make_action(void (*handler)(int), std::uint64_t mask, int flags);
inline void (*handler_of(const SignalAction& action))(int) {
#ifdef SYMCONV_KERNEL_SIGNAL_ACTION
  return action.handler;
#else
  return action.sa_handler;
#endif
}

// sigaction(), for the table.
int signal_action(int sig, const SignalAction* action, SignalAction* old);

}  // namespace runtime::os::posix
