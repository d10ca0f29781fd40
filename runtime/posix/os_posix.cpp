// The POSIX backend of the operating system interface.
#include <fcntl.h>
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

// The output file that the run created or truncated, while it is the run's own:
// everything the signal handler needs, set before the first read.
struct OwnOutput {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  char* path = nullptr;   // where the name led when it was opened, links resolved
  struct stat opened {};  // the file it was then
};
OwnOutput g_own;

constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGXCPU};

// Removes the run's own output if its path still leads to it; 0 or the error.
// Only async-signal-safe calls.
int remove_own_output() {
  if (!g_own.armed) return 0;
  g_own.armed = 0;
  struct stat st;
  if (::stat(g_own.path, &st) == -1) return errno == ENOENT ? 0 : errno;
  if (!same_inode(st, g_own.opened)) return 0;  // another file now
  return ::unlink(g_own.path) == -1 ? errno : 0;
}

// Removes the output, then ends the process by the same signal, as it would
// have ended without this handler.
void on_removing_signal(int sig) {
  remove_own_output();
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered once the handler returns and the signal is unblocked
}

void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = on_removing_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : kRemovingSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kRemovingSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

// Makes the regular file just truncated at fd the run's own, unless it is
// standard output or its name cannot be followed back to it.
void arm_own_output(int fd, const std::string& name, const struct stat& opened) {
  struct stat out;
  if (::fstat(STDOUT_FILENO, &out) == 0 && same_inode(out, opened)) return;
  char* path = ::realpath(name.c_str(), nullptr);
  struct stat st;
  if (!path || ::stat(path, &st) == -1 || !same_inode(st, opened)) {
    std::free(path);
    return;
  }
  std::free(g_own.path);
  g_own.fd = fd;
  g_own.path = path;
  g_own.opened = opened;
  install_signal_handlers();
  g_own.armed = 1;
}

void disarm_own_output() {
  g_own.armed = 0;
  std::free(g_own.path);
  g_own.path = nullptr;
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

Handle open_output(const std::string& name, Handle input) {
  // Not truncated yet: a failure below must leave an existing file as it was.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd == -1) return fail(errno);
  struct stat st;
  if (::fstat(fd, &st) == -1) return fail_and_close(fd);
  if (S_ISREG(st.st_mode)) {
    if (input != kNoHandle && same_file(fd, input)) {
      ::close(fd);
      return fail(kErrorIsTheListing);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == -1) return fail_to_lock(fd);
    if (::ftruncate(fd, 0) == -1) return fail_and_close(fd);
    arm_own_output(fd, name, st);
  }
  return fd;
}

void keep_output(Handle h) {
  if (g_own.fd == static_cast<int>(h)) disarm_own_output();
}

bool discard_output(Handle h) {
  int code = g_own.fd == static_cast<int>(h) ? remove_own_output() : 0;
  disarm_own_output();
  ::close(static_cast<int>(h));  // the run has failed already: nothing more to report
  if (code != 0) g_last_error = code;
  return code == 0;
}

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
  if (::close(static_cast<int>(h)) == 0 || errno == EINTR) return true;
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
