#include "runtime/startup.h"

#include <exception>

#include "runtime/arguments.h"
#include "runtime/forms.h"
#include "runtime/os.h"
#include "runtime/output_file.h"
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
