// The test build's seam on Windows: before main(), every row of the backend's
// table of system calls gets a wrapper that asks the injector first, with the
// two errors the row gives for a call of its kind (for GetLastError()). The
// wrappers are made by walking the table's own list of rows, so none is left
// out.
#include <windows.h>

#include <type_traits>

#include "faults/injector.h"
#include "runtime/win32/system_calls.h"

namespace {

using runtime::os::sys::calls;

template <class F>
struct Returns;
template <class R, class... A>
struct Returns<R(A...)> {
  using result = R;
};

// The wrapper of one row: the system's call, unless the injector fails it. A
// row whose call does its work whatever it says (`after`) runs it first; one
// with no errors is only counted.
#define SYMCONV_WRAP_ROW(name, type, call, failed, first, second, after) \
  {                                                                      \
    static decltype(calls.name) real = calls.name;                       \
    calls.name = [](auto... args) -> Returns<type>::result {             \
      if (const int e = faults::injected(#name, first, second)) {        \
        if (after) real(args...);                                        \
        SetLastError(static_cast<DWORD>(e));                             \
        return failed;                                                   \
      }                                                                  \
      if constexpr (std::is_void_v<Returns<type>::result>) {             \
        real(args...);                                                   \
        faults::returned(#name);                                         \
      } else {                                                           \
        auto result = real(args...);                                     \
        faults::returned(#name);                                         \
        return result;                                                   \
      }                                                                  \
    };                                                                   \
  }

struct Seam {
  Seam() {
    faults::start();
    SYMCONV_WIN32_CALLS(SYMCONV_WRAP_ROW)
  }
};
const Seam g_seam;

}  // namespace
