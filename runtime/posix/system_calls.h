// The system calls of the POSIX backend, through one table: the backend calls
// nothing of the system but through it. Each row carries its name, its type,
// the system's call, what the call gives when it fails, and the two errors a
// call of its kind may plausibly give; the test build's fault injector
// (tests/faults/) walks the rows and puts a wrapper in each place before the
// run starts, so that no row can be left without its faults.
//
// Left out, as they touch no file, descriptor, lock, signal or exit: the
// signal-set operations (sigemptyset and the like), strerrordesc_np and the
// C library's string functions.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <type_traits>

#include "runtime/posix/signal_action.h"

namespace runtime::os::sys {

// X(name, type, call, failed, first error, second error, after): `after` is
// true where the call has done its work even when it fails (a close lets go of
// its descriptor whatever it says), so a failure is given after it runs. A row
// with no errors (0, 0) cannot fail; its wrapper only counts it.
#define SYMCONV_POSIX_CALLS(X)                                                                     \
  X(                                                                                               \
      open, int(const char*, int, mode_t),                                                         \
      [](const char* p, int f, mode_t m) { return ::open(p, f, m); }, -1, EIO, ENOENT, false)      \
  X(                                                                                               \
      openat, int(int, const char*, int, mode_t),                                                  \
      [](int d, const char* p, int f, mode_t m) { return ::openat(d, p, f, m); }, -1, EIO, ENOMEM, \
      false)                                                                                       \
  X(                                                                                               \
      fstat, int(int, struct stat*), [](int fd, struct stat* st) { return ::fstat(fd, st); }, -1,  \
      EIO, EOVERFLOW, false)                                                                       \
  X(                                                                                               \
      stat, int(const char*, struct stat*),                                                        \
      [](const char* p, struct stat* st) { return ::stat(p, st); }, -1, EIO, ENOENT, false)        \
  X(                                                                                               \
      fstatat, int(int, const char*, struct stat*, int),                                           \
      [](int d, const char* p, struct stat* st, int f) { return ::fstatat(d, p, st, f); }, -1,     \
      EIO, ENOENT, false)                                                                          \
  X(                                                                                               \
      readlinkat, ssize_t(int, const char*, char*, size_t),                                        \
      [](int d, const char* p, char* b, size_t n) { return ::readlinkat(d, p, b, n); }, -1, EIO,   \
      ENOMEM, false)                                                                               \
  X(                                                                                               \
      faccessat, int(int, const char*, int, int),                                                  \
      [](int d, const char* p, int m, int f) { return ::faccessat(d, p, m, f); }, -1, EIO, EACCES, \
      false)                                                                                       \
  X(                                                                                               \
      flock, int(int, int), [](int fd, int op) { return ::flock(fd, op); }, -1, ENOLCK,            \
      EWOULDBLOCK, false)                                                                          \
  X(                                                                                               \
      fcntl_lock, int(int, int, struct flock*),                                                    \
      [](int fd, int cmd, struct flock* l) { return ::fcntl(fd, cmd, l); }, -1, ENOLCK, EAGAIN,    \
      false)                                                                                       \
  X(                                                                                               \
      fcntl_dup, int(int, int, int), [](int fd, int cmd, int at) { return ::fcntl(fd, cmd, at); }, \
      -1, EMFILE, ENOMEM, false)                                                                   \
  X(                                                                                               \
      fcntl_flags, int(int, int), [](int fd, int cmd) { return ::fcntl(fd, cmd); }, -1, EBADF,     \
      EBADF, false)                                                                                \
  X(                                                                                               \
      ioctl_flags, int(int, unsigned long, int*),                                                  \
      [](int fd, unsigned long r, int* f) { return ::ioctl(fd, r, f); }, -1, EIO, ENOTTY, false)   \
  X(                                                                                               \
      ftruncate, int(int, off_t), [](int fd, off_t n) { return ::ftruncate(fd, n); }, -1, EIO,     \
      EFBIG, false)                                                                                \
  X(                                                                                               \
      futimens, int(int, const struct timespec*),                                                  \
      [](int fd, const struct timespec* t) { return ::futimens(fd, t); }, -1, EIO, EPERM, false)   \
  X(                                                                                               \
      lseek, off_t(int, off_t, int), [](int fd, off_t o, int w) { return ::lseek(fd, o, w); },     \
      off_t{-1}, EIO, EINVAL, false)                                                               \
  X(                                                                                               \
      read, ssize_t(int, void*, size_t),                                                           \
      [](int fd, void* b, size_t n) { return ::read(fd, b, n); }, -1, EIO, EINTR, false)           \
  X(                                                                                               \
      pread, ssize_t(int, void*, size_t, off_t),                                                   \
      [](int fd, void* b, size_t n, off_t o) { return ::pread(fd, b, n, o); }, -1, EIO, EINTR,     \
      false)                                                                                       \
  X(                                                                                               \
      write, ssize_t(int, const void*, size_t),                                                    \
      [](int fd, const void* b, size_t n) { return ::write(fd, b, n); }, -1, ENOSPC, EINTR, false) \
  X(                                                                                               \
      poll, int(struct pollfd*, nfds_t, int),                                                      \
      [](struct pollfd* f, nfds_t n, int t) { return ::poll(f, n, t); }, -1, ENOMEM, EINTR, false) \
  X(                                                                                               \
      close, int(int), [](int fd) { return ::close(fd); }, -1, EIO, EINTR, true)                   \
  X(                                                                                               \
      unlinkat, int(int, const char*, int),                                                        \
      [](int d, const char* p, int f) { return ::unlinkat(d, p, f); }, -1, EBUSY, EIO, false)      \
  X(                                                                                               \
      isatty, int(int), [](int fd) { return ::isatty(fd); }, 0, ENOTTY, EBADF, false)              \
  X(                                                                                               \
      geteuid, uid_t(), [] { return ::geteuid(); }, uid_t{0}, 0, 0, false)                         \
  X(                                                                                               \
      sigaction,                                                                                   \
      int(int, const ::runtime::os::posix::SignalAction*, ::runtime::os::posix::SignalAction*),    \
      [](int s, const ::runtime::os::posix::SignalAction* a,                                       \
         ::runtime::os::posix::SignalAction* o) {                                                  \
        return ::runtime::os::posix::signal_action(s, a, o);                                       \
      },                                                                                           \
      -1, EINVAL, EINVAL, false)                                                                   \
  X(                                                                                               \
      sigprocmask, int(int, const sigset_t*, sigset_t*),                                           \
      [](int h, const sigset_t* s, sigset_t* o) { return ::sigprocmask(h, s, o); }, -1, EINVAL,    \
      EINVAL, false)                                                                               \
  X(                                                                                               \
      sigaltstack, int(const stack_t*, stack_t*),                                                  \
      [](const stack_t* s, stack_t* o) { return ::sigaltstack(s, o); }, -1, ENOMEM, EPERM, false)  \
  X(                                                                                               \
      raise, int(int), [](int s) { return ::raise(s); }, -1, 0, 0, false)                          \
  X(                                                                                               \
      _exit, void(int), [](int s) { ::_exit(s); }, , 0, 0, false)                                  \
  X(                                                                                               \
      exit, void(int), [](int s) { std::exit(s); }, , 0, 0, false)

// One function pointer per row, in row order, so a call reads like the plain one: calls.close(fd).
// The members are not const, and a pointer can be replaced while callers stay as they are.
// Variadic calls have fixed arguments here: open takes its mode each time, and fcntl is split into
// fcntl_lock, fcntl_dup and fcntl_flags, because one pointer type cannot take a struct flock*, an
// int and nothing. Failures come back as the system gives them, by return value and errno.
// sigaction takes a SignalAction, which make_action() fills, not always the C library's struct.
struct SystemCalls {
// Uses a row's name and type and drops the other five arguments, so no lambda or error number ends
// up in the struct. The type is written as a function type, which would declare a member function,
// not a field; add_pointer_t makes a pointer of it. The close row, int(int), becomes int
// (*close)(int), and geteuid, uid_t(), becomes a pointer to a function without arguments. The rows
// of _exit and exit leave `failed` empty, as a void call has no value to give; the empty place
// still counts as an argument, so the seven stay aligned.
#define SYMCONV_ROW(name, type, call, failed, first, second, after) std::add_pointer_t<type> name;
  // No semicolon follows, since each row's expansion ends with its own. A row added to the list
  // becomes a field here without further edits, and whatever fills the struct by position must
  // walk the same list in the same order. Row types must keep the word `struct` in struct stat*
  // and struct flock*: after the rows stat and flock, those names alone mean the members. A comma
  // in a row's lambda must stand within parentheses, as in ::open(p, f, m); braces and square
  // brackets do not shield it, and the preprocessor would count an eighth argument.
  SYMCONV_POSIX_CALLS(SYMCONV_ROW)
#undef SYMCONV_ROW
};

// The table the backend calls through. Filled with the system's calls before
// any code of the program runs (constant initialisation).
extern SystemCalls calls;

}  // namespace runtime::os::sys
