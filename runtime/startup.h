// The start of the process: the runtime's units initialised in their fixed
// order, and the program run inside them.
#pragma once

#include "runtime/process.h"

namespace runtime {

// Initialises the units in order: the system unit (the command line, standard
// output), then the forms unit (which creates Screen and Application). Each is
// finalised in the reverse order by the shutdown.
void start(int argc, char** argv);

// The program entry's frame: start(), then `program`, then the end of the
// process with status 0 through the shutdown. An exception that leaves
// `program` is reported and ends the process with status 1.
[[noreturn]] void run_application(int argc, char** argv, Procedure program);

}  // namespace runtime
