// The Windows backend's part of the process: its standard handles, and what
// ends it abnormally.
#include <windows.h>

#include <csignal>
#include <cstdlib>

#include "runtime/os.h"
#include "runtime/win32/backend.h"
#include "runtime/win32/system_calls.h"

namespace runtime::os {

using sys::calls;

namespace {

void (*g_on_abnormal_end)(const char* cause) = nullptr;

// The cause of a crash in words, made without allocating: "exception
// 0xC0000005" (no shell on Windows says it).
char g_cause[48];
const char* crash_cause(DWORD code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr char kStart[] = "exception 0x";
  std::size_t n = 0;
  for (const char* p = kStart; *p; ++p) g_cause[n++] = *p;
  for (int shift = 28; shift >= 0; shift -= 4) g_cause[n++] = kHex[(code >> shift) & 15];
  g_cause[n] = '\0';
  return g_cause;
}

// A crash ends the run: the run does what it does at an abnormal end, and the
// process ends as the system ends it then, with the exception's code as its
// status (abort(): 3), but with no report that waits for a person.
[[noreturn]] void end_by(DWORD code, const char* cause) {
  if (g_on_abnormal_end) g_on_abnormal_end(cause);
  calls.TerminateProcess(GetCurrentProcess(), code);
  calls.ExitProcess(code);  // not reached
  __builtin_unreachable();
}

// The faults of the program itself, which nothing in it handles: seen first,
// before any handler of the C runtime's frames could end the process its own
// way.
bool is_a_crash(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return true;
    default:
      return false;
  }
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  if (is_a_crash(code)) end_by(code, crash_cause(code));
  return EXCEPTION_CONTINUE_SEARCH;
}

// Any other exception that nothing handled.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  end_by(code, crash_cause(code));
}

// abort() (std::terminate, the C runtime's own checks, another thread): raised
// as SIGABRT by the C runtime, which then exits with status 3 and no system
// exception, so neither handler above sees it.
void on_abort(int) { end_by(3, "abort()"); }

bool usable_type(HANDLE h) {
  const DWORD type = calls.GetFileType(h);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

// What each standard stream's file was at the start, or the error of that look.
FileState g_at_start[3];
Error g_look_error[3];

}  // namespace

void prepare_process(void (*on_abnormal_end)(const char* cause)) {
  // No system box ever waits for a person: not for a drive without its
  // medium, not after a crash.
  calls.SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  g_on_abnormal_end = on_abnormal_end;
  calls.AddVectoredExceptionHandler(1, on_exception);
  calls.SetUnhandledExceptionFilter(on_unhandled_exception);
  calls.signal(SIGABRT, on_abort);
  // The C runtime's own messages (abort()'s "abnormal program termination")
  // to standard error, never a box that waits for a click.
  calls._set_error_mode(_OUT_TO_STDERR);
  // Room on the stack for the filter after a stack overflow.
  ULONG room = 64 * 1024;
  calls.SetThreadStackGuarantee(&room);
  // Each standard stream's file, looked at once.
  for (StdStream stream : {StdStream::input, StdStream::output, StdStream::error}) {
    const auto i = static_cast<std::size_t>(stream);
    const Handle h = std_handle(stream);
    if (h != kNoHandle && !state_of(h, g_at_start[i])) g_look_error[i] = last_error();
  }
}

// Nothing from outside interrupts a Windows program but a forced end, which
// cannot be held.
AbnormalEndsHeld::AbnormalEndsHeld() {}
AbnormalEndsHeld::~AbnormalEndsHeld() {}

namespace {
// Each standard handle, asked once (the first look is at the start): a
// process's standard handles do not change while the run lasts.
bool g_std_asked[3] = {};
HANDLE g_std[3] = {};
}  // namespace

Handle std_handle(StdStream stream) {
  const auto i = static_cast<std::size_t>(stream);
  if (!g_std_asked[i]) {
    const DWORD which = stream == StdStream::input    ? STD_INPUT_HANDLE
                        : stream == StdStream::output ? STD_OUTPUT_HANDLE
                                                      : STD_ERROR_HANDLE;
    HANDLE h = calls.GetStdHandle(which);
    g_std[i] = h == nullptr || h == INVALID_HANDLE_VALUE || !usable_type(h) ? nullptr : h;
    g_std_asked[i] = true;
  }
  if (!g_std[i]) {
    win32::set_last_error({Reason::system, ERROR_INVALID_HANDLE});
    return kNoHandle;
  }
  return reinterpret_cast<Handle>(g_std[i]);
}

bool std_state(StdStream stream, FileState& state) {
  const auto i = static_cast<std::size_t>(stream);
  state = {};
  if (!(g_look_error[i] == Error{})) {
    win32::set_last_error(g_look_error[i]);
    return false;
  }
  state.kind = g_at_start[i].kind;
  state.id = g_at_start[i].id;
  return true;
}

}  // namespace runtime::os
