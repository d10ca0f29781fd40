/*
 * Keeps the command line and the exit procedures, and leads every failure to one exit. Both forms
 * of io_error() and fatal_error() end in report_and_exit(), which writes the line, runs the
 * shutdown without flushing standard output and exits with status 1; halt() runs the shutdown with
 * the flush and the caller's status.
 */
#include "runtime/system.h"

#include <string>
#include <vector>

#include "runtime/os.h"
#include "runtime/standard_output.h"

namespace runtime {
namespace {

constexpr std::string_view kProgramName = "symconv";

std::vector<std::string> g_params;
// param_str() returns a reference, so an index out of range needs an object that outlives the
// call.
const std::string g_empty;
std::vector<void (*)()> g_exit_procs;
bool g_reporting = false;  // an error report is under way

[[noreturn]] void report_and_exit(std::string_view what) {
  std::string text;
  text.append(kProgramName).append(": ").append(what).append("\n");
  os::Handle err = os::std_handle(os::StdStream::error);
  if (err == os::kNoHandle || !os::write(err, text.data(), text.size())) {
    os::show_error_box(what);
  }
  // A second failure while shutting down after a report ends the process at once.
  if (g_reporting) os::exit_process(1);
  // Set before shutdown(), since an exit procedure may itself fail and arrive here again.
  g_reporting = true;
  shutdown(/*flush_output=*/false);
  os::exit_process(1);
}

}  // namespace

void initialize_system(int argc, char** argv) {
  g_params = os::command_line(argc, argv);
  lifecycle_event("initialize System");
}

// Three entries, the program's name and two arguments, give 2; before initialize_system() has run
// the result is -1.
int param_count() { return static_cast<int>(g_params.size()) - 1; }

const std::string& param_str(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= g_params.size()) return g_empty;
  return g_params[static_cast<std::size_t>(i)];
}

void write_message(std::string_view line) {
  std::string why;
  if (!standard_output::open(why)) io_error("write", "standard output", why);
  standard_output::lines().write_line(line);
}

void add_exit_proc(void (*proc)()) { g_exit_procs.push_back(proc); }

void run_exit_procs() {
  lifecycle_event("exit procedures");
  while (!g_exit_procs.empty()) {
    void (*proc)() = g_exit_procs.back();
    // Taken off before the call, so a procedure that fails and re-enters the shutdown is not run
    // twice.
    g_exit_procs.pop_back();
    proc();
  }
}

void finalize_system(bool flush_output) {
  standard_output::close(flush_output);
  lifecycle_event("finalize System");
}

void halt(int status) {
  shutdown();
  os::exit_process(status);
}

void io_error(std::string_view action, std::string_view file, int code) {
  io_error(action, file, os::error_text(code));
}

void io_error(std::string_view action, std::string_view file, std::string_view reason) {
  std::string what;
  what.append("cannot ").append(action).append(" ").append(file).append(": ").append(reason);
  report_and_exit(what);
}

void fatal_error(std::string_view what) { report_and_exit(what); }

}  // namespace runtime
