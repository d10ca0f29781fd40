#include "runtime/forms.h"

#include <new>

#include "runtime/os.h"
#include "runtime/process.h"

namespace runtime {

TApplication* Application = nullptr;
TScreen* Screen = nullptr;
void (*InitProc)() = nullptr;

TForm::~TForm() { native::destroy_window(window_); }

TScreen::~TScreen() = default;

TApplication::TApplication() : window_(native::create_application_window(Title)) {}

TApplication::~TApplication() {
  while (TForm* form = last_form_) {
    last_form_ = form->created_before_;
    delete form;
  }
  main_form_ = nullptr;
  native::destroy_window(window_);
}

void TApplication::Initialize() {
  if (InitProc) InitProc();
}

void TApplication::set_up_form(TForm& form, const char* class_name) {
  // Resource names are in capitals, as the platform keeps them; class names
  // are ASCII.
  std::string resource_name = class_name;
  for (char& c : resource_name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string_view text;
  if (!os::find_resource(resource_name.c_str(), text)) {
    throw EResNotFound("resource " + resource_name + " not found");
  }
  read_form_resource(text, class_name, form);
  form.window_ = native::create_form_window(class_name, form.Caption, form.Left, form.Top,
                                            form.Width, form.Height, window_);
  form.created_before_ = last_form_;
  last_form_ = &form;
  if (!main_form_) main_form_ = &form;
}

namespace {
// The unit's two objects, each in room of its own: made at the unit's
// start-up and destroyed at its shutdown, with nothing allocated for them.
alignas(TScreen) unsigned char g_screen[sizeof(TScreen)];
alignas(TApplication) unsigned char g_application[sizeof(TApplication)];
}  // namespace

void initialize_forms() {
  Screen = ::new (static_cast<void*>(g_screen)) TScreen();
  Application = ::new (static_cast<void*>(g_application)) TApplication();
}

void finalize_forms() {
  if (Application) Application->~TApplication();
  Application = nullptr;
  if (Screen) Screen->~TScreen();
  Screen = nullptr;
}

}  // namespace runtime
