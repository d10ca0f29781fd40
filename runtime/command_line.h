// Splits a raw command line, as the Windows runtime does:
// - every unit from 00 to 20 hex separates arguments;
// - a double quote opens a quoted run that ends at the next double quote or at
//   the end of the line; blanks inside it belong to the argument, and the
//   quotes themselves are dropped;
// - an empty pair of double quotes at the start of an argument does not count.
// The first argument is the program's own name. The line ends at a NUL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// A line of UTF-16 units (the system's own command line), split unit by unit:
// only the ASCII double quote groups, never a character that looks like one.
// Each argument comes back as WTF-8 (wide_text.h), so that it names exactly the
// file it named on the line.
std::vector<std::string> split_command_line(std::u16string_view line);

}  // namespace runtime
