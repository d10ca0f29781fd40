// The program's command-line arguments, as the system splits them.
#pragma once

#include <string>

namespace runtime {

// Takes the arguments from the system; argc and argv are what main() received.
void initialize_arguments(int argc, char** argv);

// Number of arguments after the program's name, and argument i (0 is the
// program's name); an argument that is absent is an empty string.
int param_count();
const std::string& param_str(int i);

}  // namespace runtime
