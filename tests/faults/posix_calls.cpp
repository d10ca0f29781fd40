// The test build's seam on POSIX: before main(), every row of the backend's
// table of system calls gets a wrapper that asks the injector first, with the
// two errors the row gives for a call of its kind. The wrappers are made by
// walking the table's own list of rows, so none is left out.
#include <cerrno>

#include "faults/wrap_row.h"
#include "runtime/posix/system_calls.h"

namespace {

using runtime::os::sys::calls;

#define SYMCONV_SET_ERRNO(e) errno = (e)
#define SYMCONV_WRAP_ROW(...) SYMCONV_WRAP_ROW_WITH(SYMCONV_SET_ERRNO, __VA_ARGS__)

struct Seam {
  Seam() {
    faults::start();
    SYMCONV_POSIX_CALLS(SYMCONV_WRAP_ROW)
  }
};
const Seam g_seam;

}  // namespace
