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
  std::string stdin_path;  // empty: no standard input at all
  std::string stdout_path;  // empty: no standard output at all
  bool stdout_append = false;  // append to stdout_path instead of replacing it
  std::string stderr_path;
};

// The exit status, or -1 when the program could not be run or did not exit.
// With `peak_kib`, the program's peak resident memory in KiB (POSIX only; 0
// elsewhere).
int run_program(const std::string& program, const Invocation& how, long* peak_kib = nullptr);

}  // namespace testing_support
