// The system calls of the POSIX backend, through one table: the backend calls
// nothing of the system but through it. The program's table holds the calls
// themselves; the test build's fault injector (tests/faults/) puts a wrapper in
// each place before the run starts, so that it can fail any call in turn.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace runtime::os::sys {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*fstatat)(int dir, const char* path, struct stat* st, int flags);
  ssize_t (*readlinkat)(int dir, const char* path, char* buf, size_t n);
  int (*faccessat)(int dir, const char* path, int mode, int flags);
  int (*flock)(int fd, int op);
  int (*fcntl_lock)(int fd, int cmd, struct flock* lock);
  int (*fcntl_flags)(int fd, int cmd);
  int (*ftruncate)(int fd, off_t size);
  int (*futimens)(int fd, const struct timespec times[2]);
  off_t (*lseek)(int fd, off_t offset, int whence);
  ssize_t (*read)(int fd, void* buf, size_t n);
  ssize_t (*write)(int fd, const void* buf, size_t n);
  int (*close)(int fd);
  int (*unlinkat)(int dir, const char* path, int flags);
  int (*isatty)(int fd);
  int (*sigaction)(int sig, const struct sigaction* action, struct sigaction* old);
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old);
  int (*sigaltstack)(const stack_t* stack, stack_t* old);
};

// The table the backend calls through. Filled with the system's calls before
// any code of the program runs (constant initialisation).
extern SystemCalls calls;

}  // namespace runtime::os::sys
