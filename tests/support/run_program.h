// Runs a program with its standard streams redirected to files, for end-to-end
// tests. One implementation per system.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct Invocation {
  std::vector<std::string> args;  // after the program's name
  std::string raw_command_line;   // Windows: used as it is instead of args, when set
  std::string cwd;
  std::string stdin_path;            // empty: no standard input at all
  std::string stdout_path;           // empty: no standard output at all
  bool stdout_append = false;        // append to stdout_path instead of replacing it
  bool stdout_read_write = false;    // open stdout_path for reading and writing, as 1<> does
  bool ignore_sigpipe = false;       // POSIX: start with the broken-pipe signal ignored
  bool ignore_sigxfsz = false;       // POSIX: start with the file-size signal ignored
  std::vector<int> ignored_signals;  // POSIX: more signals ignored at the start
  std::vector<int> blocked_signals;  // POSIX: signals blocked at the start
  long file_size_limit = -1;  // POSIX: the largest file it may write, in bytes (-1: no limit)
  int open_files_limit = -1;  // POSIX: the descriptors it may have (-1: no limit)
  std::string stderr_path;
  bool stderr_append = false;          // append to stderr_path instead of replacing it
  bool stdout_to_closed_pipe = false;  // Windows: standard output a pipe whose reader is gone
  bool stderr_to_closed_pipe = false;  // standard error a pipe whose reader is gone
  int stderr_fd = -1;                  // POSIX: standard error this descriptor of the caller's
  std::vector<std::string> env;        // NAME=VALUE entries beside the test's environment
  int timeout_ms = -1;  // ended after this long (then kTimedOut is its status); -1: no limit
};

// The status of a run that was ended for taking longer than its time limit.
inline constexpr int kTimedOut = -2;

// The status run_program() gives for a run that the signal `sig` ended (POSIX),
// apart from any exit status, 128 + sig included: a shell shows both as 128 +
// sig, but make and a parent that waits for it tell them apart.
constexpr int signalled(int sig) { return 256 + sig; }

// The exit status; on POSIX, signalled(n) when a signal ended it; -1 when the
// program could not be run, kTimedOut when it ran past its time limit. Paths and
// arguments are UTF-8 (on Windows they reach the program as UTF-16).
// With `peak_kib`, the program's peak resident memory in KiB (POSIX only; 0
// elsewhere).
int run_program(const std::string& program, const Invocation& how, long* peak_kib = nullptr);

#ifndef _WIN32
// A run that goes on while the test acts on its files (POSIX only).
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const Invocation& how);
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram();  // waits for it, if that was not done
  // Sends it the signal.
  void signal(int sig);
  // Waits until it has taken every byte written to `pipe`, its input, and
  // sleeps (its state in /proc/PID/stat on Linux) with its time spent on the
  // processor standing still, so that it has written all it writes before
  // more comes. False when that does not happen in 20 s.
  bool waits_for_input(int pipe) const;
  // Waits until it sleeps with its time on the processor standing still (it
  // waits for something); false when that does not happen in 20 s.
  bool sleeps() const;
  // Waits until a signal has stopped it (SIGSTOP); false when that does not
  // happen in 20 s.
  bool stopped() const;
  // Its process id, while it runs.
  int pid() const { return pid_; }
  // True once it has ended (its status is then kept for wait()).
  bool ended();
  // Its exit status once it has ended, as run_program() gives it; after
  // `timeout_ms` (-1: no limit) it is killed, and the status is kTimedOut.
  int wait(long* peak_kib = nullptr, int timeout_ms = -1);

 private:
  int pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  long peak_kib_ = 0;
};
#endif

}  // namespace testing_support
