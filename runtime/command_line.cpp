/*
 * Splits the line while it is still UTF-16 and only then converts each argument to WTF-8.
 */
#include "runtime/command_line.h"

#include "runtime/command_line_split.h"
#include "runtime/wide_text.h"

namespace runtime {

std::vector<std::string> split_command_line(std::u16string_view line) {
  std::vector<std::string> args;
  for (const std::u16string& arg : split_units(line)) args.push_back(wtf8_from_utf16(arg));
  return args;
}

}  // namespace runtime
