#include "support/run_program.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <mutex>

namespace testing_support {
namespace {

HANDLE open_std(const std::string& path, bool write, bool append = false) {
  if (path.empty()) return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  DWORD disposition = !write ? OPEN_EXISTING : append ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE h = CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (append && h != INVALID_HANDLE_VALUE) SetFilePointer(h, 0, nullptr, FILE_END);
  return h;
}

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
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = open_std(how.stdin_path, false);
  si.hStdOutput = open_std(how.stdout_path, true, how.stdout_append);
  si.hStdError = open_std(how.stderr_path, true);
  PROCESS_INFORMATION pi{};
  std::vector<char> cmd(line.begin(), line.end());
  cmd.push_back('\0');
  BOOL ok = CreateProcessA(program.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           how.cwd.empty() ? nullptr : how.cwd.c_str(), &si, &pi);
  DWORD start_error = ok ? 0 : GetLastError();
  for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  lock.unlock();
  if (!ok) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", program.c_str(), start_error);
    return -1;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

}  // namespace testing_support

#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

int run_program(const std::string& program, const Invocation& how, long* peak_kib) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  struct Redirect {
    int fd;
    const std::string& path;
    int flags;
  } redirects[] = {
      {0, how.stdin_path, O_RDONLY},
      {1, how.stdout_path, O_WRONLY | O_CREAT | (how.stdout_append ? O_APPEND : O_TRUNC)},
      {2, how.stderr_path, O_WRONLY | O_CREAT | O_TRUNC},
  };
  for (const Redirect& r : redirects) {
    if (r.path.empty()) {
      posix_spawn_file_actions_addclose(&actions, r.fd);
    } else {
      posix_spawn_file_actions_addopen(&actions, r.fd, r.path.c_str(), r.flags, 0644);
    }
  }
  if (!how.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, how.cwd.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : how.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) == -1) {
  }
  if (peak_kib) *peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
#endif
