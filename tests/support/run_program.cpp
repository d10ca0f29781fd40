#include "support/run_program.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <mutex>

namespace testing_support {
namespace {

// The first call only measures, the second converts. The length is passed explicitly, so no
// terminator is counted. Empty input makes both calls return 0 and gives an empty string.
std::wstring wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// The handle is inheritable, as the child must receive it. CREATE_ALWAYS empties an existing file;
// OPEN_ALWAYS keeps it but starts at offset 0, hence the move to the end for appending. An empty
// path gives INVALID_HANDLE_VALUE, which stands for no stream.
HANDLE open_std(const std::string& path, bool write, bool append = false) {
  if (path.empty()) return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  DWORD disposition = !write ? OPEN_EXISTING : append ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE h = CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (append && h != INVALID_HANDLE_VALUE) SetFilePointer(h, 0, nullptr, FILE_END);
  return h;
}

// An empty argument becomes a pair of quotes, since it would otherwise vanish from the command
// line; one with a blank or tab is quoted to stay a single argument.
std::string quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted(1, '"');
  quoted.append(arg).push_back('"');
  return quoted;
}

}  // namespace

int run_program(const std::string& program, const Invocation& how, long* peak_kib) {
  if (peak_kib) *peak_kib = 0;
  std::string line = how.raw_command_line;
  if (line.empty()) {
    line = quote(program);
    for (const std::string& arg : how.args) line.append(" ").append(quote(arg));
  }
  // One start at a time: a child inherits every inheritable handle open at its
  // start, so children started together would hold one another's files open.
  static std::mutex starting;
  std::unique_lock<std::mutex> lock(starting);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  // A pipe whose reader is gone: its write end alone.
  auto closed_pipe = [] {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = INVALID_HANDLE_VALUE, w = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&r, &w, &sa, 0)) return INVALID_HANDLE_VALUE;
    // The read end goes before the child starts: if the child inherited it, the pipe would still
    // have a reader and writes would not fail.
    CloseHandle(r);
    return w;
  };
  si.hStdInput = open_std(how.stdin_path, false);
  si.hStdOutput = how.stdout_to_closed_pipe ? closed_pipe()
                                            : open_std(how.stdout_path, true, how.stdout_append);
  si.hStdError = how.stderr_to_closed_pipe ? closed_pipe()
                                           : open_std(how.stderr_path, true, how.stderr_append);
  PROCESS_INFORMATION pi{};
  std::wstring cmd = wide(line);
  const std::wstring cwd = wide(how.cwd);
  // The test's environment, with the invocation's entries in front.
  std::wstring environment;
  for (const std::string& entry : how.env) environment += wide(entry) + L'\0';
  // A block passed to CreateProcessW replaces the whole environment, so the current entries are
  // copied in too. Each entry ends in a null and one more null ends the block. With no entries of
  // its own, the invocation passes a null block and the child inherits.
  if (!how.env.empty()) {
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* e = block; e && *e; e += wcslen(e) + 1)
      environment += std::wstring(e) + L'\0';
    if (block) FreeEnvironmentStringsW(block);
    environment += L'\0';
  }
  // Wine now and then refuses a start with ERROR_INTERNAL_ERROR while its
  // server is busy (a new prefix, many starts at once); such a start is tried
  // again. Any other refusal is the test's to see.
  BOOL ok = FALSE;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    ok = CreateProcessW(wide(program).c_str(), cmd.data(), nullptr, nullptr, TRUE,
                        how.env.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                        how.env.empty() ? nullptr : environment.data(),
                        how.cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
    // Read at once, before Sleep or CloseHandle can change the last error.
    start_error = ok ? 0 : GetLastError();
    if (ok || start_error != ERROR_INTERNAL_ERROR) break;
    Sleep(200);
  }
  // The child has its own copies by now. These are closed before the lock is released, so that the
  // next child started cannot inherit them.
  for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  lock.unlock();
  if (!ok) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", program.c_str(), start_error);
    return -1;
  }
  DWORD waited = WaitForSingleObject(
      pi.hProcess, how.timeout_ms < 0 ? INFINITE : static_cast<DWORD>(how.timeout_ms));
  DWORD code = 0;
  if (waited == WAIT_TIMEOUT) {
    // Termination is asynchronous; the second wait makes sure the process is gone before the
    // caller looks at its files. kTimedOut goes through DWORD as 0xFFFFFFFE and comes back as -2.
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, INFINITE);
    code = static_cast<DWORD>(kTimedOut);
  } else {
    GetExitCodeProcess(pi.hProcess, &code);
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

}  // namespace testing_support

#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

