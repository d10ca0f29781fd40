// The POSIX backend of the operating system interface.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/embedded_resource.h"
#include "runtime/os.h"

namespace runtime::os {
namespace {

int g_last_error = 0;

Handle fail(int code) {
  g_last_error = code;
  return kNoHandle;
}

Handle fail_and_close(int fd) {
  int code = errno;
  ::close(fd);
  return fail(code);
}

// Both are the same file on the same device.
bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A lock that another process holds: another run of ours has the file.
Handle fail_to_lock(int fd) {
  if (errno != EWOULDBLOCK) return fail_and_close(fd);
  ::close(fd);
  return fail(kErrorHeldByAnotherRun);
}

#ifdef SYMCONV_FAULT_POINTS
// Test builds only: SYMCONV_FAULT_AT names a point of the removal's timeline at
// which the run sends itself SIGTERM, so that a test reaches that instant
// without timing luck. Read once, before any point can be reached.
const char* g_fault_at = nullptr;
void read_fault_point() { g_fault_at = std::getenv("SYMCONV_FAULT_AT"); }
void fault_point(const char* where) {  // async-signal-safe
  if (g_fault_at && std::strcmp(g_fault_at, where) == 0) ::raise(SIGTERM);
}
#else
void read_fault_point() {}
void fault_point(const char*) {}
#endif

// The output file that the run created or truncated, while it is the run's own:
// everything the signal handler needs, set before it is truncated.
struct OwnOutput {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  int folder = -1;            // O_PATH descriptor of the folder that holds it
  char name[NAME_MAX + 1]{};  // its last name there
  struct stat opened {};      // the file it was at the open
};
OwnOutput g_own;

// The signals that remove the run's own output before they end the process.
constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGXCPU};

const sigset_t& removing_signals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : kRemovingSignals) sigaddset(&s, sig);
    return s;
  }();
  return set;
}

// Holds of the removing signals: while one is open they stay pending, and the
// last one to end lets them in.
int g_holds = 0;
sigset_t g_mask_before_holds;

void hold_removing_signals() {
  if (g_holds++ == 0) ::sigprocmask(SIG_BLOCK, &removing_signals(), &g_mask_before_holds);
}
void release_removing_signals() {
  if (g_holds > 0 && --g_holds == 0) ::sigprocmask(SIG_SETMASK, &g_mask_before_holds, nullptr);
}
// Ends every hold at once: a signal that came meanwhile is acted on now.
void release_all_holds() {
  if (g_holds == 0) return;
  g_holds = 1;
  release_removing_signals();
}

// Removes the run's own output if its name in its folder is still that file; 0
// or the error. Only async-signal-safe calls; the output stays armed until its
// name is gone, so a removal cut short is never taken for a done one.
int remove_own_output() {
  if (!g_own.armed) return 0;
  fault_point("removing");
  int code = 0;
  struct stat st;
  if (::fstatat(g_own.folder, g_own.name, &st, AT_SYMLINK_NOFOLLOW) == -1) {
    code = errno == ENOENT ? 0 : errno;
  } else if (same_inode(st, g_own.opened)) {
    // The one window left open: POSIX has no unlink of a name only while it is
    // a given file, so a file renamed onto this name in this folder between
    // the fstatat above and the unlinkat below would be removed in its place.
    if (::unlinkat(g_own.folder, g_own.name, 0) == -1 && errno != ENOENT) code = errno;
  }  // else another file or a link stands on the name now: it is not ours
  if (code == 0) g_own.armed = 0;
  return code;
}

// Removes the output, then ends the process by the same signal, as it would
// have ended without this handler; the other removing signals are held while
// it runs.
void on_removing_signal(int sig) {
  const int saved_errno = errno;
  remove_own_output();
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

void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  read_fault_point();
  struct sigaction action {};
  action.sa_handler = on_removing_signal;
  action.sa_mask = removing_signals();
  for (int sig : kRemovingSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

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
    int next = ::openat(at, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int code = next == -1 ? errno : 0;
    if (at != AT_FDCWD) ::close(at);
    if (code != 0) return code;
    at = next;
    struct stat st;
    if (::fstatat(at, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == -1) {
      code = errno;
    } else if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      ssize_t n = ::readlinkat(at, leaf.c_str(), target, sizeof target);
      if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
        path.assign(target, static_cast<std::size_t>(n));
        continue;  // relative to the folder the link is in, which `at` holds
      }
      code = n == -1 ? errno : ENAMETOOLONG;
    } else if (!same_inode(st, opened)) {
      code = kErrorNameReplaced;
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

// Makes the regular file at fd, not yet truncated, the run's own, unless it is
// standard output. 0, or the error that keeps it from being armed: the file
// must then not be written at all, since a failure could not remove it.
int arm_own_output(int fd, const std::string& name, const struct stat& opened) {
  struct stat out;
  if (::fstat(STDOUT_FILENO, &out) == 0 && same_inode(out, opened)) return 0;
  int folder = -1;
  std::string leaf;
  if (int code = locate_output(name, opened, folder, leaf)) return code;
  g_own.fd = fd;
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

}  // namespace

std::vector<std::string> command_line(int argc, char** argv) {
  std::vector<std::string> args;
  args.emplace_back(argc > 0 && argv[0] ? argv[0] : "");
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') args.emplace_back(argv[i]);  // an empty argument does not count
  }
  return args;
}

std::string message_name(const std::string& name) { return name; }

const std::string_view kLineEnd = "\n";
const std::string_view kEndOfInputKeys = "Ctrl-D";

Handle std_handle(StdStream stream) {
  int fd = stream == StdStream::input ? 0 : stream == StdStream::output ? 1 : 2;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1) return fail(errno);
  int mode = flags & O_ACCMODE;
  bool usable = stream == StdStream::input ? mode != O_WRONLY : mode != O_RDONLY;
  return usable ? fd : fail(EBADF);
}

bool is_console(Handle h) { return ::isatty(static_cast<int>(h)) == 1; }

Handle open_input(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) return fail(errno);
  struct stat st;
  if (::fstat(fd, &st) == -1) return fail_and_close(fd);
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(EISDIR);
  }
  // Others may read it while it is open, but no writer of ours may have it.
  if (S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == -1) return fail_to_lock(fd);
  return fd;
}

