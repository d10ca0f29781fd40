// The test build's seam on POSIX: before main(), every place of the backend's
// table of system calls gets a wrapper that asks the injector first, with the
// two errors that a call of that kind may plausibly give.
#include <cerrno>

#include "faults/injector.h"
#include "runtime/posix/system_calls.h"

namespace {

using runtime::os::sys::calls;

// The wrapper of one place: the system's call, unless the injector fails it.
#define SYMCONV_WRAP(call, first_error, second_error)                   \
  do {                                                                  \
    static decltype(calls.call) real = calls.call;                      \
    calls.call = [](auto... args) {                                     \
      if (int e = faults::injected(#call, first_error, second_error)) { \
        errno = e;                                                      \
        return static_cast<decltype(real(args...))>(-1);                \
      }                                                                 \
      auto result = real(args...);                                      \
      faults::returned(#call);                                          \
      return result;                                                    \
    };                                                                  \
  } while (0)

struct Seam {
  Seam() {
    faults::start();
    SYMCONV_WRAP(open, EIO, ENOENT);
    SYMCONV_WRAP(openat, EIO, ENOMEM);
    SYMCONV_WRAP(fstat, EIO, EOVERFLOW);
    SYMCONV_WRAP(stat, EIO, ENOENT);
    SYMCONV_WRAP(fstatat, EIO, ENOENT);
    SYMCONV_WRAP(readlinkat, EIO, ENOMEM);
    SYMCONV_WRAP(faccessat, EIO, EACCES);
    SYMCONV_WRAP(flock, ENOLCK, EWOULDBLOCK);
    SYMCONV_WRAP(fcntl_lock, ENOLCK, EAGAIN);
    SYMCONV_WRAP(fcntl_flags, EBADF, EBADF);
    SYMCONV_WRAP(ftruncate, EIO, EFBIG);
    SYMCONV_WRAP(futimens, EIO, EPERM);
    SYMCONV_WRAP(lseek, EIO, EINVAL);
    SYMCONV_WRAP(read, EIO, EINTR);
    SYMCONV_WRAP(write, ENOSPC, EINTR);
    SYMCONV_WRAP(unlinkat, EBUSY, EIO);
    SYMCONV_WRAP(sigaction, EINVAL, EINVAL);
    SYMCONV_WRAP(sigprocmask, EINVAL, EINVAL);
    SYMCONV_WRAP(sigaltstack, ENOMEM, EPERM);
    // As on Linux: the descriptor is gone whatever close() says.
    static decltype(calls.close) real_close = calls.close;
    calls.close = [](int fd) {
      if (int e = faults::injected("close", EIO, EINTR)) {
        real_close(fd);
        errno = e;
        return -1;
      }
      const int result = real_close(fd);
      faults::returned("close");
      return result;
    };
    // Not a terminal, when it fails.
    static decltype(calls.isatty) real_isatty = calls.isatty;
    calls.isatty = [](int fd) {
      if (int e = faults::injected("isatty", ENOTTY, EBADF)) {
        errno = e;
        return 0;
      }
      return real_isatty(fd);
    };
  }
};
const Seam g_seam;

}  // namespace
