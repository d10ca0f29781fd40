#include "runtime/forms.h"

#include <cctype>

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
  while (!forms_.empty()) {
    TForm* form = forms_.back();
    forms_.pop_back();
    delete form;
  }
  main_form_ = nullptr;
  native::destroy_window(window_);
}

void TApplication::Initialize() {
  if (InitProc) InitProc();
}

void TApplication::set_up_form(TForm& form, const char* class_name) {
  std::string resource_name;
  for (const char* p = class_name; *p; ++p) {
    resource_name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  std::string_view text;
  if (!os::find_resource(resource_name.c_str(), text)) {
    throw EResNotFound("resource " + resource_name + " not found");
  }
  read_form_resource(text, class_name, form);
  form.window_ = native::create_form_window(class_name, form.Caption, form.Left, form.Top,
                                            form.Width, form.Height, window_);
  forms_.push_back(&form);
  if (!main_form_) main_form_ = &form;
}

void initialize_forms() {
  Screen = new TScreen();
  Application = new TApplication();
}

void finalize_forms() {
  delete Application;
  Application = nullptr;
  delete Screen;
  Screen = nullptr;
}

}  // namespace runtime
