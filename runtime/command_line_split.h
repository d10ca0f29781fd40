// The split of command_line.h over units of any width, one unit at a time:
// the program splits the system's UTF-16 line (command_line.cpp); the tests'
// byte tables split lines of bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

template <class Char>
std::vector<std::basic_string<Char>> split_units(std::basic_string_view<Char> line) {
  std::size_t nul = line.find(Char{0});
  if (nul != std::basic_string_view<Char>::npos) line = line.substr(0, nul);
  auto separator = [](Char c) { return static_cast<std::uint32_t>(c) <= 0x20; };
  constexpr Char kQuote = '"';

  std::vector<std::basic_string<Char>> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    for (;;) {
      while (i < n && separator(line[i])) ++i;
      if (i + 1 < n && line[i] == kQuote && line[i + 1] == kQuote) {
        i += 2;  // "" does not count as an argument
      } else {
        break;
      }
    }
    if (i == n) break;
    std::basic_string<Char> arg;
    while (i < n && !separator(line[i])) {
      if (line[i] == kQuote) {
        ++i;
        while (i < n && line[i] != kQuote) arg += line[i++];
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
