#include "runtime/system.h"

#include <string>
#include <vector>

#include "runtime/line_writer.h"
#include "runtime/os.h"

namespace runtime {
namespace {

constexpr std::string_view kProgramName = "symconv";

std::vector<std::string> g_params;
const std::string g_empty;
std::vector<void (*)()> g_exit_procs;
bool g_reporting = false;  // an error report is under way

// Standard output as the message channel.
class MessageChannel final : private ByteSink {
 public:
  void write_line(std::string_view line) {
    if (handle_ == os::kNoHandle) {
      handle_ = os::std_handle(os::StdStream::output);
      if (handle_ == os::kNoHandle) io_error("write", "standard output", os::last_error());
      writer_.attach(this, os::is_console(handle_));
    }
    writer_.write_line(line);
  }

  // Writes out and closes standard output, if it was opened.
  void close(bool flush) {
    if (handle_ == os::kNoHandle) return;
    if (flush) writer_.flush();
    os::Handle h = handle_;
    handle_ = os::kNoHandle;
    if (!os::close(h)) io_error("close", "standard output", os::last_error());
  }

 private:
  void write(const char* data, std::size_t n) override {
    if (!os::write(handle_, data, n)) {
      handle_ = os::kNoHandle;  // nothing more goes there
      io_error("write", "standard output", os::last_error());
    }
  }

  os::Handle handle_ = os::kNoHandle;
  char buffer_[4096];
  LineWriter writer_{buffer_, sizeof buffer_};
};

MessageChannel g_output;

[[noreturn]] void report_and_exit(std::string_view what) {
  std::string text;
  text.append(kProgramName).append(": ").append(what).append("\n");
  os::Handle err = os::std_handle(os::StdStream::error);
  if (err == os::kNoHandle || !os::write(err, text.data(), text.size())) {
    os::show_error_box(what);
  }
  // A second failure while shutting down after a report ends the process at once.
  if (g_reporting) os::exit_process(1);
  g_reporting = true;
  shutdown(/*flush_output=*/false);
  os::exit_process(1);
}

}  // namespace

void initialize_system(int argc, char** argv) {
  g_params = os::command_line(argc, argv);
  lifecycle_event("initialize System");
}

int param_count() { return static_cast<int>(g_params.size()) - 1; }

const std::string& param_str(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= g_params.size()) return g_empty;
  return g_params[static_cast<std::size_t>(i)];
}

void write_message(std::string_view line) { g_output.write_line(line); }

void add_exit_proc(void (*proc)()) { g_exit_procs.push_back(proc); }

void run_exit_procs() {
  lifecycle_event("exit procedures");
  while (!g_exit_procs.empty()) {
    void (*proc)() = g_exit_procs.back();
    g_exit_procs.pop_back();
    proc();
  }
}

void finalize_system(bool flush_output) {
  g_output.close(flush_output);
  lifecycle_event("finalize System");
}

void halt(int status) {
  shutdown();
  os::exit_process(status);
}

void io_error(std::string_view action, std::string_view file, int code) {
  std::string what;
  what.append("cannot ").append(action).append(" ").append(file).append(": ");
  what.append(os::error_text(code));
  report_and_exit(what);
}

void fatal_error(std::string_view what) { report_and_exit(what); }

}  // namespace runtime
