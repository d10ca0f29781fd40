// The test build's seam on Windows: before main(), every row of the backend's
// table of system calls gets a wrapper that asks the injector first, with the
// two errors the row gives for a call of its kind (for GetLastError()). The
// wrappers are made by walking the table's own list of rows, so none is left
// out.
#include <windows.h>

#include "faults/wrap_row.h"
#include "runtime/win32/system_calls.h"

namespace {

using runtime::os::sys::calls;

#define SYMCONV_SET_LAST_ERROR(e) SetLastError(static_cast<DWORD>(e))
#define SYMCONV_WRAP_ROW(...) SYMCONV_WRAP_ROW_WITH(SYMCONV_SET_LAST_ERROR, __VA_ARGS__)

struct Seam {
  Seam() {
    faults::start();
    SYMCONV_WIN32_CALLS(SYMCONV_WRAP_ROW)
  }
};
const Seam g_seam;

}  // namespace
