// Faults on purpose, in the test build only (SYMCONV_FAULT_POINTS), so that a
// test reaches every step of a run failing without timing luck. The backends
// ask it before each system call they wrap (posix/system_calls.h,
// win32/system_calls.h):
//   SYMCONV_FAULT=fail:N     the N-th system call of the backend (from 1) fails
//                            with the first error it may plausibly give there;
//   SYMCONV_FAULT=fail2:N    the same with the second;
//   SYMCONV_FAULT=signal:N[:SIG]  the run sends itself SIG (SIGTERM) right
//                            before its N-th system call (POSIX);
//   SYMCONV_FAULT=overflow:N its stack overflows right before the N-th call;
//   SYMCONV_FAULT_ALWAYS=CALL every call of that name fails with its first
//                            error (unlinkat: an output that cannot be removed);
//   SYMCONV_FAULT_COUNT=PATH at the process's end, the number of system calls
//                            it made is written to PATH, and on a second line
//                            the name of the call that the fault struck;
//   SYMCONV_FAULT_AT=POINT   the run sends itself SIGTERM at a named point of
//                            its output's life.
// In the program every one of these is nothing.
#pragma once

namespace runtime::os::sys {

#ifdef SYMCONV_FAULT_POINTS
// Reads the settings; before any system call of the backend.
void start_fault_injection();
// Writes the count, if asked for.
void end_fault_injection();
// Counts a system call; the error it is to fail with, or 0. Async-signal-safe.
int injected_fault(const char* call, int first_error, int second_error);
// The named point `where` is reached. Async-signal-safe.
void fault_point(const char* where);
#else
inline void start_fault_injection() {}
inline void end_fault_injection() {}
inline int injected_fault(const char*, int, int) { return 0; }
inline void fault_point(const char*) {}
#endif

}  // namespace runtime::os::sys
