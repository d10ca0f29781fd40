// The system calls of the POSIX backend, each through one inline wrapper. In
// the test build (SYMCONV_FAULT_POINTS) every wrapper first asks the fault
// injector whether this call is the one to fail, and with which of the two
// errors that the call may plausibly give at that place; in the program they
// are the calls themselves.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/fault_injection.h"

namespace runtime::os::sys {

// A call that fails with `e` (not 0): -1 and errno, as the system would.
inline bool failed_with(int e) {
  if (e == 0) return false;
  errno = e;
  return true;
}

inline int open(const char* path, int flags, mode_t mode, int e1 = EIO, int e2 = EIO) {
  if (failed_with(injected_fault("open", e1, e2))) return -1;
  return ::open(path, flags, mode);
}
inline int openat(int dir, const char* path, int flags) {
  if (failed_with(injected_fault("openat", EIO, ENOMEM))) return -1;
  return ::openat(dir, path, flags);
}
inline int fstat(int fd, struct stat* st) {
  if (failed_with(injected_fault("fstat", EIO, EOVERFLOW))) return -1;
  return ::fstat(fd, st);
}
inline int stat(const char* path, struct stat* st, int e2 = EIO) {
  if (failed_with(injected_fault("stat", EIO, e2))) return -1;
  return ::stat(path, st);
}
inline int fstatat(int dir, const char* path, struct stat* st, int flags, int e2 = EIO) {
  if (failed_with(injected_fault("fstatat", EIO, e2))) return -1;
  return ::fstatat(dir, path, st, flags);
}
inline int readlinkat(int dir, const char* path, char* buf, size_t n) {
  if (failed_with(injected_fault("readlinkat", EIO, ENOMEM))) return -1;
  return static_cast<int>(::readlinkat(dir, path, buf, n));
}
inline int flock(int fd, int op) {
  if (failed_with(injected_fault("flock", ENOLCK, EWOULDBLOCK))) return -1;
  return ::flock(fd, op);
}
inline int lock_record(int fd, int cmd, struct flock* lock) {
  if (failed_with(injected_fault("lock_record", ENOLCK, EAGAIN))) return -1;
  return ::fcntl(fd, cmd, lock);
}
inline int ftruncate(int fd, off_t size) {
  if (failed_with(injected_fault("ftruncate", EIO, EFBIG))) return -1;
  return ::ftruncate(fd, size);
}
inline int futimens(int fd, const struct timespec times[2]) {
  if (failed_with(injected_fault("futimens", EIO, EPERM))) return -1;
  return ::futimens(fd, times);
}
inline off_t lseek(int fd, off_t offset, int whence) {
  if (failed_with(injected_fault("lseek", EIO, EINVAL))) return -1;
  return ::lseek(fd, offset, whence);
}
inline ssize_t read(int fd, void* buf, size_t n) {
  if (failed_with(injected_fault("read", EIO, EINTR))) return -1;
  return ::read(fd, buf, n);
}
inline ssize_t write(int fd, const void* buf, size_t n) {
  if (failed_with(injected_fault("write", ENOSPC, EINTR))) return -1;
  return ::write(fd, buf, n);
}
inline int close(int fd) {
  if (failed_with(injected_fault("close", EIO, EINTR))) {
    ::close(fd);  // as on Linux: the descriptor is gone whatever close() says
    return -1;
  }
  return ::close(fd);
}
inline int unlinkat(int dir, const char* path, int flags) {
  if (failed_with(injected_fault("unlinkat", EBUSY, EIO))) return -1;
  return ::unlinkat(dir, path, flags);
}

}  // namespace runtime::os::sys