int spawn(const std::string& program, const Invocation& how) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int out_flags = how.stdout_read_write ? O_RDWR | O_CREAT
                  : how.stdout_append   ? O_WRONLY | O_CREAT | O_APPEND
                                        : O_WRONLY | O_CREAT | O_TRUNC;
  struct Redirect {
    int fd;
    const std::string& path;
    int flags;
  } redirects[] = {
      {0, how.stdin_path, O_RDONLY},
      {1, how.stdout_path, out_flags},
      {2, how.stderr_path,
       how.stderr_append ? O_WRONLY | O_CREAT | O_APPEND : O_WRONLY | O_CREAT | O_TRUNC},
  };
  int closed_pipe[2] = {-1, -1};
  if (how.stderr_to_closed_pipe && ::pipe(closed_pipe) == 0) {
    ::close(closed_pipe[0]);
    posix_spawn_file_actions_adddup2(&actions, closed_pipe[1], 2);
  } else if (how.stderr_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, how.stderr_fd, 2);
  }
  for (const Redirect& r : redirects) {
    if (r.fd == 2 && (closed_pipe[1] != -1 || how.stderr_fd >= 0)) continue;
    if (r.path.empty()) {
      posix_spawn_file_actions_addclose(&actions, r.fd);
    } else {
      posix_spawn_file_actions_addopen(&actions, r.fd, r.path.c_str(), r.flags, 0644);
    }
  }
  // Nothing of the test process's own beside the standard streams: whatever
  // the test was started with, a run starts with the descriptors it asks.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!how.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, how.cwd.c_str());
  // The broken-pipe and file-size signals as the caller asks, whatever the test
  // process does with them; the child inherits what is ignored.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t to_default;
  sigemptyset(&to_default);
  if (!how.ignore_sigpipe) sigaddset(&to_default, SIGPIPE);
  if (!how.ignore_sigxfsz) sigaddset(&to_default, SIGXFSZ);
  for (int sig : how.ignored_signals) sigdelset(&to_default, sig);
  posix_spawnattr_setsigdefault(&attr, &to_default);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : how.blocked_signals) sigaddset(&blocked, sig);
  posix_spawnattr_setsigmask(&attr, &blocked);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : how.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  void (*previous_pipe)(int) = how.ignore_sigpipe ? signal(SIGPIPE, SIG_IGN) : SIG_DFL;
  void (*previous_xfsz)(int) = how.ignore_sigxfsz ? signal(SIGXFSZ, SIG_IGN) : SIG_DFL;
  // Inherited as ignored: set in this process only while the child starts.
  std::vector<struct sigaction> previous_ignored(how.ignored_signals.size());
  for (std::size_t i = 0; i < how.ignored_signals.size(); ++i) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(how.ignored_signals[i], &ignore, &previous_ignored[i]);
  }
  // The file-size limit is inherited too: set in this process only while the
  // child starts, and only the soft limit.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  if (how.file_size_limit >= 0) {
    struct rlimit limit = saved;
    limit.rlim_cur = static_cast<rlim_t>(how.file_size_limit);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  struct rlimit saved_files {};
  getrlimit(RLIMIT_NOFILE, &saved_files);
  if (how.open_files_limit >= 0) {
    struct rlimit limit = saved_files;
    limit.rlim_cur = static_cast<rlim_t>(how.open_files_limit);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::vector<char*> envp;
  for (const std::string& entry : how.env) envp.push_back(const_cast<char*>(entry.c_str()));
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  if (closed_pipe[1] != -1) ::close(closed_pipe[1]);
  if (how.file_size_limit >= 0) setrlimit(RLIMIT_FSIZE, &saved);
  if (how.open_files_limit >= 0) setrlimit(RLIMIT_NOFILE, &saved_files);
  if (how.ignore_sigpipe) signal(SIGPIPE, previous_pipe);
  if (how.ignore_sigxfsz) signal(SIGXFSZ, previous_xfsz);
  for (std::size_t i = how.ignored_signals.size(); i-- > 0;)
    sigaction(how.ignored_signals[i], &previous_ignored[i], nullptr);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int status_of(int status) {
  // SIGKILL (9) gives 265, while a program that exits with 137 by itself gives 137.
  if (WIFSIGNALED(status)) return signalled(WTERMSIG(status));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the run; kills it after `timeout_ms` (-1: no limit).
int wait_for(int pid, long* peak_kib, int timeout_ms) {
  if (pid < 0) return -1;
  int status = 0;
  struct rusage usage {};
  bool timed_out = false;
  if (timeout_ms >= 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Polls with growing pauses: 50 us, doubled each time up to 3200 us. Short runs are noticed
    // quickly and long ones cost little processor time.
    for (int wait_us = 50;;) {
      pid_t got = wait4(pid, &status, WNOHANG, &usage);
      if (got == pid) break;
      if (got == -1 && errno != EINTR) return -1;
      if (std::chrono::steady_clock::now() >= deadline) {
        // The pid is still ours, as an ended child keeps it until reaped. The blocking wait4()
        // below then collects it, and the result is kTimedOut even if it ended just before the
        // kill.
        kill(pid, SIGKILL);
        timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
      if (wait_us < 2000) wait_us *= 2;
    }
    if (!timed_out) {
      if (peak_kib) *peak_kib = usage.ru_maxrss;
      return status_of(status);
    }
  }
  while (wait4(pid, &status, 0, &usage) == -1) {
  }
  if (peak_kib) *peak_kib = usage.ru_maxrss;
  return timed_out ? kTimedOut : status_of(status);
}

// The state letter and the processor time (user + system ticks) of a
// process, from /proc/PID/stat; false where there is no such file.
bool process_state(int pid, char& state, unsigned long long& ticks) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!stat || !std::getline(stat, text)) return false;
  // The last parenthesis is sought because the name may contain one itself. What follows starts at
  // field 3, the state; ten fields are skipped to reach 14 and 15, the user and system time.
  const std::size_t name_end = text.rfind(')');  // the name may hold blanks
  if (name_end == std::string::npos) return false;
  std::istringstream fields(text.substr(name_end + 1));
  std::string field;
  fields >> state;
  for (int i = 4; i <= 13; ++i) fields >> field;  // ppid ... cmajflt
  unsigned long long utime = 0, stime = 0;
  fields >> utime >> stime;
  ticks = utime + stime;
  return static_cast<bool>(fields);
}

}  // namespace

