// The runtime's process services: the command line, the message channel on
// standard output, the report of an unhandled error, exit procedures and the
// process end through the shutdown.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// Number of arguments after the program's name, and argument i (0 is the
// program's name); an argument that is absent is an empty string.
int param_count();
const std::string& param_str(int i);

// Writes one line to standard output (standard_output.h), opened at the first
// message: at once on a console, otherwise when the process ends. A message that
// cannot be written is an I/O error.
void write_message(std::string_view line);

// Exit procedures run first in the shutdown, the last added first.
void add_exit_proc(void (*proc)());

// Ends the process with `status` through the shutdown.
[[noreturn]] void halt(int status);

// The report of a failed read, write or close: one line on standard error,
//   symconv: cannot <action> <file>: <error text>
// then the process ends with status 1. Files are not closed on this path.
[[noreturn]] void io_error(std::string_view action, std::string_view file, int code);
// The same with the reason in words, for a failure the system does not see.
[[noreturn]] void io_error(std::string_view action, std::string_view file,
                           std::string_view reason);

// The report of any other unhandled error, then the process ends with status 1.
[[noreturn]] void fatal_error(std::string_view what);

// --- start-up and shutdown (startup.cpp) ---

// Initialises the runtime's units in their fixed order: the system unit, then
// the forms unit (which creates Screen and Application).
void start(int argc, char** argv);

// Runs the exit procedures and finalises the units in reverse order. With
// `flush_output` false, what is buffered for standard output is dropped.
// halt() calls it; tests call it directly.
void shutdown(bool flush_output = true);

// Test seam: every start-up and shutdown step is announced to the observer.
using LifecycleObserver = void (*)(std::string_view event);
void set_lifecycle_observer(LifecycleObserver observer);
void lifecycle_event(std::string_view event);

// The system unit's own part of start-up and shutdown (called from startup.cpp).
void initialize_system(int argc, char** argv);
void run_exit_procs();
void finalize_system(bool flush_output);

}  // namespace runtime
