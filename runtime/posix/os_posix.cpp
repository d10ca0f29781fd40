// The POSIX backend of the operating system interface: files, names and
// locks. Every system call goes through the table of system_calls.h; the
// process's standard streams and its abnormal ends are in process_posix.cpp.
#include <fcntl.h>
#include <limits.h>
#ifdef __linux__
#include <linux/fs.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "runtime/embedded_resource.h"
#include "runtime/os.h"
#include "runtime/posix/backend.h"
#include "runtime/posix/system_calls.h"

namespace runtime::os {

namespace sys {
#define SYMCONV_CALL(name, type, call, failed, first, second, after) call,
SystemCalls calls = {SYMCONV_POSIX_CALLS(SYMCONV_CALL)};
#undef SYMCONV_CALL
}  // namespace sys

using sys::calls;

namespace {

// A descriptor of a folder that serves only to name files in it: O_PATH where
// the system has it (Linux), a plain read-only open elsewhere (the BSDs, macOS).
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The times of a file dated to the epoch.
constexpr struct timespec kEpochTimes[2] = {{0, 0}, {0, 0}};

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

Error g_last_error;

// The system's text of an error code, without the locale (the program never
// sets one) and without allocating: async-signal-safe.
const char* system_error_text(int code, char* number, std::size_t size) {
#ifdef __GLIBC__
  if (const char* text = ::strerrordesc_np(code)) return text;
#else
  if (const char* text = std::strerror(code)) return text;
#endif
  // "Unknown error N", written without a library call.
  const char prefix[] = "Unknown error ";
  std::size_t n = 0;
  for (const char* p = prefix; *p && n + 1 < size; ++p) number[n++] = *p;
  char digits[12];
  int d = 0;
  unsigned value = code < 0 ? 0u - static_cast<unsigned>(code) : static_cast<unsigned>(code);
  do {
    digits[d++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && d < 11);
  if (code < 0 && n + 1 < size) number[n++] = '-';
  while (d > 0 && n + 1 < size) number[n++] = digits[--d];
  number[n] = '\0';
  return number;
}

bool fail_with(Error e) {
  g_last_error = e;
  return false;
}
bool fail_errno() { return fail_with({Reason::system, static_cast<std::uint32_t>(errno)}); }
Handle fail_handle(Error e) {
  g_last_error = e;
  return kNoHandle;
}
Handle fail_and_close(int fd) {
  const int code = errno;
  calls.close(fd);
  return fail_handle({Reason::system, static_cast<std::uint32_t>(code)});
}

FileState state_from(const struct stat& st) {
  FileState s;
  s.kind = S_ISREG(st.st_mode)                            ? FileState::Kind::regular
           : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? FileState::Kind::pipe
                                                          : FileState::Kind::other;
  s.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (s.kind != FileState::Kind::regular) return s;
  s.size = static_cast<std::uint64_t>(st.st_size);
#ifdef __APPLE__
  const struct timespec& written = st.st_mtimespec;  // the same, under its BSD name
#else
  const struct timespec& written = st.st_mtim;
#endif
  s.modified = std::int64_t{written.tv_sec} * 1000000000 + written.tv_nsec;
  return s;
}

int fd_of(Handle h) { return static_cast<int>(h); }

// Every open of the backend: a file is never given a standard number.
int open_file(const char* path, int flags, mode_t mode) {
  return posix::off_the_standard_numbers(calls.open(path, flags, mode));
}
int open_file_at(int dir, const char* path, int flags, mode_t mode) {
  return posix::off_the_standard_numbers(calls.openat(dir, path, flags, mode));
}

// The errors of a lock call that say the file system has no locks (NFS with
// no lock daemon, some volume drivers), rather than that the lock is taken.
bool no_locks_here(int error) {
  return error == ENOLCK || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

// Who holds the lock that kept fd from being locked: a run of ours (its mark,
// exactly), or another program (any other lock, a whole-file one too). With
// `gone`, where the look finds no lock in the way of the mark any more: the
// one that refused it was let go of since (a run of ours that ended).
Reason lock_holder(int fd, bool* gone = nullptr) {
#ifdef F_OFD_GETLK
  struct flock mark = writer_mark(F_WRLCK);
  if (calls.fcntl_lock(fd, F_OFD_GETLK, &mark) == 0) {
    if (mark.l_type != F_UNLCK && mark.l_start == kWriterMark && mark.l_len == 1)
      return Reason::held_by_another_run;
    if (gone) *gone = mark.l_type == F_UNLCK;
  }
#endif
  (void)fd;
  return Reason::locked_by_another;
}

}  // namespace

Error last_error() { return g_last_error; }

namespace {
// Whether each standard descriptor may be used as its stream, asked once
// (0: not yet, 1: it may, 2: it may not, for g_std_error's reason): what it
// was opened for does not change while the run lasts.
volatile std::sig_atomic_t g_std_asked[3] = {};
Error g_std_error[3];
}  // namespace

Handle std_handle(StdStream stream) {
  const int fd = stream == StdStream::input ? 0 : stream == StdStream::output ? 1 : 2;
  // One closed at the start is absent, as it was then: the null device only
  // keeps its number.
  if (posix::closed_at_start(fd)) return fail_handle({Reason::system, EBADF});
  if (g_std_asked[fd] == 0) {
    const int flags = calls.fcntl_flags(fd, F_GETFL);
    const int error = errno;
    if (flags == -1 && error == EBADF && posix::found_closed(fd))
      return fail_handle({Reason::system, EBADF});
    errno = error;
    const int mode = flags & O_ACCMODE;
    const bool usable =
        flags != -1 && (stream == StdStream::input ? mode != O_WRONLY : mode != O_RDONLY);
    g_std_error[fd] = {Reason::system, static_cast<std::uint32_t>(flags == -1 ? errno : EBADF)};
    g_std_asked[fd] = usable ? 1 : 2;
  }
  return g_std_asked[fd] == 1 ? fd : fail_handle(g_std_error[fd]);
}

namespace {
// What each standard descriptor is, looked at when first asked (a run that
// writes nothing to standard output never looks at it): the same file the
// whole run, whatever may be written to it meanwhile. 0: not asked yet,
// 1: `g_std_file`, 2: the look failed with `g_std_look_error`.
int g_std_looked[3] = {};
FileState g_std_file[3];
int g_std_look_error[3] = {};
}  // namespace

bool std_state(StdStream stream, FileState& state) {
  const int fd = stream == StdStream::input ? 0 : stream == StdStream::output ? 1 : 2;
  state = {};
  if (posix::closed_at_start(fd)) return true;
  if (g_std_looked[fd] == 0) {
    struct stat st;
    if (calls.fstat(fd, &st) == 0) {
      const FileState now = state_from(st);
      g_std_file[fd].kind = now.kind;
      g_std_file[fd].id = now.id;
      g_std_looked[fd] = 1;
    } else if (const int error = errno; error == EBADF && posix::found_closed(fd)) {
      return true;
    } else {
      g_std_look_error[fd] = error;
      g_std_looked[fd] = 2;
    }
  }
  if (g_std_looked[fd] == 2) {
    errno = g_std_look_error[fd];
    return fail_errno();
  }
  state = g_std_file[fd];
  return true;
}

std::string error_text(const Error& error) {
  char text[256];
  return {text, signal_safe_error_text(error, text, sizeof text)};
}

std::size_t signal_safe_error_text(const Error& error, char* buf, std::size_t size) {
  char number[32];
  const char* text = system_error_text(static_cast<int>(error.code), number, sizeof number);
  std::size_t n = 0;
  while (text[n] != '\0' && n < size) {
    buf[n] = text[n];
    ++n;
  }
  return n;
}

std::vector<std::string> command_line(int argc, char** argv) {
  std::vector<std::string> args;
  args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 1);
  args.emplace_back(argc > 0 && argv[0] ? argv[0] : "");
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') args.emplace_back(argv[i]);  // an empty argument does not count
  }
  return args;
}

std::string message_name(const std::string& name) { return name; }

const std::string_view kLineEnd = "\n";
const std::string_view kEpochDate = "1970-01-01";

bool is_console(Handle h) { return calls.isatty(fd_of(h)) == 1; }

Handle open_input(const std::string& name, FileState& state, bool& locked) {
  locked = false;
  const int fd = open_file(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
  if (fd == -1) return fail_handle({Reason::system, static_cast<std::uint32_t>(errno)});
  struct stat st;
  if (calls.fstat(fd, &st) == -1) return fail_and_close(fd);
  if (S_ISDIR(st.st_mode)) {
    calls.close(fd);
    return fail_handle({Reason::system, EISDIR});
  }
  state = state_from(st);
  if (!S_ISREG(st.st_mode)) return fd;
  // Others may read it while it is open, but no writer of ours may have it.
  if (calls.flock(fd, LOCK_SH | LOCK_NB) == 0) {
    locked = true;
  } else if (!no_locks_here(errno)) {
    if (errno != EWOULDBLOCK) return fail_and_close(fd);
    const Reason holder = lock_holder(fd);
    calls.close(fd);
    return fail_handle({holder, 0});
  }
  return fd;
}

bool state_of(Handle h, FileState& state) {
  struct stat st;
  if (calls.fstat(fd_of(h), &st) == -1) return fail_errno();
  state = state_from(st);
  return true;
}

bool state_of_name(const std::string& name, FileState& state) {
  struct stat st;
  state = {};
  // A name under a file that is no folder ("a.lst/x") names nothing, as on
  // Windows.
  if (calls.stat(name.c_str(), &st) == -1)
    return errno == ENOENT || errno == ENOTDIR || fail_errno();
  state = state_from(st);
  return true;
}

namespace {
// What the link `leaf` in `at` holds, into `path`: 0, or the error. On a frame
// of its own: the name's PATH_MAX bytes are on the stack only for a link.
[[gnu::noinline]] int link_target(int at, const std::string& leaf, std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = calls.readlinkat(at, leaf.c_str(), target, sizeof target);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
    path.assign(target, static_cast<std::size_t>(n));
    return 0;
  }
  return n == -1 ? errno : ENAMETOOLONG;
}

// A folder of the pin let go of: the working folder is the process's, and
// stays.
void let_go_of_folder(int fd) {
  if (fd != AT_FDCWD) calls.close(fd);
}
}  // namespace

bool pin_name(const std::string& name, Pin& pin, FileState& state) {
  unpin(pin);
  state = {};
  std::string path = name;
  // The working folder, as the process holds it: a name in it is pinned with
  // no folder of its own opened (the program never changes it).
  int at = AT_FDCWD;
  for (int links = 0; links <= 40; ++links) {  // the system's own bound on a chain
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (dir != ".") {
      const int next = open_file_at(at, dir.c_str(), kFolderFlags, 0);
      int code = next == -1 ? errno : 0;
      // The folder of a link followed: every close is checked, this one too.
      if (at != AT_FDCWD && calls.close(at) == -1 && errno != EINTR && code == 0) code = errno;
      if (code != 0) {
        if (next != -1) calls.close(next);
        return fail_with({Reason::system, static_cast<std::uint32_t>(code)});
      }
      at = next;
    }
    if (leaf.empty() || leaf == "." || leaf == "..") {  // a folder's own name
      pin.folder = at;
      pin.leaf = leaf.empty() ? "." : leaf;
      return state_at(pin, state);
    }
    struct stat st;
    if (calls.fstatat(at, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == -1) {
      if (errno != ENOENT) {
        const int failed = errno;
        let_go_of_folder(at);
        return fail_with({Reason::system, static_cast<std::uint32_t>(failed)});
      }
    } else if (!S_ISLNK(st.st_mode)) {
      state = state_from(st);
    } else {
      const int failed = link_target(at, leaf, path);
      pin.through_link = true;
      if (failed == 0) continue;  // relative to the folder the link is in, which `at` holds
      let_go_of_folder(at);
      return fail_with({Reason::system, static_cast<std::uint32_t>(failed)});
    }
    pin.folder = at;
    pin.leaf = std::move(leaf);
    return true;
  }
  let_go_of_folder(at);
  return fail_with({Reason::system, ELOOP});
}

void unpin(Pin& pin) {
  if (pin.folder != kNoHandle) let_go_of_folder(fd_of(pin.folder));
  pin.folder = kNoHandle;
  pin.leaf.clear();
  pin.through_link = false;
}

bool state_at(const Pin& pin, FileState& state) {
  struct stat st;
  state = {};
  if (calls.fstatat(fd_of(pin.folder), pin.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == -1)
    return errno == ENOENT || fail_errno();
  state = state_from(st);
  if (S_ISLNK(st.st_mode)) state.kind = FileState::Kind::other;  // put there since: never followed
  return true;
}

Handle open_at(const Pin& pin, Access access) {
  int flags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  flags |= (access == Access::write  ? O_WRONLY
            : access == Access::read ? O_RDONLY
                                     : O_RDWR) |
           O_NONBLOCK;
  const int fd = open_file_at(fd_of(pin.folder), pin.leaf.c_str(), flags, 0);
  if (fd == -1) return fail_handle({Reason::system, static_cast<std::uint32_t>(errno)});
  return fd;
}

Handle open_device(const std::string& name) {
  const int fd = open_file(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
  if (fd == -1) return fail_handle({Reason::system, static_cast<std::uint32_t>(errno)});
  return fd;
}

Handle create_at(const Pin& pin, bool& existed) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  posix::know_standard_descriptors();
  const int fd = open_file_at(fd_of(pin.folder), pin.leaf.c_str(), flags, 0666);
  existed = fd == -1 && errno == EEXIST;
  if (fd == -1) return fail_handle({Reason::system, static_cast<std::uint32_t>(errno)});
  return fd;
}

Lock lock_for_writing(Handle h, const FileState&) {
  const int fd = fd_of(h);
#ifdef F_OFD_SETLK
  // A mark refused and gone before its holder could be told is asked for
  // again: a few times, for holders that come and go.
  for (int tries = 1;; ++tries) {
    struct flock mark = writer_mark(F_WRLCK);
    if (calls.fcntl_lock(fd, F_OFD_SETLK, &mark) == 0 || no_locks_here(errno)) break;
    if (errno != EAGAIN && errno != EACCES) {
      fail_errno();
      return Lock::refused;
    }
    bool gone = false;
    const Reason holder = lock_holder(fd, &gone);
    if (gone && tries < 4) continue;
    fail_with({holder, 0});
    return Lock::refused;
  }
#endif
  if (calls.flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::locked;
  if (no_locks_here(errno)) return Lock::none;
  if (errno != EWOULDBLOCK) {
    fail_errno();
    return Lock::refused;
  }
  fail_with({lock_holder(fd), 0});
  return Lock::refused;
}

bool can_date(Handle h, const FileState& state) {
  // Its time of last writing set to what it is: a time given, not the
  // present, needs what dating to the epoch needs.
  const struct timespec as_it_is[2] = {{0, UTIME_OMIT},
                                       {static_cast<time_t>(state.modified / 1000000000),
                                        static_cast<long>(state.modified % 1000000000)}};
  return calls.futimens(fd_of(h), as_it_is) == 0 || fail_errno();
}

namespace {

// The user that an owner this process cannot map is seen as.
uid_t overflow_user() {
  uid_t user = 65534;  // the system's default
  const int fd = open_file("/proc/sys/kernel/overflowuid", O_RDONLY | O_CLOEXEC, 0);
  if (fd == -1) return user;
  char text[16];
  const ssize_t got = calls.read(fd, text, sizeof text - 1);
  calls.close(fd);
  if (got > 0) {
    text[got] = '\0';
    user = static_cast<uid_t>(std::strtoul(text, nullptr, 10));
  }
  return user;
}

// The folder's attributes: true, with `flags`, where the file system has them.
bool folder_flags(int dir, int& flags) {
#ifdef FS_IOC_GETFLAGS
  const int fd = open_file_at(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd == -1) return false;
  const bool got = calls.ioctl_flags(fd, FS_IOC_GETFLAGS, &flags) == 0;
  calls.close(fd);
  return got;
#else
  (void)dir;
  flags = 0;
  return false;
#endif
}

}  // namespace

bool can_remove(const Pin& pin, Handle h) {
  struct stat file, folder;
  const int dir = fd_of(pin.folder);
  if (calls.fstat(fd_of(h), &file) == -1 || calls.fstatat(dir, ".", &folder, 0) == -1)
    return fail_errno();
  if (calls.faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) == -1) return fail_errno();
  int flags = 0;
#ifdef FS_IOC_GETFLAGS
  if (folder_flags(dir, flags) && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)))
    return fail_with({Reason::not_removable, 0});
#endif
  if (!(folder.st_mode & S_ISVTX)) return true;
  const uid_t me = calls.geteuid();
  const bool owner = me != overflow_user() && (folder.st_uid == me || file.st_uid == me);
  return owner || fail_with({Reason::not_removable, 0});
}

bool truncate(Handle h) { return calls.ftruncate(fd_of(h), 0) == 0 || fail_errno(); }

bool date_to_epoch(Handle h) { return calls.futimens(fd_of(h), kEpochTimes) == 0 || fail_errno(); }

Removal remove_at(const Pin& pin, const FileId& id) {
  struct stat st;
  if (calls.fstatat(fd_of(pin.folder), pin.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == -1) {
    if (errno == ENOENT) return Removal::removed;
    fail_errno();
    return Removal::failed;
  }
  if (!(state_from(st).id == id) || S_ISLNK(st.st_mode)) return Removal::not_ours;
  // The one window left open: POSIX has no unlink of a name only while it is
  // a given file, so a file renamed onto this name in this folder between the
  // fstatat above and the unlinkat below would be removed in its place.
  if (calls.unlinkat(fd_of(pin.folder), pin.leaf.c_str(), 0) == 0 || errno == ENOENT)
    return Removal::removed;
  fail_errno();
  return Removal::failed;
}

int seek_data(Handle h, std::uint64_t& offset) {
  const off_t at = calls.lseek(fd_of(h), static_cast<off_t>(offset), SEEK_DATA);
  if (at >= 0) {
    offset = static_cast<std::uint64_t>(at);
    return 1;
  }
  if (errno == ENXIO) return 0;  // nothing but a hole, if anything, from there on
  if (errno == EINVAL && calls.lseek(fd_of(h), static_cast<off_t>(offset), SEEK_SET) >= 0)
    return 1;  // a file system without holes: the data goes on from here
  fail_errno();
  return -1;
}

std::ptrdiff_t read(Handle h, void* buf, std::size_t n) {
  for (;;) {
    const ssize_t got = calls.read(fd_of(h), buf, n);
    if (got >= 0) return got;
    if (errno != EINTR) {
      fail_errno();
      return -1;
    }
  }
}

std::ptrdiff_t read_at(Handle h, void* buf, std::size_t n, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = calls.pread(fd_of(h), buf, n, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) {
      fail_errno();
      return -1;
    }
  }
}

bool rewind(Handle h) { return calls.lseek(fd_of(h), 0, SEEK_SET) == 0 || fail_errno(); }

namespace {
// Whether the descriptor takes a piece now: 1 yes, 0 no, -1 on failure.
int has_room(int fd) {
  for (;;) {
    struct pollfd room = {fd, POLLOUT, 0};
    const int ready = calls.poll(&room, 1, 0);
    if (ready >= 0) return ready == 1 && (room.revents & POLLOUT) != 0;
    if (errno != EINTR) return -1;
  }
}

// All n bytes; with `at_once`, each piece only after a look that finds room
// for it: a pipe that has room takes a piece of up to PIPE_BUF bytes whole,
// and a terminal whose output is not stopped takes a line.
bool write_all(Handle h, const char* p, std::size_t n, bool at_once) {
  while (n != 0) {
    std::size_t piece = n;
    if (at_once) {
      const int room = has_room(fd_of(h));
      if (room < 0) return fail_errno();
      if (room == 0) return fail_with({Reason::system, EAGAIN});
      if (piece > PIPE_BUF) piece = PIPE_BUF;
    }
    const ssize_t put = calls.write(fd_of(h), p, piece);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail_errno();
    }
    // A write that takes nothing would be tried for ever: a failure, as on
    // Windows.
    if (put == 0) return fail_with({Reason::system, EIO});
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}
}  // namespace

bool write(Handle h, const void* data, std::size_t n) {
  return write_all(h, static_cast<const char*>(data), n, false);
}

bool write_without_waiting(Handle h, const void* data, std::size_t n) {
  return write_all(h, static_cast<const char*>(data), n, true);
}

// As on Linux: the descriptor is gone whatever close() says, and an
// interrupted close has closed it.
bool close(Handle h) { return calls.close(fd_of(h)) == 0 || errno == EINTR || fail_errno(); }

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

void report_to_debugger(std::string_view) {}  // no window system: nothing to show it in

void exit_process(int status) {
  calls.exit(status);
  __builtin_unreachable();  // the table's exit does not return
}

}  // namespace runtime::os
