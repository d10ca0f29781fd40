// The system calls of the Windows backend that touch files, through one
// table: the backend calls them only through it. The program's table holds
// the calls themselves; the test build's fault injector (tests/faults/) puts a
// wrapper in each place before the run starts, so that it can fail any call
// in turn.
#pragma once

#include <windows.h>

namespace runtime::os::sys {

struct SystemCalls {
  HANDLE(*CreateFileW)
  (LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
   DWORD flags, HANDLE model);
  BOOL (*ReadFile)(HANDLE h, LPVOID buf, DWORD n, LPDWORD got, LPOVERLAPPED overlapped);
  BOOL(*WriteFile)
  (HANDLE h, LPCVOID data, DWORD n, LPDWORD put, LPOVERLAPPED overlapped);
  BOOL (*SetEndOfFile)(HANDLE h);
  BOOL (*SetFilePointerEx)(HANDLE h, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD how);
  BOOL (*GetFileInformationByHandle)(HANDLE h, LPBY_HANDLE_FILE_INFORMATION info);
  BOOL(*SetFileInformationByHandle)
  (HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
  BOOL(*SetFileTime)
  (HANDLE h, const FILETIME* created, const FILETIME* accessed, const FILETIME* written);
  BOOL (*CloseHandle)(HANDLE h);
  DWORD (*GetFullPathNameW)(LPCWSTR name, DWORD size, LPWSTR buf, LPWSTR* part);
  HANDLE (*CreateMutexW)(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCWSTR name);
  BOOL(*WriteConsoleW)
  (HANDLE h, const VOID* text, DWORD units, LPDWORD put, LPVOID reserved);
};

// The table the backend calls through. Filled with the system's calls before
// any code of the program runs (constant initialisation, through lambdas: the
// address of an imported function is known only once the program is loaded).
// The 64-bit system has one calling convention, so no WINAPI is needed.
extern SystemCalls calls;

}  // namespace runtime::os::sys
