#include "runtime/line_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/memory_stream.h"

namespace {

using testing_support::MemorySink;

TEST(LineWriter, AppendsCrLfAndWritesOnlyWhenFullOrFlushed) {
  char buffer[16];
  runtime::LineWriter writer(buffer, sizeof buffer);
  MemorySink sink;
  writer.attach(&sink, false);
  writer.write_line("abc");
  writer.write_line("");
  EXPECT_EQ(sink.writes, 0u);
  writer.flush();
  EXPECT_EQ(sink.bytes, "abc\r\n\r\n");
}

TEST(LineWriter, LinesLongerThanTheBufferArriveWhole) {
  char buffer[8];
  runtime::LineWriter writer(buffer, sizeof buffer);
  MemorySink sink;
  writer.attach(&sink, false);
  std::string longer(37, 'n');
  writer.write_line(longer);
  writer.write_line("x");
  writer.flush();
  EXPECT_EQ(sink.bytes, longer + "\r\nx\r\n");
}

TEST(LineWriter, LinesBuiltInPlaceKeepTheirOrderAcrossFlushes) {
  char buffer[10];
  runtime::LineWriter writer(buffer, sizeof buffer);
  MemorySink sink;
  writer.attach(&sink, false);
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    std::string text(static_cast<std::size_t>(i + 2), static_cast<char>('a' + i));
    char* p = writer.begin_line(8);
    std::memcpy(p, text.data(), text.size());
    writer.end_line(p + text.size());
    expected += text + "\r\n";
  }
  writer.flush();
  EXPECT_EQ(sink.bytes, expected);
}

TEST(LineWriter, ConsoleGetsEveryLineAtItsEnd) {
  char buffer[64];
  runtime::LineWriter writer(buffer, sizeof buffer);
  MemorySink sink;
  writer.attach(&sink, true);
  writer.write_line("one");
  EXPECT_EQ(sink.bytes, "one\r\n");
  char* p = writer.begin_line(3);
  std::memcpy(p, "two", 3);
  writer.end_line(p + 3);
  EXPECT_EQ(sink.bytes, "one\r\ntwo\r\n");
  EXPECT_EQ(sink.writes, 2u);
}

}  // namespace
