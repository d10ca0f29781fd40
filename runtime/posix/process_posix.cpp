// The POSIX backend's part of the process: its standard streams, and the
// signals that end it. Every system call goes through system_calls.h.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "runtime/large_static.h"
#include "runtime/os.h"
#include "runtime/posix/backend.h"
#include "runtime/posix/system_calls.h"

namespace runtime::os {

using sys::calls;

namespace {

// The standard descriptors that were closed at the start: held by the null
// device for the whole run, so that no file of the run is ever given their
// numbers, but absent to the program.
bool g_closed_at_start[3] = {};

// Signals as bits, signal n bit n - 1: the systems' ranges fit in 64.
constexpr std::uint64_t signal_bit(int sig) {
  return sig >= 1 && sig <= 64 ? std::uint64_t{1} << (sig - 1) : 0;
}

// The signals whose default action does not end the process: POSIX gives the
// few whose default is to be ignored, to stop or to continue (and SIGKILL
// cannot be caught); every other signal of the system's range ends it, the
// real-time ones included, but the numbers between the classic signals and
// the first real-time one, which belong to the C library.
constexpr std::uint64_t kLasting = signal_bit(SIGKILL) | signal_bit(SIGSTOP) | signal_bit(SIGCHLD) |
                                   signal_bit(SIGCONT) | signal_bit(SIGTSTP) | signal_bit(SIGTTIN) |
                                   signal_bit(SIGTTOU) | signal_bit(SIGURG)
#ifdef SIGWINCH
                                   | signal_bit(SIGWINCH)
#endif
    ;

// Faults of the process itself: never held (the system would end the process
// at once), handled on a stack of their own, so that an overflow of the main
// stack is caught too.
constexpr std::uint64_t kCrashes = signal_bit(SIGSEGV) | signal_bit(SIGBUS) | signal_bit(SIGILL) |
                                   signal_bit(SIGFPE) | signal_bit(SIGABRT) | signal_bit(SIGTRAP) |
                                   signal_bit(SIGSYS);
bool is_a_crash(int sig) { return (kCrashes & signal_bit(sig)) != 0; }

// The system's range of signals: its first real-time signal and its last.
#ifdef SIGRTMAX
int first_real_time() { return SIGRTMIN; }
int last_signal() { return SIGRTMAX; }
#else
int first_real_time() { return NSIG; }
int last_signal() { return NSIG - 1; }
#endif

void (*g_on_abnormal_end)(const char* cause) = nullptr;

// The holds in force (AbnormalEndsHeld), and the first signal from outside
// that came while one was: it waits for the last hold to end. A flag the
// handler reads, not a mask: holding costs no system call.
volatile std::sig_atomic_t g_holds = 0;
volatile std::sig_atomic_t g_waiting = 0;

// Runs what the run does at an abnormal end, then ends the process by the same
// signal, as it would have ended without this handler. A signal from outside
// that comes while the ends are held only leaves its number, and the call it
// interrupted goes on (SA_RESTART).
void on_ending_signal(int sig) {
  std::atomic_signal_fence(std::memory_order_acquire);
  if (g_holds != 0 && !is_a_crash(sig)) {
    if (g_waiting == 0) g_waiting = sig;
    return;
  }
  const int saved_errno = errno;
  if (g_on_abnormal_end) g_on_abnormal_end(nullptr);  // the signal is the parent's to see
  const posix::SignalAction by_default = posix::make_action(SIG_DFL, 0, 0);
  calls.sigaction(sig, &by_default, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  errno = saved_errno;
  calls.sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  calls.raise(sig);
  // Still here: as the first process of a PID namespace, the kernel ignores a
  // signal left to its default action. The run ends all the same, as a shell
  // reports a run ended by that signal.
  calls._exit(128 + sig);
}

// The alternate stack of the crash handlers: a fixed size, as the handler
// makes a few system calls only.
SYMCONV_LARGE_STATIC alignas(16) char g_signal_stack[64 * 1024];

// What holds a closed standard descriptor's number: the null device, or,
// where it cannot be opened (a sandbox without /dev), the root folder opened
// only to hold a number, which no read or write can reach.
#ifdef O_PATH
constexpr int kPlaceholderFlags = O_PATH | O_DIRECTORY;
#else
constexpr int kPlaceholderFlags = O_RDONLY | O_DIRECTORY;
#endif
int open_placeholder() {
  const int null = calls.open("/dev/null", O_RDWR | O_NOCTTY, 0);
  return null != -1 ? null : calls.open("/", kPlaceholderFlags, 0);
}

// Whether the standard descriptors are known to be open or held. Until they
// are, one closed at the start is told by what the run meets first: a look at
// it that finds no descriptor, or the number the run's first open is given
// (the lowest free one: above 2, all three are open).
bool g_standard_known = false;

// The standard descriptors, looked at together in one call (a closed one is
// no descriptor to it, POLLNVAL; each on its own where that call fails): the
// ones closed now take a placeholder. An open is given the lowest free number,
// so the placeholder lands on the closed one: that it did is what says the
// descriptor was closed.
void hold_closed_standard_descriptors() {
  g_standard_known = true;
  struct pollfd look[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const bool looked = calls.poll(look, 3, 0) >= 0;
  for (int fd = 0; fd < 3; ++fd) {
    struct stat st;
    const bool closed =
        looked ? (look[fd].revents & POLLNVAL) != 0 : calls.fstat(fd, &st) == -1 && errno == EBADF;
    if (!closed) continue;
    const int held = open_placeholder();
    if (held == fd) {
      g_closed_at_start[fd] = true;
    } else if (held != -1) {
      calls.close(held);  // it was open after all
    }
  }
}

void install_signal_handlers() {
  stack_t stack{};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
  const bool own_stack = calls.sigaltstack(&stack, nullptr) == 0;
  const int first = first_real_time(), last = last_signal();
  // The signals that end the process; of them, the ones from outside: every
  // signal, less the few that do not end the process and the crashes.
  std::uint64_t range = last >= 64 ? ~std::uint64_t{0} : signal_bit(last + 1) - 1;
  for (int sig = 32; sig < first && sig <= 64; ++sig) range &= ~signal_bit(sig);
  const std::uint64_t ending = range & ~kLasting;
  // Blocked while a handler runs, so that one end is dealt with at a time.
  const std::uint64_t from_outside = ending & ~kCrashes;
  const posix::SignalAction action =
      posix::make_action(on_ending_signal, from_outside, SA_RESTART | (own_stack ? SA_ONSTACK : 0));
  // The crashes, whatever the process inherited: a crash that is ignored or
  // blocked is ended by the system at once, with no handler.
  sigset_t crash_set;
  sigemptyset(&crash_set);
  for (std::uint64_t left = ending & kCrashes; left != 0; left &= left - 1) {
    const int sig = __builtin_ctzll(left) + 1;
    sigaddset(&crash_set, sig);
    calls.sigaction(sig, &action, nullptr);
  }
  posix::SignalAction old;
  for (std::uint64_t left = from_outside; left != 0; left &= left - 1) {
    const int sig = __builtin_ctzll(left) + 1;
    if (calls.sigaction(sig, &action, &old) == 0 && posix::handler_of(old) == SIG_IGN)
      calls.sigaction(sig, &old, nullptr);  // ignored at the start: it stays ignored
  }
  calls.sigprocmask(SIG_UNBLOCK, &crash_set, nullptr);
}

}  // namespace

void prepare_process(void (*on_abnormal_end)(const char* cause)) {
  g_on_abnormal_end = on_abnormal_end;
  std::atomic_signal_fence(std::memory_order_release);
  install_signal_handlers();
  // The standard descriptors are looked at when a line is first due there; a
  // closed one is held once it is found closed, or once the run's first open
  // says so (posix::off_the_standard_numbers).
}

AbnormalEndsHeld::AbnormalEndsHeld() {
  g_holds = g_holds + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

AbnormalEndsHeld::~AbnormalEndsHeld() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_holds = g_holds - 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // A signal that came after this look ends the run by itself.
  if (g_holds == 0 && g_waiting != 0) calls.raise(g_waiting);
}

namespace posix {
bool closed_at_start(int fd) { return fd >= 0 && fd < 3 && g_closed_at_start[fd]; }

bool found_closed(int fd) {
  if (fd < 0 || fd > 2 || g_standard_known) return false;
  hold_closed_standard_descriptors();
  return g_closed_at_start[fd];
}

void know_standard_descriptors() {
  if (!g_standard_known) hold_closed_standard_descriptors();
}

int off_the_standard_numbers(int fd) {
  if (fd < 0 || g_standard_known) return fd;
  if (fd > 2) {
    g_standard_known = true;
    return fd;
  }
  // A standard number, closed at the start: the file moves above the three,
  // and the number, with any other closed one, takes a placeholder.
  const int moved = calls.fcntl_dup(fd, F_DUPFD_CLOEXEC, 3);
  // No number above the three that the process may have: the system says
  // EINVAL of a number past its limit, which is too many open files.
  const int error = moved == -1 && errno == EINVAL ? EMFILE : errno;
  calls.close(fd);
  hold_closed_standard_descriptors();
  errno = error;
  return moved;
}
}  // namespace posix

}  // namespace runtime::os
