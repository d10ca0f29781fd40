// What the system says of a window (window_query.h): on Windows, asked of the
// system; where there is no window system, nothing.
#include "support/window_query.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace runtime::native {

WindowState query_window(Window window) {
  WindowState state;
#ifdef _WIN32
  HWND h = static_cast<HWND>(window);
  if (!h || !IsWindow(h)) return state;
  state.exists = true;
  state.visible = IsWindowVisible(h) != FALSE;
  RECT r;
  if (GetWindowRect(h, &r)) {
    state.left = r.left;
    state.top = r.top;
    state.width = r.right - r.left;
    state.height = r.bottom - r.top;
  }
  state.owner = GetWindow(h, GW_OWNER);
#else
  (void)window;
#endif
  return state;
}

}  // namespace runtime::native
