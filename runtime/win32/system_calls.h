// The system calls of the Windows backend that touch the listing and the
// output, each through one inline wrapper. In the test build
// (SYMCONV_FAULT_POINTS) every wrapper first asks the fault injector whether
// this call is the one to fail, and with which of the two errors that the call
// may plausibly give; in the program they are the calls themselves.
#pragma once

#include <windows.h>

#include "runtime/fault_injection.h"

namespace runtime::os::sys {

// A call that fails with `e` (not 0), as the system would: false, and the
// error for GetLastError().
inline bool failed_with(int e) {
  if (e == 0) return false;
  SetLastError(static_cast<DWORD>(e));
  return true;
}

inline HANDLE create_file(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags) {
  if (failed_with(injected_fault("CreateFileW", ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION)))
    return INVALID_HANDLE_VALUE;
  return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}
inline BOOL read_file(HANDLE h, void* buf, DWORD n, DWORD* got) {
  if (failed_with(injected_fault("ReadFile", ERROR_IO_DEVICE, ERROR_NOT_ENOUGH_MEMORY)))
    return FALSE;
  return ReadFile(h, buf, n, got, nullptr);
}
inline BOOL write_file(HANDLE h, const void* data, DWORD n, DWORD* put) {
  if (failed_with(injected_fault("WriteFile", ERROR_DISK_FULL, ERROR_IO_DEVICE))) return FALSE;
  return WriteFile(h, data, n, put, nullptr);
}
inline BOOL set_end_of_file(HANDLE h) {
  if (failed_with(injected_fault("SetEndOfFile", ERROR_DISK_FULL, ERROR_ACCESS_DENIED)))
    return FALSE;
  return SetEndOfFile(h);
}
inline BOOL file_information(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  if (failed_with(injected_fault("GetFileInformationByHandle", ERROR_IO_DEVICE, ERROR_IO_DEVICE)))
    return FALSE;
  return GetFileInformationByHandle(h, info);
}
inline BOOL close_handle(HANDLE h) {
  if (failed_with(injected_fault("CloseHandle", ERROR_IO_DEVICE, ERROR_IO_DEVICE))) {
    CloseHandle(h);  // gone all the same
    return FALSE;
  }
  return CloseHandle(h);
}
// The removal of a file by name: its delete disposition.
inline BOOL mark_deleted(HANDLE h) {
  if (failed_with(injected_fault("remove", ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION)))
    return FALSE;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace runtime::os::sys
