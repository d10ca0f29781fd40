/*
 * Keeps the process's arguments in one vector that initialize_arguments() fills and the other
 * functions read. Before it has run, the count is -1 and every index gives the empty string.
 */
#include "runtime/arguments.h"

#include <vector>

#include "runtime/lasting.h"
#include "runtime/os.h"

namespace runtime {
namespace {

Lasting<std::vector<std::string>> g_params_store;
std::vector<std::string>& g_params = g_params_store.value();
const Lasting<std::string> g_empty_store;
const std::string& g_empty = g_empty_store.value();

}  // namespace

void initialize_arguments(int argc, char** argv) { g_params = os::command_line(argc, argv); }

int param_count() { return static_cast<int>(g_params.size()) - 1; }

const std::string& param_str(int i) {
  // The result is a reference, so an absent argument needs a string that outlives the call.
  if (i < 0 || static_cast<std::size_t>(i) >= g_params.size()) return g_empty;
  return g_params[static_cast<std::size_t>(i)];
}

}  // namespace runtime
