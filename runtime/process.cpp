#include "runtime/process.h"

#include <atomic>
#include <csignal>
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
// Standard error is the listing or the output, or may be (the reason says
// which, system while it is neither; g_error_why, why): nothing goes there.
volatile os::Reason g_error_guarded = os::Reason::system;
os::Error g_error_why{};
Procedure g_stream_guard = nullptr;

// The files standard error must not be, told from it when a line is first due
// there: a run with nothing to say never looks at it. Each is complete before
// it is counted, for a handler that reads them.
struct ErrorGuard {
  os::FileState file;
  os::Reason reason = os::Reason::system;
};
ErrorGuard g_error_guards[4];
volatile std::sig_atomic_t g_error_guards_set = 0;
volatile std::sig_atomic_t g_error_guards_told = 0;  // of them, the ones told from it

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

namespace {
// Standard error told from each file guarded since it was last looked at; one
// that cannot be looked at cannot be told from them, and is guarded.
void tell_standard_error() {
  const int n = g_error_guards_set;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (g_error_guards_told == n || g_error_guarded != os::Reason::system) return;
  os::FileState state;
  if (!os::std_state(os::StdStream::error, state)) {
    g_error_why = os::last_error();
    g_error_guarded = g_error_guards[g_error_guards_told].reason;
    return;
  }
  for (int i = g_error_guards_told; i < n; ++i) {
    if (same_file(state, g_error_guards[i].file)) {
      g_error_why = {g_error_guards[i].reason, 0};
      g_error_guarded = g_error_guards[i].reason;
      return;
    }
  }
  g_error_guards_told = n;
}
}  // namespace

void guard_standard_error(const os::FileState& file, os::Reason reason) {
  if (g_error_guarded != os::Reason::system) return;  // nothing goes there already
  int n = g_error_guards_set;
  if (n == static_cast<int>(std::size(g_error_guards))) {
    // Room again: the files kept so far are told from standard error now.
    tell_standard_error();
    if (g_error_guarded != os::Reason::system) return;
    g_error_guards_set = 0;
    g_error_guards_told = 0;
    n = 0;
  }
  g_error_guards[n] = {file, reason};
  std::atomic_signal_fence(std::memory_order_release);
  g_error_guards_set = n + 1;
}

os::Handle report_handle() {
  tell_standard_error();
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
  tell_standard_error();
  if (g_error_guarded != os::Reason::system)
    io_error("write", "standard error", error_words(g_error_why));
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
