#include "runtime/process.h"

#include <cstdlib>
#include <iterator>
#include <string>

#include "runtime/error_words.h"
#include "runtime/os.h"

namespace runtime {
namespace {

constexpr std::string_view kProgramName = "symconv";

// The procedures of a list, run last first, in room of their own: the few
// that a run adds (the units', the output's) need no allocation. One more
// than it holds is a fault of the program, which ends it at once.
class Procedures {
 public:
  void add(Procedure proc) {
    if (count_ == std::size(procs_)) std::abort();
    procs_[count_++] = proc;
  }
  bool empty() const { return count_ == 0; }
  // Takes the last procedure off the list and runs it.
  void run_last() { procs_[--count_](); }

 private:
  Procedure procs_[16] = {};
  std::size_t count_ = 0;
};
constinit Procedures g_exit_procs, g_finalizers;
bool g_failed = false;
// Standard error is the listing or the output (the reason says which, system
// while it is neither): nothing goes there.
volatile os::Reason g_error_guarded = os::Reason::system;
Procedure g_stream_guard = nullptr;

}  // namespace

void add_exit_proc(Procedure proc) { g_exit_procs.add(proc); }
void add_finalizer(Procedure finalize) { g_finalizers.add(finalize); }

namespace {
void run_exit_procs() {
  while (!g_exit_procs.empty()) g_exit_procs.run_last();
}
}  // namespace

void shutdown() {
  run_exit_procs();
  while (!g_finalizers.empty()) g_finalizers.run_last();
}

void halt(int status) {
  shutdown();
  os::exit_process(status);
}

bool failed() { return g_failed; }

namespace {
// One line on standard error; where there is none, the report of a failure
// that ends the run goes to the system's last resort, and any other nowhere:
// an unattended run never waits for a person.
void write_line(std::string_view text, std::string_view what, bool ends_the_run) {
  run_stream_guard();
  const os::Handle err = report_handle();
  if (err != os::kNoHandle && os::write(err, text.data(), text.size())) return;
  if (ends_the_run) os::report_to_debugger(what);
}
void report_line(std::string_view what, bool ends_the_run) {
  write_line(report_text(what), what, ends_the_run);
}
}  // namespace

void report_line_as_it_is(std::string_view line) { write_line(line, line, false); }

void guard_streams_with(Procedure check) { g_stream_guard = check; }

void run_stream_guard() {
  const Procedure check = g_stream_guard;
  g_stream_guard = nullptr;
  if (check) check();
}

bool guard_standard_error(const os::FileState& file, os::Reason reason, os::Error& why) {
  os::FileState state;
  if (g_error_guarded != os::Reason::system) return true;
  if (!os::std_state(os::StdStream::error, state)) {
    why = os::last_error();
    g_error_guarded = reason;  // it may be that file: nothing goes there
    return false;
  }
  if (same_file(state, file)) g_error_guarded = reason;
  return true;
}

void guard_standard_error(const os::FileState& listing) {
  os::Error why;
  // One that cannot be looked at cannot be told from the listing: the run ends.
  if (!guard_standard_error(listing, os::Reason::is_the_listing, why))
    io_error("write", "standard error", why);
}

os::Handle report_handle() {
  if (g_error_guarded != os::Reason::system) return os::kNoHandle;
  return os::std_handle(os::StdStream::error);
}

std::string report_text(std::string_view what) {
  std::string text;
  text.append(kProgramName).append(": ").append(what).append(os::kLineEnd);
  return text;
}

void report(std::string_view what) { report_line(what, false); }

void warn(std::string_view what) {
  if (g_error_guarded != os::Reason::system)
    io_error("write", "standard error", error_words({g_error_guarded, 0}));
  std::string text("warning: ");
  report(text.append(what));
}

namespace {
std::string io_failure(std::string_view action, std::string_view file, std::string_view reason) {
  std::string what("cannot ");
  return what.append(action).append(" ").append(file).append(": ").append(reason);
}
}  // namespace

void report_io_failure(std::string_view action, std::string_view file, std::string_view reason) {
  report(io_failure(action, file, reason));
}

void io_error(std::string_view action, std::string_view file, std::string_view reason) {
  fatal_error(io_failure(action, file, reason));
}

void io_error(std::string_view action, std::string_view file, const os::Error& error) {
  io_error(action, file, error_words(error));
}

void fatal_error(std::string_view what) {
  g_failed = true;
  // What the exit procedures undo is done before the report is written: a
  // report that cannot be written, or that waits on a full pipe, or that the
  // broken-pipe signal cuts short, leaves nothing behind. What they have to
  // say, they say as they finalise.
  run_exit_procs();
  report_line(what, true);
  halt(1);
}

}  // namespace runtime
