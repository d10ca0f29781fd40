// Splits a raw command line, as the Windows runtime does:
// - every byte from 00 to 20 hex separates arguments;
// - a double quote opens a quoted run that ends at the next double quote or at
//   the end of the line; blanks inside it belong to the argument, and the
//   quotes themselves are dropped;
// - an empty pair of double quotes at the start of an argument does not count.
// The first argument is the program's own name. The line ends at a NUL byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runtime {

std::vector<std::string> split_command_line(std::string_view line);

}  // namespace runtime
