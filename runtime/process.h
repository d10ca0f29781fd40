// The end of the process: reports of what went wrong, the exit procedures, the
// units' finalisers and the exit with a status. It knows no file: the units that
// own files hand it what must run at the end.
#pragma once

#include <string>
#include <string_view>

#include "runtime/os.h"

namespace runtime {

using Procedure = void (*)();

// Exit procedures run first in the shutdown, the last added first; for a run
// that fails, before its report.
void add_exit_proc(Procedure proc);

// A unit's finalisation, run after the exit procedures, the last added first:
// a unit adds it when it is initialised, so units end in the reverse order.
void add_finalizer(Procedure finalize);

// Runs what is left of the exit procedures and then of the finalisers. Each
// step is taken off its list before it runs, so a failure reported within one
// goes on with the next, and nothing runs twice. halt() calls it; tests call it
// directly.
void shutdown();

// Ends the process with `status` through the shutdown.
[[noreturn]] void halt(int status);

// True once a failure has been reported: the shutdown under way ends a run that
// failed, so buffered output is dropped rather than written out.
bool failed();

// One line on standard error, "symconv: <what>", ended as the system ends
// lines (nowhere when there is no standard error). The run goes on.
void report(std::string_view what);
// The line that report() writes: "symconv: <what>" and the line end.
std::string report_text(std::string_view what);
// A line that report_text() made, as it is.
void report_line_as_it_is(std::string_view line);
// The same as "symconv: warning: <what>". Where standard error is the
// listing, nothing may be said there: the run fails instead.
void warn(std::string_view what);

// Standard error may be `file` (the listing, the file the listing's name
// leads to, or the output): where it is, nothing of the run is written there,
// and a warning due there fails the run with `reason`. It is told from the
// file when a line is first due there; one that cannot be looked at then
// cannot be told from it, and is guarded all the same.
void guard_standard_error(const os::FileState& file, os::Reason reason);
// A check run once, before the first line goes to standard error or standard
// output, that may guard them (guard_standard_error(), standard_output::guard()).
void guard_streams_with(Procedure check);
void run_stream_guard();
// Where reports go: standard error, or kNoHandle when there is none or it is
// the listing or the output. Async-signal-safe.
os::Handle report_handle();

// The report of a failed open, read, write or close,
//   symconv: cannot <action> <file>: <reason>
// The run goes on.
void report_io_failure(std::string_view action, std::string_view file, std::string_view reason);

// The same report of a failed read, write or close, then the shutdown of a
// failed run and status 1.
[[noreturn]] void io_error(std::string_view action, std::string_view file, std::string_view reason);
[[noreturn]] void io_error(std::string_view action, std::string_view file, const os::Error& error);

// The report of any other unhandled error, then the same end. The exit
// procedures (which remove a named output) run before the report is written;
// what they report follows it. Where there is no standard error, these
// reports alone go to os::report_to_debugger().
[[noreturn]] void fatal_error(std::string_view what);

}  // namespace runtime
