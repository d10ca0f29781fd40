// The test build's seam on Windows: before main(), every row of the backend's
// table of system calls gets a wrapper that asks the injector first, with the
// two errors the row gives for a call of its kind (for GetLastError()). The
// wrappers are made by walking the table's own list of rows, so none is left
// out.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "faults/wrap_row.h"
#include "runtime/win32/system_calls.h"

namespace {

using runtime::os::sys::calls;

#define SYMCONV_SET_LAST_ERROR(e) SetLastError(static_cast<DWORD>(e))
#define SYMCONV_WRAP_ROW(...) SYMCONV_WRAP_ROW_WITH(SYMCONV_SET_LAST_ERROR, __VA_ARGS__)

// SYMCONV_FAULT_AT_END (injector.h): what the name leads to is kept before
// anything the process left open is closed by its end, which Wine's server
// may do after the process has been seen to end.
const char* g_at_end = nullptr;

void keep_what_is_at_end() {
  char kept[MAX_PATH];
  if (!g_at_end || std::snprintf(kept, sizeof kept, "%s.at_end", g_at_end) >= MAX_PATH) return;
  // Shared with no one: refused while any handle is open on the file.
  HANDLE alone = CreateFileA(g_at_end, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (alone == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) return;
  if (alone != INVALID_HANDLE_VALUE) {
    CloseHandle(alone);
    if (CopyFileA(g_at_end, kept, FALSE)) return;
  }
  HANDLE h = CreateFileA(kept, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  WriteFile(h, "held\r\n", 6, &wrote, nullptr);
  CloseHandle(h);
}

struct Seam {
  Seam() {
    faults::start();
    SYMCONV_WIN32_CALLS(SYMCONV_WRAP_ROW)
    g_at_end = std::getenv("SYMCONV_FAULT_AT_END");
    static decltype(calls.TerminateProcess) terminate = calls.TerminateProcess;
    calls.TerminateProcess = [](HANDLE process, UINT code) {
      keep_what_is_at_end();
      return terminate(process, code);
    };
  }
};
const Seam g_seam;

}  // namespace
