#include "runtime/line_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "support/memory_stream.h"

namespace {

using runtime::LineWriter;
using testing_support::MemorySink;

constexpr std::size_t kSmallest = LineWriter::kMinCapacity;

TEST(LineWriter, AppendsCrLfAndWritesOnlyWhenFullOrFlushed) {
  char buffer[kSmallest];
  LineWriter writer(buffer);
  MemorySink sink;
  writer.attach(&sink, false);
  writer.write_line("abc");
  writer.write_line("");
  writer.write_line(std::string(kSmallest - 9, 'f'));  // fills the buffer exactly
  EXPECT_EQ(sink.writes, 0u);
  writer.write_line("x");
  EXPECT_EQ(sink.writes, 1u);
  writer.flush();
  EXPECT_EQ(sink.bytes, "abc\r\n\r\n" + std::string(kSmallest - 9, 'f') + "\r\nx\r\n");
}

// Of varied bytes, so that a part written twice or left out shows; the count
// of what was written holds across the blocks.
TEST(LineWriter, LinesLongerThanTheBufferArriveWhole) {
  char buffer[kSmallest];
  LineWriter writer(buffer);
  MemorySink sink;
  writer.attach(&sink, false);
  std::string longer(3 * kSmallest + 37, '\0');
  for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<char>('!' + i * 7 % 90);
  writer.write_line("ab");
  writer.write_line(longer);
  EXPECT_EQ(writer.written(), 2 + 2 + longer.size() + 2);
  writer.write_line("x");
  writer.flush();
  EXPECT_EQ(sink.bytes, "ab\r\n" + longer + "\r\nx\r\n");
  EXPECT_EQ(writer.written(), sink.bytes.size());
}

TEST(LineWriter, LinesBuiltInPlaceKeepTheirOrderAcrossFlushes) {
  char buffer[kSmallest + 3];
  LineWriter writer(buffer);
  MemorySink sink;
  writer.attach(&sink, false);
  std::string expected;
  for (int i = 0; i < 9; ++i) {
    std::string text(static_cast<std::size_t>(30 * i + 2), static_cast<char>('a' + i));
    char* p = writer.begin_line(text.size());
    std::memcpy(p, text.data(), text.size());
    writer.end_line(p + text.size());
    expected += text + "\r\n";
  }
  writer.flush();
  EXPECT_EQ(sink.bytes, expected);
  EXPECT_GT(sink.writes, 3u);
}

// The smallest writer that can be filled in place: however much was
// committed, its room is whole, and nothing is lost on the way.
TEST(LineWriter, RoomIsAlwaysWhole) {
  constexpr std::size_t kRoom = runtime::LineWriter::kRoom;
  char buffer[2 * kRoom - 1];
  LineWriter writer(buffer);
  MemorySink sink;
  writer.attach(&sink, false);
  ASSERT_TRUE(writer.can_fill_in_place());
  std::string expected;
  for (std::size_t used : {std::size_t{0}, std::size_t{1}, kRoom / 2, kRoom - 1, kRoom, kRoom}) {
    LineWriter::Space space = writer.room();
    ASSERT_GE(static_cast<std::size_t>(space.end - space.begin), kRoom) << used;
    std::memset(space.begin, 'b', used);
    writer.commit(space.begin + used);
    expected.append(used, 'b');
  }
  writer.flush();
  EXPECT_EQ(sink.bytes, expected);
  EXPECT_EQ(writer.written(), expected.size());
}

// With a block smaller than the buffer, output goes out in blocks of exactly
// that size, and what lay past a block comes first in the next: lines filled
// in place, lines made one by one, and the two mixed.
TEST(LineWriter, OutputIsWrittenInWholeBlocks) {
  constexpr std::size_t kBlock = 4096;
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way == 0 ? "in place" : way == 1 ? "line by line" : "mixed");
    static char buffer[kBlock + runtime::LineWriter::kRoom + 600];
    LineWriter writer(buffer, sizeof buffer, kBlock);
    MemorySink sink;
    writer.attach(&sink, false);
    std::string expected;
    for (int i = 0; i < 400; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      const std::size_t n = 30 + static_cast<std::size_t>(i) * 17 % 200;
      if (way == 0 || (way == 2 && i % 3 == 0)) {
        LineWriter::Space space = writer.room();
        ASSERT_GE(static_cast<std::size_t>(space.end - space.begin), runtime::LineWriter::kRoom);
        std::memset(space.begin, c, n);
        writer.commit(space.begin + n);
        expected.append(n, c);
      } else {
        char* at = writer.begin_line(n);
        std::memset(at, c, n);
        writer.end_line(at + n);
        expected.append(n, c).append("\r\n");
      }
    }
    EXPECT_EQ(sink.size % kBlock, 0u);
    EXPECT_EQ(sink.size / kBlock, sink.writes);
    EXPECT_GT(sink.writes, 10u);
    writer.flush();
    EXPECT_EQ(sink.bytes, expected);
  }
}

TEST(LineWriter, BufferTooSmallForOneLineIsRefused) {
  char buffer[kSmallest - 1];
  EXPECT_THROW(LineWriter(buffer, sizeof buffer), std::length_error);
  char enough[kSmallest];
  EXPECT_NO_THROW(LineWriter(enough, sizeof enough));
}

TEST(LineWriter, ConsoleGetsEveryLineAtItsEnd) {
  char buffer[kSmallest];
  LineWriter writer(buffer);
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

// Room in place is at least kRoom bytes: what is buffered is written out only
// when less than that is left, never at exactly kRoom.
TEST(LineWriter, RoomFlushesOnlyWhenLessThanItsMinimumIsLeft) {
  static char buffer[2 * runtime::LineWriter::kRoom];
  LineWriter writer(buffer, sizeof buffer, sizeof buffer);
  MemorySink sink;
  writer.attach(&sink, false);
  LineWriter::Space space = writer.room();
  writer.commit(space.begin + runtime::LineWriter::kRoom);  // exactly kRoom left
  space = writer.room();
  EXPECT_EQ(sink.writes, 0u);
  EXPECT_EQ(space.begin, buffer + runtime::LineWriter::kRoom);
  writer.commit(space.begin + 1);  // one byte less
  space = writer.room();
  EXPECT_EQ(sink.writes, 1u);
  EXPECT_EQ(space.begin, buffer);
  EXPECT_EQ(writer.written(), runtime::LineWriter::kRoom + 1);
}

// What went out in whole blocks counts as written, as what is still buffered.
TEST(LineWriter, WrittenCountsWholeBlocks) {
  constexpr std::size_t kBlock = 4096;
  static char buffer[kBlock + runtime::LineWriter::kRoom + 600];
  LineWriter writer(buffer, sizeof buffer, kBlock);
  MemorySink sink;
  writer.attach(&sink, false);
  std::size_t filled = 0;
  for (int i = 0; i < 10; ++i) {  // lines filled in place: whole blocks go out at room()
    LineWriter::Space space = writer.room();
    writer.commit(space.begin + 1000);
    filled += 1000;
  }
  EXPECT_GT(sink.writes, 1u);
  EXPECT_EQ(writer.written(), filled);
}

}  // namespace
