#include "runtime/startup.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "runtime/arguments.h"
#include "runtime/forms.h"
#include "runtime/os.h"
#include "runtime/output_file.h"
#include "runtime/process.h"
#include "runtime/standard_output.h"

namespace runtime {
namespace {

void initialize_system(int argc, char** argv) { initialize_arguments(argc, argv); }

// Standard output is flushed and closed last of all, so that everything written
// before, in any step of the shutdown, reaches it.
void finalize_system() { standard_output::close(); }

struct Unit {
  void (*initialize)(int argc, char** argv);
  Procedure finalize;
};

// In start-up order.
constexpr Unit kUnits[] = {
    {initialize_system, finalize_system},
    {[](int, char**) { initialize_forms(); }, finalize_forms},
};

}  // namespace

void start(int argc, char** argv) {
  for (const Unit& unit : kUnits) {
    unit.initialize(argc, argv);
    add_finalizer(unit.finalize);
  }
}

void run_application(int argc, char** argv, Procedure program) {
  os::prepare_process(output_file::on_abnormal_end);  // before anything else the process does
  try {
    start(argc, argv);
    program();
  } catch (const std::exception& e) {
    fatal_error(e.what());
  }
  halt(0);
}

}  // namespace runtime

// What ends the run when an exception is left to std::terminate(): one line
// that says what it was, then abort(), which ends the run as a crash does (the
// output is discarded, and the parent sees the signal). It takes the place of
// libstdc++'s own default handler, which would bring the library's demangler
// and the C library's printf into the program, and their tables into the
// relocations every start makes, for that one line. Defined here, beside the
// start-up that every program links, so that it is the one linked.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  static bool terminating = false;
  if (!terminating) {
    terminating = true;
    std::string_view what = "an exception of an unknown kind";
    try {
      if (const std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
      what = "no exception";
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    runtime::report(std::string("terminate called: ").append(what));
  }
  std::abort();
}
}  // namespace __gnu_cxx
