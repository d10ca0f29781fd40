#include "Unit1/Unit1.h"

#include "Unit1/conversion.h"
#include "runtime/arguments.h"
#include "runtime/process.h"
#include "runtime/standard_output.h"
#include "runtime/text_file.h"

TForm1* Form1 = nullptr;

namespace {

runtime::InputText InputFile;
runtime::OutputText OutputFile;

void OpenInput() {
  if (!InputFile.open(runtime::param_str(1))) {
    runtime::standard_output::write_message("No input file");
    runtime::halt(1);
  }
}

void OpenOutput() {
  const std::string& name = runtime::param_str(2);
  if (!OutputFile.open(name, &InputFile)) {
    runtime::standard_output::write_message("Cannot make " + name);
    runtime::halt(1);
  }
}

}  // namespace

void ConvertSymbolList() {
  OpenInput();
  OpenOutput();
  symconv::convert_symbol_list(InputFile.lines(), OutputFile.lines());
  InputFile.close();
  OutputFile.close();
}
