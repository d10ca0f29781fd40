// The main form of the program and the conversion it runs.
#pragma once

#include "runtime/forms.h"

// The main form: created hidden at start-up, never shown; it holds nothing.
class TForm1 : public runtime::TForm {};

namespace runtime {
template <>
inline constexpr const char* form_class_name<TForm1> = "TForm1";
}  // namespace runtime

extern TForm1* Form1;

// Converts the listing named by argument 1 into the symbol records of argument 2.
// Ends the process with "No input file" or "Cannot make <name>" (status 1), and
// the reason on standard error, when a file cannot be opened. A run that fails
// once the output is open removes it. --help or --version as the one argument
// is answered instead.
void ConvertSymbolList();
