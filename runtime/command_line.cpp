/*
 * Cuts a line of bytes or of UTF-16 units into arguments in one pass from left to right. The
 * template does the work for both overloads; the UTF-16 one converts each argument to WTF-8 only
 * after the split.
 */
#include "runtime/command_line.h"
#include "runtime/command_line_testing.h"

#include "runtime/wide_text.h"

namespace runtime {
namespace {

template <class Char>
std::vector<std::basic_string<Char>> split(std::basic_string_view<Char> line) {
  std::size_t nul = line.find(Char{0});
  if (nul != std::basic_string_view<Char>::npos) line = line.substr(0, nul);
  // Where char is signed, byte 83 hex widens to FFFFFF83, so bytes from 80 hex up do not separate.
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
        // A closing quote does not end the argument: a"b c"d gives the single argument ab cd.
        if (i < n) ++i;
      } else {
        arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) { return split(line); }

std::vector<std::string> split_command_line(std::u16string_view line) {
  std::vector<std::string> args;
  for (const std::u16string& arg : split(line)) args.push_back(wtf8_from_utf16(arg));
  return args;
}

}  // namespace runtime
