#include "runtime/process.h"

#include <string>
#include <vector>

#include "runtime/os.h"

namespace runtime {
namespace {

constexpr std::string_view kProgramName = "symconv";

std::vector<Procedure> g_exit_procs;
std::vector<Procedure> g_finalizers;
bool g_failed = false;
LifecycleObserver g_observer = nullptr;
// While a failed run's exit procedures run ahead of its report, the lines they
// report wait here, to follow the report.
bool g_deferring = false;
std::string g_deferred;

// Takes the last procedure off the list and runs it.
void run_last(std::vector<Procedure>& list) {
  Procedure proc = list.back();
  list.pop_back();
  proc();
}

}  // namespace

void add_exit_proc(Procedure proc) { g_exit_procs.push_back(proc); }
void add_finalizer(Procedure finalize) { g_finalizers.push_back(finalize); }

namespace {
void run_exit_procs() {
  if (!g_exit_procs.empty()) lifecycle_event("exit procedures");
  while (!g_exit_procs.empty()) run_last(g_exit_procs);
}
}  // namespace

void shutdown() {
  run_exit_procs();
  while (!g_finalizers.empty()) run_last(g_finalizers);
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
void report_line(std::string_view what, bool ends_the_run) {
  const std::string text = report_text(what);
  if (g_deferring) {
    g_deferred += text;
    return;
  }
  os::Handle err = os::std_handle(os::StdStream::error);
  if (err != os::kNoHandle && os::write(err, text.data(), text.size())) return;
  if (ends_the_run) os::show_error_box(what);
}
}  // namespace

std::string report_text(std::string_view what) {
  std::string text;
  text.append(kProgramName).append(": ").append(what).append(os::kLineEnd);
  return text;
}

void report(std::string_view what) { report_line(what, false); }

void warn(std::string_view what) {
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

void io_error(std::string_view action, std::string_view file, int code) {
  io_error(action, file, os::error_text(code));
}

void fatal_error(std::string_view what) {
  g_failed = true;
  // What the exit procedures undo (a named output is removed) is done before
  // the report is written: a report that cannot be written, or that waits on
  // a full pipe, or that the broken-pipe signal cuts short, leaves nothing
  // behind.
  g_deferring = true;
  run_exit_procs();
  g_deferring = false;
  report_line(what, true);
  const std::string deferred = std::move(g_deferred);
  g_deferred.clear();
  os::Handle err = os::std_handle(os::StdStream::error);
  if (!deferred.empty() && err != os::kNoHandle) os::write(err, deferred.data(), deferred.size());
  halt(1);
}

void set_lifecycle_observer(LifecycleObserver observer) { g_observer = observer; }

void lifecycle_event(std::string_view event) {
  if (g_observer) g_observer(event);
}

}  // namespace runtime
