// The POSIX backend of the operating system interface. Its system calls go
// through system_calls.h; the run's own output and the signals that remove it
// live in own_output.cpp.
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
#include "runtime/posix/own_output.h"
#include "runtime/posix/system_calls.h"

namespace runtime::os {
namespace {

using posix::kEpochTimes;
using posix::same_inode;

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

FileId id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A run of ours that writes a file also holds a write lock of its own kind
// on one byte far past any end: another program's lock on the file is told
// from a run of ours by it. Only advisory locks, as the file's own is.
constexpr off_t kWriterMark = off_t{1} << 62;

struct flock writer_mark(short type) {
  struct flock mark {};
  mark.l_type = type;
  mark.l_whence = SEEK_SET;
  mark.l_start = kWriterMark;
  mark.l_len = 1;
  return mark;
}

// Who holds the lock that kept fd from being locked: a run of ours writing
// it, or another program.
int lock_holder(int fd) {
#ifdef F_OFD_GETLK
  struct flock mark = writer_mark(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &mark) == 0 && mark.l_type != F_UNLCK) {
    return kErrorHeldByAnotherRun;
  }
#endif
  (void)fd;
  return kErrorLockedByAnother;
}

// A lock that another process holds: a run of ours, or another program.
Handle fail_to_lock(int fd) {
  if (errno != EWOULDBLOCK) return fail_and_close(fd);
  const int holder = lock_holder(fd);
  ::close(fd);
  return fail(holder);
}

// Takes the mark of a run of ours writing fd: false, with errno EWOULDBLOCK,
// when another run has it.
bool take_writer_mark(int fd) {
#ifdef F_OFD_SETLK
  struct flock mark = writer_mark(F_WRLCK);
  if (sys::lock_record(fd, F_OFD_SETLK, &mark) == 0) return true;
  if (errno != EAGAIN && errno != EACCES) return true;  // no such locks here: only the file's
  errno = EWOULDBLOCK;
  return false;
#else
  (void)fd;
  return true;
#endif
}

// Removes a regular file that open_output() made itself under `name`, at fd,
// when a later step of the open fails: only while the name still leads to it.
// One that cannot be removed holds nothing, and is dated to the epoch.
void remove_new_file(const std::string& name, int fd, const struct stat& made) {
  char* path = ::realpath(name.c_str(), nullptr);  // through a link: the file it leads to
  struct stat st;
  bool removed = false;
  if (path && ::lstat(path, &st) == 0 && same_inode(st, made)) {
    removed = sys::unlinkat(AT_FDCWD, path, 0) == 0;
  }
  std::free(path);
  if (!removed) sys::futimens(fd, kEpochTimes);
}

}  // namespace

void install_signal_handlers() {
  sys::start_fault_injection();
  posix::install_removing_handlers();
}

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
const std::string_view kEpochDate = "1970-01-01";

Handle std_handle(StdStream stream) {
  int fd = stream == StdStream::input ? 0 : stream == StdStream::output ? 1 : 2;
  int flags = ::fcntl(fd, F_GETFL);  // only EBADF: not a fault to inject
  if (flags == -1) return fail(errno);
  int mode = flags & O_ACCMODE;
  bool usable = stream == StdStream::input ? mode != O_WRONLY : mode != O_RDONLY;
  return usable ? fd : fail(EBADF);
}

bool is_console(Handle h) { return ::isatty(static_cast<int>(h)) == 1; }

Handle open_input(const std::string& name) {
  int fd = sys::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0, EIO, ENOENT);
  if (fd == -1) return fail(errno);
  struct stat st;
  if (sys::fstat(fd, &st) == -1) return fail_and_close(fd);
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(EISDIR);
  }
  // Others may read it while it is open, but no writer of ours may have it.
  if (S_ISREG(st.st_mode) && sys::flock(fd, LOCK_SH | LOCK_NB) == -1) return fail_to_lock(fd);
  return fd;
}

