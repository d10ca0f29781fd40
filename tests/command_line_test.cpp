#include "runtime/command_line.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsAsTheWindowsRuntimeDoes) {
  struct {
    std::string line;
    Args args;
  } cases[] = {
      {"symconv.exe in.lst out.sym", {"symconv.exe", "in.lst", "out.sym"}},
      {"  symconv\tin.lst\x01out.sym  ", {"symconv", "in.lst", "out.sym"}},
      {"\"C:\\My Tools\\symconv.exe\" \"my in.lst\" out.sym",
       {"C:\\My Tools\\symconv.exe", "my in.lst", "out.sym"}},
      {"symconv \"\" out.txt", {"symconv", "out.txt"}},
      {"symconv \"\" \"\" in out", {"symconv", "in", "out"}},
      {"symconv \"\"in out", {"symconv", "in", "out"}},
      {"symconv a\"b c\"d", {"symconv", "ab cd"}},
      {"symconv a\"\"b", {"symconv", "ab"}},
      {"symconv \"open quote runs to the end", {"symconv", "open quote runs to the end"}},
      {"symconv \"x\"\"y\"", {"symconv", "xy"}},
      {"symconv \"\"", {"symconv"}},
      {"symconv", {"symconv"}},
      {"", {}},
      {std::string("symconv a\0b c", 13), {"symconv", "a"}},
      {"symconv \x82\xa0.lst", {"symconv", "\x82\xa0.lst"}},
  };
  for (const auto& c : cases) EXPECT_EQ(runtime::split_command_line(c.line), c.args) << c.line;
}

}  // namespace
