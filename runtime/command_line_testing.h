// For the tests' byte tables: the split of command_line.h over a line of
// bytes, byte by byte. The program splits only the system's UTF-16 line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runtime {

std::vector<std::string> split_command_line(std::string_view line);

}  // namespace runtime
