// The wrapper that the test build's seam puts in one row of a backend's table
// of system calls (posix_calls.cpp, win32_calls.cpp): the system's call,
// unless the injector fails it, in which case SET_ERROR(e) gives the error as
// the system would (errno, SetLastError) and the row's failed value is
// returned. A row whose call does its work whatever it says (`after`) runs it
// first; one with no errors is only counted.
#pragma once

#include <type_traits>

#include "faults/injector.h"

namespace faults {
template <class F>
struct Returns;
template <class R, class... A>
struct Returns<R(A...)> {
  using result = R;
};
}  // namespace faults

#define SYMCONV_WRAP_ROW_WITH(SET_ERROR, name, type, call, failed, first, second, after)          \
  {                                                                                               \
    static decltype(calls.name) real = calls.name;                                                \
    calls.name = [](auto... args) -> faults::Returns<type>::result {                              \
      if (const int e = faults::injected(#name, first, second, faults::descriptor_of(args...))) { \
        if (after) real(args...);                                                                 \
        SET_ERROR(e);                                                                             \
        return failed;                                                                            \
      }                                                                                           \
      if constexpr (std::is_void_v<faults::Returns<type>::result>) {                              \
        real(args...);                                                                            \
        faults::returned(#name);                                                                  \
      } else {                                                                                    \
        auto result = real(args...);                                                              \
        faults::returned(#name);                                                                  \
        return result;                                                                            \
      }                                                                                           \
    };                                                                                            \
  }
