// The fault injector's settings and its count (injector.h).
#include "faults/injector.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace faults {
namespace {

// A pause of the run, with no thread library (which would change how the
// process starts and meets a crash).
void pause_for(int ms) {
#ifdef _WIN32
  Sleep(static_cast<DWORD>(ms));
#else
  struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) == -1) {
  }
#endif
}

// Recurses until the stack is gone: a stack overflow where the test asks.
volatile unsigned long g_depth = ~0ul;
// The sum reads the volatile frame after the inner call returns, so each level holds its own 4096
// bytes until then and the recursion cannot run as a loop on one frame.
[[gnu::noinline]] unsigned long overflow_the_stack(unsigned long depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == 0) return frame[0];
  return overflow_the_stack(depth - 1) + static_cast<unsigned long>(frame[0]);
}

// An exception thrown through a function that lets none out: std::terminate()
// with it as the current exception. Called through a pointer, so that the
// compiler does not see the throw.
[[noreturn]] void throw_one() { throw std::runtime_error("an exception that no handler takes"); }
void (*volatile g_thrower)() = throw_one;
void let_none_out() noexcept { g_thrower(); }

enum class Mode {
  none,
  fail,
  fail2,
  signal,
  overflow,
  abort,
  terminate,
  before,
  after,
  failing,
  stall
};
Mode g_mode = Mode::none;
unsigned long g_at = 0;  // the call that the fault strikes, from 1
// `before`: more calls of its name that it strikes too (before:CALL:K,L,...).
unsigned long g_also_at[4] = {};
int g_signal = SIGTERM;
int g_stall_ms = 0;
volatile std::sig_atomic_t g_calls = 0;
const char* g_count_path = nullptr;
const char* volatile g_struck = "";  // the call the fault struck
volatile int g_struck_error = 0;     // the error it was failed with, if any
int struck_with(int error) {
  g_struck_error = error;
  return error;
}
const char* g_always = nullptr;
// SYMCONV_FAULT_ALSO: the calls named there, each with its count.
struct Also {
  char call[32];
  unsigned long at;
  unsigned long seen;
  int error;  // 0: the row's first
};
Also g_also[8];
std::size_t g_also_count = 0;
// SYMCONV_FAULT_THEN: the call after the struck one that fails too (0: none).
unsigned long g_then = 0;
bool g_then_second = false;
unsigned long g_struck_at = 0;
int g_struck_descriptor = -1;  // the descriptor the struck call was given, if any
// The name of each call, in order, for the count.
constexpr unsigned long kNamesKept = 16384;
const char* g_names[kNamesKept];
// The call that `before`, `after` and `failing` count. Nothing here needs a
// constructor: the seam's own initialisation, in another file, may come first.
char g_named[64] = "";
unsigned long g_named_calls = 0;