Handle open_existing(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) return fail(errno);
  struct stat st;
  if (::fstat(fd, &st) == -1 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(EINVAL);
  }
  return fd;
}

Handle open_output(const std::string& name, Handle input) {
  // From before the file can exist until it is armed, a removing signal waits:
  // it then finds the output armed (and removes it) or never made.
  install_signal_handlers();
  RemovalSignalsHeld held;
  // Not truncated yet: a failure below must leave an existing file as it was.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd == -1) return fail(errno);
  fault_point("output-opened");
  struct stat st;
  if (::fstat(fd, &st) == -1) return fail_and_close(fd);
  if (S_ISREG(st.st_mode)) {
    if (input != kNoHandle && same_file(fd, input)) {
      ::close(fd);
      return fail(kErrorIsTheListing);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == -1) return fail_to_lock(fd);
    if (int code = arm_own_output(fd, name, st)) {
      ::close(fd);
      return fail(code);
    }
    if (::ftruncate(fd, 0) == -1) {
      disarm_own_output();
      return fail_and_close(fd);
    }
  }
  return fd;
}

void keep_output(Handle h) {
  if (g_own.fd == static_cast<int>(h)) disarm_own_output();
}

bool discard_output(Handle h) {
  hold_removing_signals();
  int code = g_own.fd == static_cast<int>(h) ? remove_own_output() : 0;
  disarm_own_output();
  ::close(static_cast<int>(h));  // the run has failed already: nothing more to report
  if (code != 0) g_last_error = code;
  release_all_holds();  // a signal that came meanwhile ends the run now
  return code == 0;
}

RemovalSignalsHeld::RemovalSignalsHeld() { hold_removing_signals(); }
RemovalSignalsHeld::~RemovalSignalsHeld() { release_removing_signals(); }

bool same_file(Handle a, Handle b) {
  struct stat sa, sb;
  if (::fstat(static_cast<int>(a), &sa) == -1 || ::fstat(static_cast<int>(b), &sb) == -1) {
    return false;
  }
  return S_ISREG(sa.st_mode) && same_inode(sa, sb);
}

bool file_stamp(Handle h, FileStamp& stamp) {
  struct stat st;
  if (::fstat(static_cast<int>(h), &st) == -1) {
    g_last_error = errno;
    return false;
  }
  stamp = {};
  stamp.regular = S_ISREG(st.st_mode);
  if (!stamp.regular) return true;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

std::ptrdiff_t read(Handle h, void* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(static_cast<int>(h), buf, n);
    if (got >= 0) return got;
    if (errno != EINTR) {
      g_last_error = errno;
      return -1;
    }
  }
}

bool write(Handle h, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n != 0) {
    ssize_t put = ::write(static_cast<int>(h), p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      g_last_error = errno;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool close(Handle h) {
  if (::close(static_cast<int>(h)) == 0 || errno == EINTR) {
    if (static_cast<int>(h) == g_own.fd) fault_point("output-closed");
    return true;
  }
  g_last_error = errno;
  return false;
}

int last_error() { return g_last_error; }

std::string error_text(int code) {
  if (const char* own = own_error_text(code)) return own;
  return std::strerror(code);
}

bool find_resource(const char* name, std::string_view& bytes) {
  for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
    const EmbeddedResource& r = kEmbeddedResources[i];
    if (std::strcmp(r.name, name) == 0) {
      bytes = {reinterpret_cast<const char*>(r.bytes), r.size};
      return true;
    }
  }
  bytes = {};
  return false;
}

void show_error_box(std::string_view) {}  // no window system: nothing to show it in

void exit_process(int status) { std::exit(status); }

}  // namespace runtime::os
