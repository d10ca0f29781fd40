// Native windows on Win32: created hidden, never shown, no message loop.
#include <windows.h>

#include "runtime/exceptions.h"
#include "runtime/native_window.h"

namespace runtime::native {
namespace {

// Several windows may share a class name: a class already registered is kept as it is, since
// registering it a second time would fail and throw.
void register_class(const std::string& name) {
  WNDCLASSA wc{};
  if (GetClassInfoA(GetModuleHandleA(nullptr), name.c_str(), &wc)) return;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // A system colour stands in for a brush as its index plus one, so that colour 0 is not taken for
  // a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name.c_str();
  if (!RegisterClassA(&wc)) throw Exception("cannot register window class " + name);
}

// The window stays hidden only because `style` is passed on unchanged and no caller puts
// WS_VISIBLE in it.
Window create(const std::string& class_name, const std::string& title, DWORD style, int left,
              int top, int width, int height, Window owner) {
  register_class(class_name);
  // Without WS_CHILD in the style, the parent argument names an owner: destroying that window
  // destroys this one too.
  HWND h = CreateWindowExA(0, class_name.c_str(), title.c_str(), style, left, top, width, height,
                           static_cast<HWND>(owner), nullptr, GetModuleHandleA(nullptr), nullptr);
  // Where there is no window system to make them in (Wine with no display
  // and no null driver), the program cannot run: say what is missing.
  if (!h) {
    throw Exception("cannot create window " + class_name +
                    ": there is no window system to make symconv's hidden windows in (under Wine "
                    "with no display, set Wine's null graphics driver: wine reg add "
                    "'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null)");
  }
  return h;
}

}  // namespace

Window create_application_window(const std::string& title) {
  // The zero-sized window sits at the middle of the primary screen: 1920 by 1080 gives 960, 540.
  int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  return create("TApplication", title,
                WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0,
                nullptr);
}

Window create_form_window(const std::string& class_name, const std::string& caption, int left,
                          int top, int width, int height, Window owner) {
  return create(class_name, caption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, top, width,
                height, owner);
}

// Null is ignored. Windows lets only the thread that created a window destroy it.
void destroy_window(Window window) {
  if (window) DestroyWindow(static_cast<HWND>(window));
}

}  // namespace runtime::native
