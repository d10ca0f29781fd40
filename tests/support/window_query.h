// For the tests' checks of the hidden windows (native_window.h): what the
// system says of a window. The program never asks, and does not hold this.
#pragma once

#include "runtime/native_window.h"

namespace runtime::native {

// What the system says of a window, for checks.
struct WindowState {
  bool exists = false;
  bool visible = false;
  int left = 0, top = 0, width = 0, height = 0;
  Window owner = nullptr;
};
WindowState query_window(Window window);

}  // namespace runtime::native
