// The run's own output on POSIX, and the signals that remove it.
#include "runtime/posix/own_output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/os.h"
#include "runtime/posix/system_calls.h"

namespace runtime::os::posix {
namespace {

// A descriptor of a folder that serves only to name files in it: O_PATH where
// the system has it (Linux), a plain read-only open elsewhere (the BSDs, macOS).
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Everything the signal handler needs of the own output, set before the file
// is truncated.
struct OwnOutput {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  volatile sig_atomic_t fd_open = 0;  // fd is still the file's
  int folder = -1;                    // descriptor of the folder that holds it
  char name[NAME_MAX + 1]{};          // its last name there
  struct stat opened {};              // the file it was at the open
};
OwnOutput g_own;

// A line that the handler writes as it is, prepared beforehand.
struct ReportLine {
  char text[PATH_MAX + 256]{};
  volatile sig_atomic_t size = 0;
  void set(std::string_view line) {
    size = 0;
    const std::size_t n = line.size() < sizeof text ? line.size() : sizeof text;
    std::memcpy(text, line.data(), n);
    size = static_cast<sig_atomic_t>(n);
  }
};
ReportLine g_emptied_line;
ReportLine g_left_line;

// Signals that end the process by default and come from outside: held while
// the own output is being made, removed or kept.
constexpr int kAsynchronousSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                                        SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGXFSZ};
// Signals of a fault of the process itself: never held (the system would end
// the process at once), handled on a stack of their own, so that an overflow
// of the main stack is caught too.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

const sigset_t& asynchronous_signals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : kAsynchronousSignals) sigaddset(&s, sig);
    return s;
  }();
  return set;
}

int g_holds = 0;
sigset_t g_mask_before_holds;

// Removes the own output, then ends the process by the same signal, as it
// would have ended without this handler. Where the output cannot be removed,
// it is emptied and a prepared line says so.
void on_removing_signal(int sig) {
  const int saved_errno = errno;
  if (remove_own_output() != 0) {
    const ReportLine& line = empty_own_output() ? g_emptied_line : g_left_line;
    if (::write(STDERR_FILENO, line.text, static_cast<std::size_t>(line.size)) < 0) {
    }  // nowhere to say it
  }
  ::signal(sig, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  errno = saved_errno;
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(sig);
  // Still here: as the first process of a PID namespace, the kernel ignores a
  // signal left to its default action. The run ends all the same, as a shell
  // reports a run ended by that signal.
  ::_exit(128 + sig);
}

// The alternate stack of the crash handlers: a fixed size, as the handler
// makes a few system calls only.
alignas(16) char g_signal_stack[64 * 1024];

// Finds the folder and last name under which `name` leads to the file
// `opened`, following a symbolic link in the last place (the file it leads to
// is the one to remove, never the link). 0 with `folder` open, or the error.
int locate_output(const std::string& name, const struct stat& opened, int& folder,
                  std::string& leaf) {
  std::string path = name;
  int at = AT_FDCWD;
  for (int links = 0; links <= 40; ++links) {  // the system's own bound on a chain
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    int next = sys::openat(at, dir.c_str(), kFolderFlags);
    int code = next == -1 ? errno : 0;
    if (at != AT_FDCWD) ::close(at);
    if (code != 0) return code;
    at = next;
    struct stat st;
    if (sys::fstatat(at, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == -1) {
      code = errno;
    } else if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      int n = sys::readlinkat(at, leaf.c_str(), target, sizeof target);
      if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
        path.assign(target, static_cast<std::size_t>(n));
        continue;  // relative to the folder the link is in, which `at` holds
      }
      code = n == -1 ? errno : ENAMETOOLONG;
    } else if (!same_inode(st, opened)) {
      code = kErrorNameReplaced;  // another file stands on the name now
    }
    if (code != 0) {
      ::close(at);
      return code;
    }
    folder = at;
    return 0;
  }
  if (at != AT_FDCWD) ::close(at);
  return ELOOP;
}

}  // namespace