bool look_up_output(const std::string& name, LookedAt& found, Handle& h) {
  found = {};
  h = kNoHandle;
  struct stat st;
  if (sys::stat(name.c_str(), &st, ENOENT) == -1) {
    if (errno == ENOENT) return true;  // no such file (or a link that leads nowhere)
    g_last_error = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    found.kind = LookedAt::Kind::other;
    return true;
  }
  int fd = sys::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, EIO, ENOENT);
  if (fd == -1) {
    if (errno == ENOENT) return true;  // gone since: as if it had never been
    g_last_error = errno;
    return false;
  }
  struct stat opened;
  if (sys::fstat(fd, &opened) == -1) {
    fail_and_close(fd);
    return false;
  }
  if (!S_ISREG(opened.st_mode) || !same_inode(opened, st)) {
    ::close(fd);
    g_last_error = kErrorNameReplaced;
    return false;
  }
  found.kind = LookedAt::Kind::regular;
  found.id = id_of(opened);
  h = fd;
  return true;
}

int seek_data(Handle h, std::uint64_t& offset) {
  off_t at = sys::lseek(static_cast<int>(h), static_cast<off_t>(offset), SEEK_DATA);
  if (at >= 0) {
    offset = static_cast<std::uint64_t>(at);
    return 1;
  }
  if (errno == ENXIO) return 0;  // nothing but a hole, if anything, from there on
  if (errno == EINVAL && ::lseek(static_cast<int>(h), static_cast<off_t>(offset), SEEK_SET) >= 0)
    return 1;  // a file system without holes: the data goes on from here
  g_last_error = errno;
  return -1;
}

namespace {

// The open of an output that is not a regular file (a device, a FIFO): it may
// wait (a FIFO until it has a reader), so no signal is held, and a signal ends
// the run as it would any other. It is never the run's own.
Handle open_other_output(const std::string& name) {
  int fd = sys::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0, EIO, ENOENT);
  if (fd == -1) return fail(errno == ENOENT ? kErrorNameReplaced : errno);
  struct stat st;
  if (sys::fstat(fd, &st) == -1) return fail_and_close(fd);
  if (S_ISREG(st.st_mode)) {  // a regular file now stands on the name: not looked at
    ::close(fd);
    return fail(kErrorNameReplaced);
  }
  return fd;
}

// The open of a regular output, with the removing signals held by the caller:
// no step here waits (a FIFO put on the name meanwhile is opened without
// waiting, and refused).
Handle open_regular_output(const std::string& name, Handle input, const LookedAt& looked) {
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  bool made = false;
  int fd = -1;
  if (looked.kind == LookedAt::Kind::none) {
    fd = sys::open(name.c_str(), flags | O_CREAT | O_EXCL, 0666);
    made = fd != -1;
    // A symbolic link that led nowhere: the file it names is made through it.
    if (fd == -1 && errno == EEXIST) fd = sys::open(name.c_str(), flags | O_CREAT, 0666);
  } else {
    fd = sys::open(name.c_str(), flags, 0, EIO, ENOENT);
    if (fd == -1 && errno == ENOENT) return fail(kErrorNameReplaced);
  }
  if (fd == -1) return fail(errno);
  sys::fault_point("output-opened");
  struct stat st;
  auto refuse = [&](int code) {
    if (made) remove_new_file(name, fd, st);
    ::close(fd);
    return fail(code);
  };
  if (sys::fstat(fd, &st) == -1) {
    const int code = errno;
    if (made && ::fstat(fd, &st) == 0) remove_new_file(name, fd, st);
    ::close(fd);
    return fail(code);
  }
  // The file the look saw, or, where it saw none, a file made just now.
  const bool as_looked = looked.kind == LookedAt::Kind::regular
                             ? S_ISREG(st.st_mode) && id_of(st) == looked.id
                             : S_ISREG(st.st_mode) && (made || st.st_size == 0);
  if (!as_looked) return refuse(kErrorNameReplaced);
  made = made || looked.kind == LookedAt::Kind::none;
  if (input != kNoHandle && same_file(fd, input)) return refuse(kErrorIsTheListing);
  if (!take_writer_mark(fd)) return refuse(kErrorHeldByAnotherRun);
  if (sys::flock(fd, LOCK_EX | LOCK_NB) == -1) {
    return refuse(errno == EWOULDBLOCK ? lock_holder(fd) : errno);
  }
  if (int code = posix::arm_own_output(fd, name, st)) return refuse(code);
  if (sys::ftruncate(fd, 0) == -1) {
    const int code = errno;
    if (made && posix::remove_own_output() != 0) remove_new_file(name, fd, st);
    posix::disarm_own_output();
    ::close(fd);
    return fail(code);  // an existing file is as it was
  }
  return fd;
}

}  // namespace

