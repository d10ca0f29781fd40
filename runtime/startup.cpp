// The runtime's units, initialised in a fixed order at start-up and finalised in
// reverse order at shutdown.
#include "runtime/forms.h"
#include "runtime/system.h"

namespace runtime {
namespace {

LifecycleObserver g_observer = nullptr;

struct Unit {
  void (*finalize)(bool flush_output);
};

void finalize_forms_unit(bool) { finalize_forms(); }

// In start-up order.
constexpr Unit kUnits[] = {
    {finalize_system},
    {finalize_forms_unit},
};
int g_initialized = 0;  // how many of kUnits are up

}  // namespace

void set_lifecycle_observer(LifecycleObserver observer) { g_observer = observer; }

void lifecycle_event(std::string_view event) {
  if (g_observer) g_observer(event);
}

void start(int argc, char** argv) {
  initialize_system(argc, argv);
  g_initialized = 1;
  initialize_forms();
  g_initialized = 2;
}

void shutdown(bool flush_output) {
  run_exit_procs();
  while (g_initialized > 0) {
    --g_initialized;
    kUnits[g_initialized].finalize(flush_output);
  }
}

}  // namespace runtime