void install_removing_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  stack_t stack{};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
  const bool own_stack = ::sigaltstack(&stack, nullptr) == 0;
  struct sigaction action {};
  action.sa_handler = on_removing_signal;
  action.sa_mask = asynchronous_signals();
  action.sa_flags = own_stack ? SA_ONSTACK : 0;
  auto install = [&action](int sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    ::sigaction(sig, &action, nullptr);
  };
  for (int sig : kAsynchronousSignals) install(sig);
  for (int sig : kCrashSignals) install(sig);
}

void hold_removing_signals() {
  if (g_holds++ == 0) ::sigprocmask(SIG_BLOCK, &asynchronous_signals(), &g_mask_before_holds);
}
void release_removing_signals() {
  if (g_holds > 0 && --g_holds == 0) ::sigprocmask(SIG_SETMASK, &g_mask_before_holds, nullptr);
}
void release_all_holds() {
  if (g_holds == 0) return;
  g_holds = 1;
  release_removing_signals();
}

int arm_own_output(int fd, const std::string& name, const struct stat& opened) {
  struct stat out;
  if (::fstat(STDOUT_FILENO, &out) == 0 && same_inode(out, opened)) return 0;
  int folder = -1;
  std::string leaf;
  if (int code = locate_output(name, opened, folder, leaf)) return code;
  g_own.fd = fd;
  g_own.fd_open = 1;
  g_own.folder = folder;
  std::memcpy(g_own.name, leaf.c_str(), leaf.size() + 1);  // fstatat took it: <= NAME_MAX
  g_own.opened = opened;
  g_own.armed = 1;
  return 0;
}

void disarm_own_output() {
  g_own.armed = 0;
  if (g_own.folder != -1) ::close(g_own.folder);
  g_own.folder = -1;
  g_own.fd = -1;
}

bool is_own_output(int fd) { return fd != -1 && g_own.fd == fd; }

void prepare_removal_reports(std::string_view emptied, std::string_view left) {
  g_emptied_line.set(emptied);
  g_left_line.set(left);
}

// Only async-signal-safe calls; the output stays armed until its name is gone,
// so a removal cut short is never taken for a done one.
int remove_own_output() {
  if (!g_own.armed) return 0;
  sys::fault_point("removing");
  int code = 0;
  struct stat st;
  if (sys::fstatat(g_own.folder, g_own.name, &st, AT_SYMLINK_NOFOLLOW) == -1) {
    code = errno == ENOENT ? 0 : errno;
  } else if (same_inode(st, g_own.opened)) {
    // The one window left open: POSIX has no unlink of a name only while it is
    // a given file, so a file renamed onto this name in this folder between
    // the fstatat above and the unlinkat below would be removed in its place.
    if (sys::unlinkat(g_own.folder, g_own.name, 0) == -1 && errno != ENOENT) code = errno;
  }  // else another file or a link stands on the name now: it is not ours
  if (code == 0) g_own.armed = 0;
  return code;
}

void own_descriptor_closed() { g_own.fd_open = 0; }

bool empty_own_output() {
  if (!g_own.armed) return false;
  // Through the run's own descriptor, or, once that is closed (a close that
  // failed), through the name, while it still leads to the file.
  int fd = g_own.fd;
  if (!g_own.fd_open) {
    fd = sys::openat(g_own.folder, g_own.name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd == -1) return false;
    if (::fstat(fd, &st) == -1 || !same_inode(st, g_own.opened)) {
      ::close(fd);
      return false;
    }
  }
  const bool emptied = sys::ftruncate(fd, 0) == 0 && sys::futimens(fd, kEpochTimes) == 0;
  if (fd != g_own.fd) ::close(fd);
  if (emptied) g_own.armed = 0;  // it holds nothing now
  return emptied;
}

}  // namespace runtime::os::posix
