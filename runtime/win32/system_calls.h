// The system calls of the Windows backend, through one table: the backend
// calls them only through it. Each row carries its name, its type, the
// system's call, what the call gives when it fails, and the two errors a call
// of its kind may plausibly give; the test build's fault injector
// (tests/faults/) walks the rows and puts a wrapper in each place before the
// run starts, so that no row can be left without its faults.
//
// Left out, as they touch no file, handle, stream, lock, exception handler or
// exit: GetLastError and SetLastError, the code-page conversions
// (MultiByteToWideChar, WideCharToMultiByte, GetACP), FormatMessageA,
// GetCommandLineW, GetCurrentProcess, SystemTimeToFileTime, and the windows of
// the forms (native_window_win32.cpp).
#pragma once

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <type_traits>

namespace runtime::os::sys {

// X(name, type, call, failed, first error, second error, after): `after` is
// true where the call has done its work even when it fails (a handle is gone
// whatever CloseHandle says), so a failure is given after it runs. A row with
// no errors (0, 0) cannot fail; its wrapper only counts it. The 64-bit system
// has one calling convention, so no WINAPI is needed.
#define SYMCONV_WIN32_CALLS(X)                                                                     \
  X(                                                                                               \
      CreateFileW, HANDLE(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE),     \
      [](LPCWSTR p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d, DWORD f, HANDLE m) {      \
        return ::CreateFileW(p, a, s, sa, d, f, m);                                                \
      },                                                                                           \
      INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, false)                   \
  X(                                                                                               \
      ReadFile, BOOL(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED),                                \
      [](HANDLE h, LPVOID b, DWORD n, LPDWORD got, LPOVERLAPPED o) {                               \
        return ::ReadFile(h, b, n, got, o);                                                        \
      },                                                                                           \
      FALSE, ERROR_IO_DEVICE, ERROR_NOT_ENOUGH_MEMORY, false)                                      \
  X(                                                                                               \
      WriteFile, BOOL(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED),                              \
      [](HANDLE h, LPCVOID b, DWORD n, LPDWORD put, LPOVERLAPPED o) {                              \
        return ::WriteFile(h, b, n, put, o);                                                       \
      },                                                                                           \
      FALSE, ERROR_DISK_FULL, ERROR_IO_DEVICE, false)                                              \
  X(                                                                                               \
      SetEndOfFile, BOOL(HANDLE), [](HANDLE h) { return ::SetEndOfFile(h); }, FALSE,               \
      ERROR_DISK_FULL, ERROR_USER_MAPPED_FILE, false)                                              \
  X(                                                                                               \
      SetFilePointerEx, BOOL(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD),                        \
      [](HANDLE h, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD how) {                               \
        return ::SetFilePointerEx(h, to, at, how);                                                 \
      },                                                                                           \
      FALSE, ERROR_IO_DEVICE, ERROR_INVALID_PARAMETER, false)                                      \
  X(                                                                                               \
      GetFileType, DWORD(HANDLE), [](HANDLE h) { return ::GetFileType(h); }, FILE_TYPE_UNKNOWN,    \
      ERROR_INVALID_HANDLE, ERROR_IO_DEVICE, false)                                                \
  X(                                                                                               \
      GetFileInformationByHandle, BOOL(HANDLE, LPBY_HANDLE_FILE_INFORMATION),                      \
      [](HANDLE h, LPBY_HANDLE_FILE_INFORMATION i) { return ::GetFileInformationByHandle(h, i); }, \
      FALSE, ERROR_IO_DEVICE, ERROR_NOT_ENOUGH_MEMORY, false)                                      \
  X(                                                                                               \
      SetFileInformationByHandle, BOOL(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD),          \
      [](HANDLE h, FILE_INFO_BY_HANDLE_CLASS k, LPVOID i, DWORD n) {                               \
        return ::SetFileInformationByHandle(h, k, i, n);                                           \
      },                                                                                           \
      FALSE, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, false)                                  \
  X(                                                                                               \
      SetFileTime, BOOL(HANDLE, const FILETIME*, const FILETIME*, const FILETIME*),                \
      [](HANDLE h, const FILETIME* c, const FILETIME* a, const FILETIME* w) {                      \
        return ::SetFileTime(h, c, a, w);                                                          \
      },                                                                                           \
      FALSE, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER, false)                                  \
  X(                                                                                               \
      CloseHandle, BOOL(HANDLE), [](HANDLE h) { return ::CloseHandle(h); }, FALSE,                 \
      ERROR_IO_DEVICE, ERROR_IO_DEVICE, true)                                                      \
  X(                                                                                               \
      GetFullPathNameW, DWORD(LPCWSTR, DWORD, LPWSTR, LPWSTR*),                                    \
      [](LPCWSTR n, DWORD size, LPWSTR b, LPWSTR* part) {                                          \
        return ::GetFullPathNameW(n, size, b, part);                                               \
      },                                                                                           \
      DWORD{0}, ERROR_FILENAME_EXCED_RANGE, ERROR_NOT_ENOUGH_MEMORY, false)                        \
  X(                                                                                               \
      GetFinalPathNameByHandleW, DWORD(HANDLE, LPWSTR, DWORD, DWORD),                              \
      [](HANDLE h, LPWSTR b, DWORD n, DWORD f) {                                                   \
        return ::GetFinalPathNameByHandleW(h, b, n, f);                                            \
      },                                                                                           \
      DWORD{0}, ERROR_IO_DEVICE, ERROR_NOT_ENOUGH_MEMORY, false)                                   \
  X(                                                                                               \
      CreateMutexW, HANDLE(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR),                                  \
      [](LPSECURITY_ATTRIBUTES sa, BOOL owned, LPCWSTR n) {                                        \
        return ::CreateMutexW(sa, owned, n);                                                       \
      },                                                                                           \
      HANDLE{nullptr}, ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, false)                        \
  X(                                                                                               \
      OpenMutexW, HANDLE(DWORD, BOOL, LPCWSTR),                                                    \
      [](DWORD a, BOOL inherit, LPCWSTR n) { return ::OpenMutexW(a, inherit, n); },                \
      HANDLE{nullptr}, ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, false)                           \
  X(                                                                                               \
      GetStdHandle, HANDLE(DWORD), [](DWORD which) { return ::GetStdHandle(which); },              \
      INVALID_HANDLE_VALUE, ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE, false)                     \
  X(                                                                                               \
      GetConsoleMode, BOOL(HANDLE, LPDWORD),                                                       \
      [](HANDLE h, LPDWORD m) { return ::GetConsoleMode(h, m); }, FALSE, ERROR_INVALID_HANDLE,     \
      ERROR_INVALID_HANDLE, false)                                                                 \
  X(                                                                                               \
      WriteConsoleW, BOOL(HANDLE, const VOID*, DWORD, LPDWORD, LPVOID),                            \
      [](HANDLE h, const VOID* t, DWORD n, LPDWORD put, LPVOID r) {                                \
        return ::WriteConsoleW(h, t, n, put, r);                                                   \
      },                                                                                           \
      FALSE, ERROR_IO_DEVICE, ERROR_NOT_ENOUGH_MEMORY, false)                                      \
  X(                                                                                               \
      FindResourceA, HRSRC(HMODULE, LPCSTR, LPCSTR),                                               \
      [](HMODULE m, LPCSTR n, LPCSTR t) { return ::FindResourceA(m, n, t); }, HRSRC{nullptr},      \
      ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_NOT_ENOUGH_MEMORY, false)                               \
  X(                                                                                               \
      LoadResource, HGLOBAL(HMODULE, HRSRC),                                                       \
      [](HMODULE m, HRSRC r) { return ::LoadResource(m, r); }, HGLOBAL{nullptr},                   \
      ERROR_NOT_ENOUGH_MEMORY, ERROR_RESOURCE_DATA_NOT_FOUND, false)                               \
  X(                                                                                               \
      LockResource, LPVOID(HGLOBAL), [](HGLOBAL g) { return ::LockResource(g); }, LPVOID{nullptr}, \
      ERROR_NOT_ENOUGH_MEMORY, ERROR_RESOURCE_DATA_NOT_FOUND, false)                               \
  X(                                                                                               \
      SizeofResource, DWORD(HMODULE, HRSRC),                                                       \
      [](HMODULE m, HRSRC r) { return ::SizeofResource(m, r); }, DWORD{0}, 0, 0, false)            \
  X(                                                                                               \
      SetErrorMode, UINT(UINT), [](UINT mode) { return ::SetErrorMode(mode); }, UINT{0}, 0, 0,     \
      false)                                                                                       \
  X(                                                                                               \
      AddVectoredExceptionHandler, PVOID(ULONG, PVECTORED_EXCEPTION_HANDLER),                      \
      [](ULONG first, PVECTORED_EXCEPTION_HANDLER f) {                                             \
        return ::AddVectoredExceptionHandler(first, f);                                            \
      },                                                                                           \
      PVOID{nullptr}, 0, 0, false)                                                                 \
  X(                                                                                               \
      SetUnhandledExceptionFilter, LPTOP_LEVEL_EXCEPTION_FILTER(LPTOP_LEVEL_EXCEPTION_FILTER),     \
      [](LPTOP_LEVEL_EXCEPTION_FILTER f) { return ::SetUnhandledExceptionFilter(f); },             \
      LPTOP_LEVEL_EXCEPTION_FILTER{nullptr}, 0, 0, false)                                          \
  X(                                                                                               \
      SetThreadStackGuarantee, BOOL(PULONG),                                                       \
      [](PULONG room) { return ::SetThreadStackGuarantee(room); }, FALSE, ERROR_INVALID_PARAMETER, \
      ERROR_NOT_ENOUGH_MEMORY, false)                                                              \
  X(                                                                                               \
      OutputDebugStringW, void(LPCWSTR), [](LPCWSTR text) { ::OutputDebugStringW(text); }, , 0, 0, \
      false)                                                                                       \
  X(                                                                                               \
      TerminateProcess, BOOL(HANDLE, UINT),                                                        \
      [](HANDLE p, UINT code) { return ::TerminateProcess(p, code); }, FALSE, 0, 0, false)         \
  X(                                                                                               \
      _set_error_mode, int(int), [](int mode) { return ::_set_error_mode(mode); }, -1, 0, 0,       \
      false)                                                                                       \
  X(                                                                                               \
      signal, __p_sig_fn_t(int, __p_sig_fn_t),                                                     \
      [](int s, __p_sig_fn_t f) { return std::signal(s, f); }, __p_sig_fn_t{SIG_ERR}, 0, 0, false) \
  X(                                                                                               \
      ExitProcess, void(UINT), [](UINT code) { ::ExitProcess(code); }, , 0, 0, false)              \
  X(                                                                                               \
      exit, void(int), [](int status) { std::exit(status); }, , 0, 0, false)

// One plain function pointer for each row of the list, under the system's own name, so that
// calls.CloseHandle(h) reads like the direct call but goes through whatever the member holds at
// that moment. The members are not const, which is what lets a wrapper take the place of a system
// call at run time. A wrapper must have exactly the row's type, and a row's own lambda must
// capture nothing, or it does not convert to the pointer. Nothing here tests for null, so every
// member must be filled before its first use.
struct SystemCalls {
// Only the name and the type are used here, but all seven parameters must stand, as each row
// passes seven arguments; rows for void calls such as ExitProcess pass an empty `failed`, which
// still counts as one. The type is a bare function type, BOOL(HANDLE) for instance, and written
// straight before a name it would declare a member function, not a field. std::add_pointer_t makes
// it a pointer and lets the name simply follow. In a row, only parentheses protect a comma: one
// that stands bare within braces or square brackets would split the argument in two.
#define SYMCONV_ROW(name, type, call, failed, first, second, after) std::add_pointer_t<type> name;
  // Expands to one declaration per row, in the order of the rows: the CloseHandle row becomes BOOL
  // (*CloseHandle)(HANDLE); and the exit row void (*exit)(int);. The semicolon comes from the row
  // macro, so none follows here. A new row thus adds its member without an edit to this struct. An
  // initialiser that goes by position must expand the same list, or calls of the same type could
  // change places without an error from the compiler. Names such as signal and exit do not clash
  // with the C library's functions, since they are members of the struct.
  SYMCONV_WIN32_CALLS(SYMCONV_ROW)
#undef SYMCONV_ROW
};

// The table the backend calls through. Filled with the system's calls before
// any code of the program runs (constant initialisation, through lambdas: the
// address of an imported function is known only once the program is loaded).
extern SystemCalls calls;

}  // namespace runtime::os::sys