int run_program(const std::string& program, const Invocation& how, long* peak_kib) {
  return wait_for(spawn(program, how), peak_kib, how.timeout_ms);
}

RunningProgram::RunningProgram(const std::string& program, const Invocation& how)
    : pid_(spawn(program, how)) {}

RunningProgram::~RunningProgram() {
  // A child still running after 10 s is killed, so none outlives its object.
  if (pid_ >= 0 && !reaped_) wait(nullptr, 10000);
}

void RunningProgram::signal(int sig) {
  // Without the check, a pid of -1 would send the signal to every process the caller may signal,
  // and a reaped pid may by now belong to another process.
  if (pid_ >= 0 && !reaped_) kill(pid_, sig);
}

namespace {
// Sleeping, with no processor time spent over 20 looks a millisecond apart,
// and `ready` true at each; false after 20 s. Under an emulator the state is
// the host process's, which sleeps just the same.
template <class Ready>
bool sleeps_while(int pid, Ready ready) {
  int still = 0;
  // No real tick count equals this, so the first look never counts as still and success takes at
  // least 21 looks. One look in another state, with new ticks or not ready starts the count again.
  unsigned long long last_ticks = ~0ull;
  for (int i = 0; i < 20000; ++i) {
    char state = '?';
    unsigned long long ticks = 0;
    if (ready()) {
      if (!process_state(pid, state, ticks)) return true;  // no way to tell: as good as it gets
      still = state == 'S' && ticks == last_ticks ? still + 1 : 0;
      if (still >= 20) return true;
      last_ticks = ticks;
    } else {
      still = 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
}  // namespace

bool RunningProgram::waits_for_input(int pipe) const {
  return sleeps_while(pid_, [pipe] {
    // Bytes still unread in the pipe, or a failed query, make the look not ready.
    int unread = -1;
    return ::ioctl(pipe, FIONREAD, &unread) == 0 && unread == 0;
  });
}

bool RunningProgram::sleeps() const {
  return sleeps_while(pid_, [] { return true; });
}

bool RunningProgram::stopped() const {
  for (int i = 0; i < 20000; ++i) {
    char state = 0;
    unsigned long long ticks = 0;
    if (process_state(pid_, state, ticks) && (state == 'T' || state == 't')) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool RunningProgram::ended() {
  if (pid_ < 0 || reaped_) return true;
  int status = 0;
  struct rusage usage {};
  // Gives 0 while the child runs. Once it gives the pid, the child is reaped and its status exists
  // only in the members set below.
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return false;
  reaped_ = true;
  status_ = status_of(status);
  peak_kib_ = usage.ru_maxrss;
  return true;
}

int RunningProgram::wait(long* peak_kib, int timeout_ms) {
  // Later calls return the stored status and ignore their time limit. A run that never started has
  // pid -1, for which wait_for() gives -1 at once.
  if (!reaped_) {
    status_ = wait_for(pid_, &peak_kib_, timeout_ms);
    reaped_ = true;
  }
  if (peak_kib) *peak_kib = peak_kib_;
  return status_;
}

}  // namespace testing_support
#endif
