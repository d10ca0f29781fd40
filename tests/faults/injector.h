// Faults on purpose, for the test build of the program (symconv_faults): the
// same backend as the program's, with a wrapper put in every place of its table
// of system calls before the run starts (posix_calls.cpp, win32_calls.cpp), so
// that a test reaches every step of a run failing without timing luck:
//   SYMCONV_FAULT=fail:N     the N-th system call of the backend (from 1) fails
//                            with the first error that a call of its kind may
//                            plausibly give;
//   SYMCONV_FAULT=fail2:N    the same with the second;
//   SYMCONV_FAULT=signal:N[:SIG]  the run sends itself SIG (SIGTERM) right
//                            before its N-th system call (POSIX);
//   SYMCONV_FAULT=overflow:N its stack overflows right before the N-th call;
//   SYMCONV_FAULT=abort:N    it calls abort() right before the N-th call;
//   SYMCONV_FAULT=terminate:N an exception that no handler takes is thrown
//                            right before the N-th call (std::terminate());
//   SYMCONV_FAULT=before:CALL:K[,L...][:SIG]  the run sends itself SIG
//                            (SIGTERM) right before the K-th call named CALL
//                            (and the L-th, up to four more);
//   SYMCONV_FAULT=after:CALL:K[:SIG]   the same right after it returns;
//   SYMCONV_FAULT=failing:CALL:K       the K-th call named CALL fails with its
//                            first error;
//   SYMCONV_FAULT=stall:N:MS the run pauses MS milliseconds right before its
//                            N-th call (another run meets it at that step),
//                            having made the file SYMCONV_FAULT_STALLED
//                            names, if any;
//   SYMCONV_FAULT_ALWAYS=CALL[,CALL...] every call of those names fails with
//                            its first error (unlinkat: an output that cannot
//                            be removed);
//   SYMCONV_FAULT_ALSO=CALL:K[:E][,CALL:K[:E]...] the K-th call named CALL
//                            fails with its first error (or the error number
//                            E), beside SYMCONV_FAULT (open:1, the null
//                            device that holds a closed descriptor);
//   SYMCONV_FAULT_THEN=K[:2] once SYMCONV_FAULT has struck, the K-th call
//                            after it fails too, with its first error (or its
//                            second): a second failure, during the clean-up;
//   SYMCONV_FAULT_STARTED=PATH the file PATH is made as the program starts,
//                            before anything of the run: where it is missing
//                            the run never began;
//   SYMCONV_FAULT_AT_END=PATH (Windows) as the run ends its process abnormally,
//                            a copy of the file PATH is made in PATH.at_end,
//                            or the line "held" where a handle is still open
//                            on it (one marked for deletion goes with it);
//                            nothing where there is no such file;
//   SYMCONV_FAULT_COUNT=PATH at the process's end, the number of system calls
//                            it made is written to PATH with the error the
//                            fault gave (0: none), the number of the call
//                            it struck (0: none) and the descriptor that call
//                            was given first (POSIX; -1: none), on a second
//                            line the name of the call that the fault struck,
//                            then the name of each call in turn, a line each.
#pragma once

#include <type_traits>

namespace faults {

// Reads the settings; before any system call of the backend.
void start();

// Counts a system call of the given name, given `descriptor` first (-1 for a
// call given none); the error it is to fail with, or 0. Async-signal-safe.
int injected(const char* call, int first_error, int second_error, int descriptor);

// A call's first argument where it is an int (for the calls on a descriptor,
// the descriptor), else -1.
inline int descriptor_of() { return -1; }
template <class First, class... Rest>
int descriptor_of(First first, Rest...) {
  if constexpr (std::is_same_v<First, int>) {
    return first;
  } else {
    return -1;
  }
}

// The call of that name has returned. Async-signal-safe.
void returned(const char* call);

}  // namespace faults
