// The POSIX backend of the operating system interface.
#include <fcntl.h>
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
  if (S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == -1) return fail_and_close(fd);
  return fd;
}

Handle open_output(const std::string& name, Handle input) {
  // Not truncated yet: a failure below must leave an existing file as it was.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd == -1) return fail(errno);
  struct stat st;
  if (::fstat(fd, &st) == -1) return fail_and_close(fd);
  if (S_ISREG(st.st_mode)) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == -1) return fail_and_close(fd);
    if (input != kNoHandle && same_file(fd, input)) {
      ::close(fd);
      return fail(EBUSY);
    }
    if (::ftruncate(fd, 0) == -1) return fail_and_close(fd);
  }
  return fd;
}

bool same_file(Handle a, Handle b) {
  struct stat sa, sb;
  if (::fstat(static_cast<int>(a), &sa) == -1 || ::fstat(static_cast<int>(b), &sb) == -1) {
    return false;
  }
  return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool regular_file_stamp(Handle h, FileStamp& stamp) {
  struct stat st;
  if (::fstat(static_cast<int>(h), &st) == -1 || !S_ISREG(st.st_mode)) return false;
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
