// The test build's seam on Windows: before main(), every place of the
// backend's table of system calls gets a wrapper that asks the injector first,
// with the two errors that a call of that kind may plausibly give.
#include <windows.h>

#include "faults/injector.h"
#include "runtime/win32/system_calls.h"

namespace {

using runtime::os::sys::calls;

// The wrapper of one place: the system's call, unless the injector fails it,
// in which case it gives `failed` and the error for GetLastError().
#define SYMCONV_WRAP(call, failed, first_error, second_error)           \
  do {                                                                  \
    static decltype(calls.call) real = calls.call;                      \
    calls.call = [](auto... args) {                                     \
      if (int e = faults::injected(#call, first_error, second_error)) { \
        SetLastError(static_cast<DWORD>(e));                            \
        return static_cast<decltype(real(args...))>(failed);            \
      }                                                                 \
      auto result = real(args...);                                      \
      faults::returned(#call);                                          \
      return result;                                                    \
    };                                                                  \
  } while (0)

struct Seam {
  Seam() {
    faults::start();
    SYMCONV_WRAP(CreateFileW, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION);
    SYMCONV_WRAP(ReadFile, FALSE, ERROR_IO_DEVICE, ERROR_NOT_ENOUGH_MEMORY);
    SYMCONV_WRAP(WriteFile, FALSE, ERROR_DISK_FULL, ERROR_IO_DEVICE);
    SYMCONV_WRAP(SetEndOfFile, FALSE, ERROR_DISK_FULL, ERROR_USER_MAPPED_FILE);
    SYMCONV_WRAP(SetFilePointerEx, FALSE, ERROR_IO_DEVICE, ERROR_INVALID_PARAMETER);
    SYMCONV_WRAP(GetFileInformationByHandle, FALSE, ERROR_IO_DEVICE, ERROR_NOT_ENOUGH_MEMORY);
    SYMCONV_WRAP(SetFileInformationByHandle, FALSE, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION);
    SYMCONV_WRAP(SetFileTime, FALSE, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER);
    SYMCONV_WRAP(GetFullPathNameW, 0, ERROR_FILENAME_EXCED_RANGE, ERROR_NOT_ENOUGH_MEMORY);
    SYMCONV_WRAP(CreateMutexW, nullptr, ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY);
    SYMCONV_WRAP(WriteConsoleW, FALSE, ERROR_IO_DEVICE, ERROR_NOT_ENOUGH_MEMORY);
    // The handle is gone whatever CloseHandle says.
    static decltype(calls.CloseHandle) real_close = calls.CloseHandle;
    calls.CloseHandle = [](HANDLE h) -> BOOL {
      if (int e = faults::injected("CloseHandle", ERROR_IO_DEVICE, ERROR_IO_DEVICE)) {
        real_close(h);
        SetLastError(static_cast<DWORD>(e));
        return FALSE;
      }
      const BOOL result = real_close(h);
      faults::returned("CloseHandle");
      return result;
    };
  }
};
const Seam g_seam;

}  // namespace
