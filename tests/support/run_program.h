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
  std::string stdin_path;          // empty: no standard input at all
  std::string stdout_path;         // empty: no standard output at all
  bool stdout_append = false;      // append to stdout_path instead of replacing it
  bool stdout_read_write = false;  // open stdout_path for reading and writing, as 1<> does
  bool ignore_sigpipe = false;     // POSIX: start with the broken-pipe signal ignored
  bool ignore_sigxfsz = false;     // POSIX: start with the file-size signal ignored
  long file_size_limit = -1;       // POSIX: the largest file it may write, in bytes (-1: no limit)
  std::string stderr_path;
  std::vector<std::string> env;  // POSIX: NAME=VALUE entries beside the test's environment
  int timeout_ms = -1;  // Windows: ended after this long (then -2 is its status); -1: no limit
};

// The exit status; on POSIX, 128 plus the signal's number when a signal ended
// it, as a shell reports it; -1 when the program could not be run. Paths and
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
  // sleeps in a read for more (seen in /proc on Linux), so that it has written
  // all it writes before more comes. False when that does not happen in 20 s.
  bool waits_for_input(int pipe) const;
  // Its exit status once it has ended, as run_program() gives it.
  int wait(long* peak_kib = nullptr);

 private:
  int pid_ = -1;
};
#endif

}  // namespace testing_support
