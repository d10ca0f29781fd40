// The program entry: the runtime and its application object start, the hidden
// main form is created, the conversion runs once, and the process ends through
// the runtime's shutdown. There is no message loop.
#include "Unit1/Unit1.h"
#include "runtime/forms.h"
#include "runtime/startup.h"

int main(int argc, char** argv) {
  runtime::run_application(argc, argv, [] {
    runtime::Application->Initialize();
    runtime::Application->CreateForm(Form1);
    ConvertSymbolList();
  });
}
