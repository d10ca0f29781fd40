// No window system: forms are objects with their properties and no window.
#include "runtime/native_window.h"

namespace runtime::native {

Window create_application_window(const std::string&) { return nullptr; }

Window create_form_window(const std::string&, const std::string&, int, int, int, int, Window) {
  return nullptr;
}

void destroy_window(Window) {}

}  // namespace runtime::native