// SYMCONV_FAULT_ALWAYS names the call, or several, separated by commas.
bool always_fails(const char* call) {
  if (!g_always) return false;
  const std::size_t length = std::strlen(call);
  for (const char* p = g_always; *p;) {
    const char* end = std::strchr(p, ',');
    const std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    // Both length and bytes must agree: with "openat,close" in the list, `open` does not match,
    // since 4 is not 6.
    if (n == length && std::strncmp(p, call, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

void write_count() {
  if (!g_count_path) return;
  std::FILE* count = std::fopen(g_count_path, "w");
  if (!count) return;
  std::fprintf(count, "%ld %d %lu %d\n%s\n", static_cast<long>(g_calls), g_struck_error,
               g_struck_at, g_struck_descriptor, g_struck);
  const unsigned long kept = static_cast<unsigned long>(g_calls) < kNamesKept
                                 ? static_cast<unsigned long>(g_calls)
                                 : kNamesKept;
  for (unsigned long i = 0; i < kept; ++i) std::fprintf(count, "%s\n", g_names[i]);
  std::fclose(count);
}

}  // namespace

// The error of an entry of SYMCONV_FAULT_ALSO for this call, or 0.
int also_fails(const char* call, int first_error) {
  int error = 0;
  // Every entry counts every call of its name, whichever entry strikes it.
  for (std::size_t i = 0; i < g_also_count; ++i) {
    Also& a = g_also[i];
    if (std::strcmp(a.call, call) == 0 && ++a.seen == a.at && error == 0)
      error = a.error ? a.error : first_error;
  }
  return error;
}

void read_also(const char* also) {
  for (const char* p = also; p && *p && g_also_count < std::size(g_also);) {
    const char* colon = std::strchr(p, ':');
    if (!colon) return;
    Also& a = g_also[g_also_count++];
    std::snprintf(a.call, sizeof a.call, "%.*s", static_cast<int>(colon - p), p);
    char* rest = nullptr;
    a.at = std::strtoul(colon + 1, &rest, 10);
    a.seen = 0;
    a.error = 0;
    if (rest && *rest == ':') a.error = static_cast<int>(std::strtol(rest + 1, &rest, 10));
    if (!rest || *rest != ',') return;
    p = rest + 1;
  }
}

void start() {
  // The program has started: a caller that sees no such file knows that the
  // run never began (a system too busy to start it), rather than ended.
  if (const char* started = std::getenv("SYMCONV_FAULT_STARTED")) {
    if (std::FILE* f = std::fopen(started, "w")) std::fclose(f);
  }
  g_count_path = std::getenv("SYMCONV_FAULT_COUNT");
  g_always = std::getenv("SYMCONV_FAULT_ALWAYS");
  read_also(std::getenv("SYMCONV_FAULT_ALSO"));
  if (const char* then = std::getenv("SYMCONV_FAULT_THEN")) {
    char* rest = nullptr;
    g_then = std::strtoul(then, &rest, 10);
    g_then_second = rest && std::strcmp(rest, ":2") == 0;
  }
  if (g_count_path) std::atexit(write_count);
  const char* fault = std::getenv("SYMCONV_FAULT");
  if (!fault) return;
  const std::string wanted = fault;  // MODE:N[:SIGNAL]
  const std::size_t colon = wanted.find(':');
  if (colon == std::string::npos) return;
  const std::string mode = wanted.substr(0, colon);
  std::size_t number = colon + 1;
  if (mode == "before" || mode == "after" || mode == "failing") {  // MODE:CALL:K[:SIGNAL]
    const std::size_t next = wanted.find(':', number);
    if (next == std::string::npos) return;
    const std::string named = wanted.substr(number, next - number);
    std::snprintf(g_named, sizeof g_named, "%s", named.c_str());
    number = next + 1;
  }
  char* rest = nullptr;
  g_at = std::strtoul(wanted.c_str() + number, &rest, 10);
  for (std::size_t i = 0; rest && *rest == ',' && i < std::size(g_also_at); ++i)
    g_also_at[i] = std::strtoul(rest + 1, &rest, 10);
  if (rest && *rest == ':') (mode == "stall" ? g_stall_ms : g_signal) = std::atoi(rest + 1);
  g_mode = mode == "fail"        ? Mode::fail
           : mode == "fail2"     ? Mode::fail2
           : mode == "signal"    ? Mode::signal
           : mode == "overflow"  ? Mode::overflow
           : mode == "abort"     ? Mode::abort
           : mode == "terminate" ? Mode::terminate
           : mode == "before"    ? Mode::before
           : mode == "after"     ? Mode::after
           : mode == "failing"   ? Mode::failing
           : mode == "stall"     ? Mode::stall
                                 : Mode::none;
}

int injected(const char* call, int first_error, int second_error, int descriptor) {
  const unsigned long n = static_cast<unsigned long>(g_calls) + 1;
  g_calls = static_cast<std::sig_atomic_t>(n);
  if (n <= kNamesKept) g_names[n - 1] = call;
  if (always_fails(call)) return first_error;
  if (const int also = also_fails(call, first_error)) return also;
  if (g_then && g_struck_at && n == g_struck_at + g_then)
    return g_then_second ? second_error : first_error;
  if (g_mode == Mode::before || g_mode == Mode::after || g_mode == Mode::failing) {
    if (std::strcmp(g_named, call) != 0) return 0;
    ++g_named_calls;
    bool struck = g_named_calls == g_at;
    if (g_mode == Mode::before) {
      for (unsigned long k : g_also_at) struck = struck || (k != 0 && g_named_calls == k);
    }
    if (!struck) return 0;
    if (g_mode == Mode::after) return 0;
    g_struck = call;
    g_struck_at = n;
    g_struck_descriptor = descriptor;
    if (g_mode == Mode::failing) return struck_with(first_error);
    std::raise(g_signal);
    return 0;
  }
  if (g_mode == Mode::none || n != g_at) return 0;
  g_struck = call;
  g_struck_at = n;
  g_struck_descriptor = descriptor;
  switch (g_mode) {
    case Mode::fail:
      return struck_with(first_error);
    case Mode::fail2:
      return struck_with(second_error);
    case Mode::signal:
      std::raise(g_signal);
      return 0;
    case Mode::stall:
      if (const char* stalled = std::getenv("SYMCONV_FAULT_STALLED")) {
        if (std::FILE* f = std::fopen(stalled, "w")) std::fclose(f);
      }
      pause_for(g_stall_ms);
      return 0;
    case Mode::overflow:
      return static_cast<int>(overflow_the_stack(g_depth));
    case Mode::abort:
      std::abort();
    case Mode::terminate:
      let_none_out();
      return 0;
    case Mode::none:
    case Mode::before:
    case Mode::after:
    case Mode::failing:
      break;
  }
  return 0;
}

void returned(const char* call) {
  // Relies on injected() having counted this same call just before.
  if (g_mode == Mode::after && g_named_calls == g_at && std::strcmp(g_named, call) == 0 &&
      *g_struck == '\0') {
    g_struck = call;
    std::raise(g_signal);
  }
}

}  // namespace faults
