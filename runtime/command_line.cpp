#include "runtime/command_line.h"

namespace runtime {

std::vector<std::string> split_command_line(std::string_view line) {
  std::size_t nul = line.find('\0');
  if (nul != std::string_view::npos) line = line.substr(0, nul);
  auto separator = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };

  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    for (;;) {
      while (i < n && separator(line[i])) ++i;
      if (i + 1 < n && line[i] == '"' && line[i + 1] == '"') {
        i += 2;  // "" does not count as an argument
      } else {
        break;
      }
    }
    if (i == n) break;
    std::string arg;
    while (i < n && !separator(line[i])) {
      if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"') arg += line[i++];
        if (i < n) ++i;
      } else {
        arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace runtime
