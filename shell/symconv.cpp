// The program entry: the runtime and its application object start, the hidden
// main form is created, the conversion runs once, and the process ends through
// the runtime's shutdown. There is no message loop.
#include <exception>

#include "Unit1/Unit1.h"
#include "runtime/forms.h"
#include "runtime/system.h"

int main(int argc, char** argv) {
  try {
    runtime::start(argc, argv);
    runtime::Application->Initialize();
    runtime::Application->CreateForm(Form1);
    ConvertSymbolList();
  } catch (const std::exception& e) {
    runtime::fatal_error(e.what());
  }
  runtime::halt(0);
}