Handle open_output(const std::string& name, Handle input, const LookedAt& looked) {
  if (looked.kind == LookedAt::Kind::other) return open_other_output(name);
  // From before the file can exist until it is armed, a removing signal waits:
  // it then finds the output armed (and removes it) or never made.
  posix::hold_removing_signals();
  Handle h = open_regular_output(name, input, looked);
  posix::release_removing_signals();
  return h;
}

void prepare_removal_reports(std::string_view emptied, std::string_view left) {
  posix::prepare_removal_reports(emptied, left);
}

void keep_output(Handle h) {
  if (posix::is_own_output(static_cast<int>(h))) posix::disarm_own_output();
}

Discarded discard_output(Handle h) {
  posix::hold_removing_signals();
  Discarded how = Discarded::removed;
  if (posix::is_own_output(static_cast<int>(h))) {
    if (int code = posix::remove_own_output()) {
      how = posix::empty_own_output() ? Discarded::emptied : Discarded::left;
      g_last_error = code;
    }
  }
  posix::disarm_own_output();
  if (fcntl(static_cast<int>(h), F_GETFD) != -1) {
    sys::close(static_cast<int>(h));  // the run has failed already: nothing more to report
  }
  posix::release_all_holds();  // a signal that came meanwhile ends the run now
  return how;
}

RemovalSignalsHeld::RemovalSignalsHeld() { posix::hold_removing_signals(); }
RemovalSignalsHeld::~RemovalSignalsHeld() { posix::release_removing_signals(); }

bool same_file(Handle a, Handle b) {
  struct stat sa, sb;
  if (sys::fstat(static_cast<int>(a), &sa) == -1 || sys::fstat(static_cast<int>(b), &sb) == -1) {
    return false;
  }
  return S_ISREG(sa.st_mode) && same_inode(sa, sb);
}

bool same_file_as_name(Handle h, const std::string& name) {
  struct stat sh, sn;
  return ::fstat(static_cast<int>(h), &sh) == 0 && ::stat(name.c_str(), &sn) == 0 &&
         S_ISREG(sh.st_mode) && same_inode(sh, sn);
}

bool file_stamp(Handle h, FileStamp& stamp) {
  struct stat st;
  if (sys::fstat(static_cast<int>(h), &st) == -1) {
    g_last_error = errno;
    return false;
  }
  stamp = {};
  stamp.regular = S_ISREG(st.st_mode);
  if (!stamp.regular) return true;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
#ifdef __APPLE__
  const struct timespec& written = st.st_mtimespec;  // the same, under its BSD name
#else
  const struct timespec& written = st.st_mtim;
#endif
  stamp.modified = std::int64_t{written.tv_sec} * 1000000000 + written.tv_nsec;
  return true;
}

std::ptrdiff_t read(Handle h, void* buf, std::size_t n) {
  for (;;) {
    ssize_t got = sys::read(static_cast<int>(h), buf, n);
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
    ssize_t put = sys::write(static_cast<int>(h), p, n);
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
  const bool own = posix::is_own_output(static_cast<int>(h));
  const int result = sys::close(static_cast<int>(h));
  if (own) posix::own_descriptor_closed();  // gone, whatever close() said
  if (result == 0 || errno == EINTR) {
    if (own) sys::fault_point("output-closed");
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

void exit_process(int status) {
  sys::end_fault_injection();
  std::exit(status);
}

}  // namespace runtime::os
