// The runtime's units, initialised in a fixed order at start-up and finalised in
// reverse order at shutdown.
#include "runtime/forms.h"
#include "runtime/system.h"

namespace runtime {
namespace {

LifecycleObserver g_observer = nullptr;

struct Unit {
  void (*initialize)(int argc, char** argv);
  void (*finalize)(bool flush_output);
};

// In start-up order.
constexpr Unit kUnits[] = {
    {initialize_system, finalize_system},
    {[](int, char**) { initialize_forms(); }, [](bool) { finalize_forms(); }},
};
constexpr int kUnitCount = sizeof kUnits / sizeof kUnits[0];
int g_initialized = 0;  // how many of kUnits are up

}  // namespace

void set_lifecycle_observer(LifecycleObserver observer) { g_observer = observer; }

void lifecycle_event(std::string_view event) {
  if (g_observer) g_observer(event);
}

void start(int argc, char** argv) {
  while (g_initialized < kUnitCount) {
    kUnits[g_initialized].initialize(argc, argv);
    ++g_initialized;
  }
}

void shutdown(bool flush_output) {
  run_exit_procs();
  while (g_initialized > 0) {
    --g_initialized;
    kUnits[g_initialized].finalize(flush_output);
  }
}

}  // namespace runtime
