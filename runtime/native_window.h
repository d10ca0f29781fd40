// Native windows under the forms, one backend per system. Where there is no
// window system the backend creates none and every window is nullptr.
#pragma once

#include <string>

namespace runtime::native {

using Window = void*;

// The application's own top-level window: hidden, never shown.
Window create_application_window(const std::string& title);

// A form's window, created hidden and owned by `owner`.
Window create_form_window(const std::string& class_name, const std::string& caption, int left,
                          int top, int width, int height, Window owner);

void destroy_window(Window window);

}  // namespace runtime::native
